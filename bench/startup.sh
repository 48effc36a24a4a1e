#!/usr/bin/env bash
# Start-up of the real game in an X window (Xvfb): the time from launch to the
# first present, which shows the title (the game presents nothing before its
# first drawn frame), the main thread's and all threads' CPU time by then, the
# peak memory, and where the main thread's time went in the library calls of
# start-up. Prints each run and the medians. bench/versus.sh measures the same
# from outside, beside noiz2sa.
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
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  (
    export LD_PRELOAD="$build/bench/shtprobe.so" SHT_PROBE_FRAMES=1 SHT_PROBE_LOG="$work/$i.log"
    export SHT_PROBE_T0=$EPOCHREALTIME
    exec ${NICE:+nice -n "$NICE"} "$build/shtgame"
  ) 2>"$work/$i.err"
  title=$(sed -n 's/^# first_present_ms //p' "$work/$i.log")
  rss=$(sed -n 's/^# peak_rss_kib //p' "$work/$i.log")
  cpu=$(sed -n 's/^# first_present_cpu_ms main \([0-9.]*\) process \([0-9.]*\)/\1 \2/p' "$work/$i.log")
  echo "run $i: title shown at $title ms (CPU by then: main thread ${cpu% *} ms," \
    "all threads ${cpu#* } ms), peak RSS $((rss / 1024)) MiB"
  echo "$title $rss $cpu" >>"$work/all"
done
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "median of $runs: title shown at $(cut -d' ' -f1 "$work/all" | median) ms," \
  "peak RSS $(cut -d' ' -f2 "$work/all" | median | awk '{printf "%.1f", $1 / 1024}') MiB," \
  "main-thread CPU $(cut -d' ' -f3 "$work/all" | median) ms," \
  "all threads' CPU $(cut -d' ' -f4 "$work/all" | median) ms"
echo "where the last run's start-up went (main thread, up to the first present):"
sed -n 's/^# startup /  /p' "$work/$runs.log"
echo "stderr of the last run: $(tr '\n' ' ' <"$work/$runs.err" | cut -c1-300)"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$work"
