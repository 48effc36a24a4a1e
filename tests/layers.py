#!/usr/bin/env python3
"""Refuses an include that names a path ("../x.h", "sdl/x.h"): each layer
sees only the headers of the layers it links, and a path is the one way to
reach past that. SDL's headers, and those of FluidSynth and libpng, which only
the SDL backend uses, sit on the compiler's default path, so including them
outside the SDL backend is refused here too.
Usage: layers.py SOURCE_DIR"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SYSTEM_SDL = re.compile(r'^\s*#\s*include\s*<(SDL[^>]*|fluidsynth[^>]*|png\.h)>', re.MULTILINE)
SDL_BACKEND = Path("platform") / "sdl"


def main():
    source = Path(sys.argv[1]) / "source"
    bad = []
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        text = path.read_text(encoding="utf-8")
        where = path.relative_to(source.parent)
        for name in INCLUDE.findall(text):
            if "/" in name or "\\" in name:
                bad.append(f"{where}: #include \"{name}\"")
        if SDL_BACKEND not in path.relative_to(source).parents:
            bad.extend(f"{where}: #include <{name}>" for name in SYSTEM_SDL.findall(text))
    for line in bad:
        print(line)
    if bad:
        sys.exit("includes must name a header of a linked layer by its file name alone")
    print("every include names a header alone")


if __name__ == "__main__":
    main()
