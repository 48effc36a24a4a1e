#!/usr/bin/env bash
# Records the sound of a whole scripted game as the real game plays it: the
# game in a private Xvfb, the keys of bench/whole_game.input written into
# SDL's keyboard state by the probe, and SDL's disk audio driver writing what
# the audio device is given (16-bit stereo at 44.1 kHz, no header) to OUT.
# Prints the recording's length, peak and clipped samples. About 7.5 minutes
# (PASSES=N records only the script's first N passes).
#   bench/record.sh OUT.raw [SHTGAME]     (BUILD=build dir, default build-perf)
# SHTGAME may be any build of the game (run in the source tree it came from,
# for its data/); MUTE_EFFECTS=1 silences every effect, for the music alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
out=$(realpath -m "$1")
game=$(realpath "${2:-$build/shtgame}")
passes=${PASSES:-27400}
. "$here/xvfb.sh"
start_xvfb
# The game's own source tree, where its data/ is.
cd "$(dirname "$game")/.."
[ -d data ] || cd "$root"
rm -f "$out"
(
  export LD_PRELOAD="$build/bench/shtprobe.so" SHT_PROBE_FRAMES=$((passes + 1))
  export SHT_PROBE_LOG=/dev/null SHT_PROBE_INPUT="$here/whole_game.input"
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out"
  if [ -n "${MUTE_EFFECTS:-}" ]; then export SHT_PROBE_MUTE_EFFECTS=1; fi
  exec "$game"
) 2>/dev/null
/usr/bin/python3 - "$out" <<'PY'
import sys
import numpy as np
samples = np.fromfile(sys.argv[1], dtype="<i2")
peak = int(np.abs(samples.astype(np.int32)).max())
print(f"{sys.argv[1]}: {len(samples) / 2 / 44100:.1f} s, peak {20 * np.log10(peak / 32768):.2f} dBFS,"
      f" {int(((samples == 32767) | (samples == -32768)).sum())} clipped samples")
PY
