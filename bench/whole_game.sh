#!/usr/bin/env bash
# A whole game headless: shtsim from the title's START through the boss and
# the ending back to the title (passes 0 to 27,212 of bench/whole_game.input),
# timed over several runs; prints frames per second. Uses hyperfine when it
# is installed (Debian package hyperfine), plain timing otherwise. On a
# machine shared with builds the wall clock counts the queue for a core, so
# the figure on the process's own CPU time is printed too.
#   bench/whole_game.sh [RUNS]      (BUILD=build dir, default build-perf)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
runs=${1:-10}
frames=27213
cd "$root"
command=("$build/shtsim" --frames "$frames" --input "$here/whole_game.input")
if command -v hyperfine >/dev/null; then
  json=$(mktemp)
  hyperfine --warmup 2 --runs "$runs" --export-json "$json" "${command[*]}" >&2
  python3 - "$json" "$frames" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
frames = int(sys.argv[2])
print(f"whole game, {frames} frames: mean {result['mean'] * 1e3:.1f} ms "
      f"(min {result['min'] * 1e3:.1f} ms) -> {frames / result['mean']:,.0f} frames/s "
      f"(best run {frames / result['min']:,.0f} frames/s); on CPU time (user "
      f"{result['user'] * 1e3:.1f} ms + system {result['system'] * 1e3:.1f} ms): "
      f"{frames / (result['user'] + result['system']):,.0f} frames/s")
PY
  rm -f "$json"
else
  best=
  total=0
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "${command[@]}"
    end=$EPOCHREALTIME
    t=$(echo "$end - $start" | bc -l)
    total=$(echo "$total + $t" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "whole game, $frames frames: mean $(echo "$total / $runs * 1000" | bc -l | cut -c1-6) ms" \
    "-> $(echo "$frames * $runs / $total" | bc -l | cut -d. -f1) frames/s" \
    "(best run $(echo "$frames / $best" | bc -l | cut -d. -f1) frames/s)"
fi
