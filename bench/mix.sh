#!/usr/bin/env bash
# The balance of the game's sound over a whole scripted game (docs/sound.md):
# shtmix mixes bench/whole_game.input's 27,400 passes offline through the
# game's own mixer and reports the mix's peak, its clipped samples, and every
# effect's loudness against the music around it. With --real the real game
# then plays the same script under Xvfb while SDL's disk driver records its
# sound (bench/record.sh, about 7.5 minutes), and the recording's peak and
# clipped samples are reported too.
#   bench/mix.sh [--real]      (BUILD=build dir, default build-perf; OUT=prefix
#                               to keep the three renderings as WAV files)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
cd "$root"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/shtmix" 27400 ${OUT:+"$OUT"}
if [ "${1:-}" = --real ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "the real game, recorded:"
  BUILD="$build" "$here/record.sh" "$work/mix.raw"
fi
