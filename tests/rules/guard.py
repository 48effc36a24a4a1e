#!/usr/bin/env python3
"""Pins what the rules do: plays whole games through shtsim with --objects and
compares a SHA-256 of each trace with the one kept in hashes.txt.

    guard.py SHTSIM SOURCE_DIR            check every scenario
    guard.py SHTSIM SOURCE_DIR --renew    write the hashes of the current build

Renewing is a deliberate step: only a change that mends a rule may change a
hash, and its commit says which and why.
"""
import hashlib
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
HASHES = HERE / "hashes.txt"

# name: (input file relative to the source tree, passes)
SCENARIOS = {
    # START, the stage, the boss's two forms run out on its clock, the stage
    # clear, the whole ending, the title and the next START.
    "whole_game": ("bench/whole_game.input", 27400),
    # A pause, one continue taken, the next countdown hurried with X, GAMEOVER,
    # then EXIT from the title.
    "continues": ("tests/rules/continues.input", 4000),
    # Nothing but START: three ships lost where they rise, the countdown runs
    # out untouched.
    "idle": ("tests/rules/idle.input", 2000),
}


def trace_hash(shtsim, source, script, passes):
    digest = hashlib.sha256()
    with subprocess.Popen(
        [shtsim, "--frames", str(passes), "--input", str(source / script), "--trace", "-", "--objects"],
        cwd=source, stdout=subprocess.PIPE) as run:
        for block in iter(lambda: run.stdout.read(1 << 20), b""):
            digest.update(block)
    if run.returncode != 0:
        sys.exit(f"shtsim failed on {script} (status {run.returncode})")
    return digest.hexdigest()


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--renew"):
        sys.exit(__doc__)
    shtsim, source = sys.argv[1], Path(sys.argv[2])
    current = {name: trace_hash(shtsim, source, script, passes)
               for name, (script, passes) in SCENARIOS.items()}
    if len(sys.argv) == 4:
        HASHES.write_text("".join(f"{name} {digest}\n" for name, digest in current.items()))
        print(f"renewed {HASHES}")
        return
    kept = dict(line.split() for line in HASHES.read_text().splitlines() if line.strip())
    failed = [name for name in SCENARIOS if kept.get(name) != current[name]]
    for name in failed:
        print(f"{name}: the trace changed: {kept.get(name)} -> {current[name]}")
    if failed:
        sys.exit("the rules changed; renew the hashes only for a deliberate mend (--renew)")
    print(f"{len(SCENARIOS)} scenarios as pinned")


if __name__ == "__main__":
    main()
