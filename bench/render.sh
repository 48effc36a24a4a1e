#!/usr/bin/env bash
# One frame through the SDL backend with the software renderer: offscreen
# (SDL's dummy video driver) and in a real X window under Xvfb. Extra
# arguments go to Google Benchmark.
#   bench/render.sh [--benchmark_filter=...]      (BUILD=build dir, default build-perf)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
cd "$root"
args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@")
echo "== offscreen: SDL_VIDEODRIVER=dummy"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/bench/shtbench_render" "${args[@]}" 2>&1 |
  grep -v '^ALSA'
echo "== Xvfb: SDL_VIDEODRIVER=x11"
. "$here/xvfb.sh"
start_xvfb
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$build/bench/shtbench_render" "${args[@]}" 2>&1 |
  grep -v '^ALSA'
