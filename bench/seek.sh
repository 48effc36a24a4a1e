#!/usr/bin/env bash
# The replay theatre's seek: 100 random seeks in the longest replay, a whole
# game from START to the title after the ending (bench/whole_game.input),
# timed by shtbench_seek. Prints the median and the worst seek, on the frame
# loop's thread's CPU time and on the wall clock.
#   bench/seek.sh [SEEKS] [SEED]      (BUILD=build dir, default build-perf)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
"$build/shtsim" --frames 27214 --input "$here/whole_game.input" --save-replays "$work" >/dev/null
"$build/bench/shtbench_seek" "$work"/*.vkr "${1:-100}" "${2:-1}"
