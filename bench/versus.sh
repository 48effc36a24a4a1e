#!/usr/bin/env bash
# The game beside noiz2sa, the lightest shooter in Debian, measured the same
# way from outside (bench/watch.cpp): exec to the window, to the first frame
# that is not black, to the title (the first frame of more than one colour),
# then 20 s of play for the peak memory (VmHWM) and the CPU time per presented
# frame. Runs alternate between the two programs, each under a fresh Xvfb of
# 640x480, both with SDL's dummy audio driver (noiz2sa with -window -nosound).
# A third column, the floor, is shtbare (bench/bare.cpp): an SDL2 program that
# only opens the same window and presents frames of two colours.
# Prints every run, the load average when it started, and the table of medians.
#   bench/versus.sh [RUNS] [PLAY_SECONDS]     (BUILD=build dir, default build-perf;
#                                              SHTGAME=another build of the game)
# noiz2sa is installed from Debian if it is missing. NICE=-10 runs both
# programs and their X servers at that niceness (as root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
game=${SHTGAME:-$build/shtgame}
runs=${1:-7}
play=${2:-20}
noiz2sa=/usr/games/noiz2sa
if [ ! -x "$noiz2sa" ]; then
  if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends noiz2sa
fi
[ -x "$build/bench/shtwatch" ] || {
  echo "no $build/bench/shtwatch: build with -DSHT_BUILD_BENCH=ON" >&2
  exit 2
}
work=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# One measured run of "$@" in its own X server; the watcher's lines go to $out.
measure() {
  local out=$1
  shift
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  if [ -n "${NICE:-}" ]; then renice -n "$NICE" -p "$xvfb" >/dev/null; fi
  # Let the new server settle before the clock starts.
  sleep 0.5
  echo "load $(cut -d' ' -f1 /proc/loadavg)" >"$out"
  DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy \
    ${NICE:+nice -n "$NICE"} "$build/bench/shtwatch" --play "$play" -- "$@" >>"$out" 2>"$out.err" ||
    echo "failed $(tr '\n' ' ' <"$out.err" | cut -c1-200)" >>"$out"
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
}

cd "$root"
echo "$(date -u '+%F %T') UTC, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  measure "$work/sht.$i" "$game"
  measure "$work/noiz.$i" "$noiz2sa" -window -nosound
  measure "$work/bare.$i" "$build/bench/shtbare"
  for who in sht noiz bare; do
    echo "run $i $who: $(tr '\n' ' ' <"$work/$who.$i")"
  done
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" "$runs" <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def read(who):
    found = []
    for i in range(1, runs + 1):
        values = {}
        for line in open(f"{work}/{who}.{i}"):
            key, _, value = line.partition(" ")
            try:
                values[key] = float(value)
            except ValueError:
                pass
        found.append(values)
    return found
sht, noiz, bare = read("sht"), read("noiz"), read("bare")
def median(rows, key):
    values = [r[key] for r in rows if key in r]
    return statistics.median(values) if values else float("nan")
loads = [r["load"] for r in sht + noiz + bare if "load" in r]
print(f"medians of {runs} runs each; load average {min(loads):.2f} to {max(loads):.2f} at the runs' starts")
rows = [
    ("exec to the window", "window_ms", "ms", None),
    ("exec to the first non-black frame", "first_nonblack_ms", "ms", 0.75),
    ("exec to the title (first frame of more than one colour)", "title_ms", "ms", 0.6),
    ("peak memory (VmHWM) after play", "vmhwm_kib", "MiB", 1.5),
    ("CPU per presented frame in play", "cpu_per_frame_ms", "ms", 0.6),
    ("  of which the main thread", "main_cpu_per_frame_ms", "ms", None),
    ("  of which the other threads", "other_cpu_per_frame_ms", "ms", None),
    ("presented frames per second in play", "play_fps", "", None),
]
print(f"| | shtgame | noiz2sa | ratio | goal | met | floor: bare SDL2 window |")
print(f"|---|---|---|---|---|---|---|")
for label, key, unit, goal in rows:
    a, b, c = median(sht, key), median(noiz, key), median(bare, key)
    if unit == "MiB":
        a, b, c = a / 1024, b / 1024, c / 1024
    ratio = a / b if b else float("nan")
    met = "" if goal is None else ("yes" if ratio <= goal else "**no**")
    goal_text = "–" if goal is None else f"≤ {goal}×"
    print(f"| {label} | {a:.2f} {unit} | {b:.2f} {unit} | {ratio:.2f}× | {goal_text} | {met} |"
          f" {c:.2f} {unit} |")
PY
