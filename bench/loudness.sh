#!/usr/bin/env bash
# How loud the game is (EBU R128: integrated loudness, true peak), measured
# by bench/loudness.py with libebur128 over the whole-game script: mixed
# offline by shtmix (the whole game, 438 s), and the real game recorded with
# SDL's disk driver (bench/record.sh) over the script's first 75 s; with
# --whole, over the whole script too (7.5 more minutes). docs/sound.md keeps
# the figures.
#   bench/loudness.sh [--whole]    (BUILD=build dir, default build-perf)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
first=75
# The first 75 s and a little more: the recording starts on the title.
first_passes=$(((first + 5) * 1000 / 16))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "mixed offline by shtmix, the whole script:"
"$build/bench/shtmix" 27400 "$work/offline" >/dev/null
/usr/bin/python3 "$here/loudness.py" --first "$first" "$work/offline.mix.wav"
echo "the real game, recorded over the script's first $first s:"
BUILD="$build" PASSES=$first_passes "$here/record.sh" "$work/first.raw" >/dev/null
/usr/bin/python3 "$here/loudness.py" --first "$first" "$work/first.raw"
if [ "${1:-}" = --whole ]; then
  echo "the real game, recorded over the whole script:"
  BUILD="$build" "$here/record.sh" "$work/whole.raw" >/dev/null
  /usr/bin/python3 "$here/loudness.py" --first "$first" "$work/whole.raw"
fi
