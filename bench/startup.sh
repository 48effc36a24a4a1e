#!/usr/bin/env bash
# Start-up of the real game in an X window (Xvfb): the time from launch to
# the first present (a cleared window) and to the first drawn frame (the
# title), and the peak memory by then. Prints each run and the medians.
#   bench/startup.sh [RUNS]          (BUILD=build dir, default build-perf)
# NICE=-10 runs the game at that niceness (as root): on a machine shared with
# builds the wall clock otherwise counts mostly the queue for a core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
runs=${1:-10}
. "$here/xvfb.sh"
start_xvfb
if [ -n "${NICE:-}" ]; then renice -n "$NICE" -p "$XVFB_PID" >/dev/null; fi
work=$(mktemp -d)
cd "$root"
for i in $(seq "$runs"); do
  (
    export LD_PRELOAD="$build/bench/shtprobe.so" SHT_PROBE_FRAMES=2 SHT_PROBE_LOG="$work/$i.log"
    export SHT_PROBE_T0=$EPOCHREALTIME
    exec ${NICE:+nice -n "$NICE"} "$build/shtgame"
  ) 2>"$work/$i.err"
  first=$(sed -n 's/^# first_present_ms //p' "$work/$i.log")
  drawn=$(sed -n 's/^# first_drawn_frame_ms //p' "$work/$i.log")
  rss=$(sed -n 's/^# peak_rss_kib //p' "$work/$i.log")
  cpu=$(sed -n 's/^# first_drawn_frame_cpu_ms main \([0-9.]*\) process \([0-9.]*\)/\1 \2/p' "$work/$i.log")
  echo "run $i: first present $first ms, title drawn $drawn ms (CPU by then: main thread" \
    "${cpu% *} ms, all threads ${cpu#* } ms), peak RSS $((rss / 1024)) MiB"
  echo "$first $drawn $rss $cpu" >>"$work/all"
done
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "median of $runs: first present $(cut -d' ' -f1 "$work/all" | median) ms," \
  "title drawn $(cut -d' ' -f2 "$work/all" | median) ms," \
  "peak RSS $(cut -d' ' -f3 "$work/all" | median | awk '{printf "%.1f", $1 / 1024}') MiB," \
  "main-thread CPU $(cut -d' ' -f4 "$work/all" | median) ms," \
  "all threads' CPU $(cut -d' ' -f5 "$work/all" | median) ms"
echo "where the last run's start-up went (main thread, before the first present):"
sed -n 's/^# startup /  /p' "$work/$runs.log"
echo "stderr of the last run: $(tr '\n' ' ' <"$work/$runs.err" | cut -c1-300)"
# Peak memory as the kernel counts it, for the same start-up.
(
  export LD_PRELOAD="$build/bench/shtprobe.so" SHT_PROBE_FRAMES=2 SHT_PROBE_LOG=/dev/null
  /usr/bin/time -f "/usr/bin/time: max resident %M KiB" "$build/shtgame"
) 2>&1 | grep '^/usr/bin/time'
rm -rf "$work"
