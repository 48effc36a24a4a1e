#!/usr/bin/env bash
# Plays the whole-game script in the real window (Xvfb), keys written into
# SDL's keyboard state by the probe, and reports the frames whose work
# (present to present, less the pacing's sleep) is longest: overall, the
# frames that start or stop music (the passes shtsim's trace of the same
# script names), and the frames that rasterise text. About 7.5 minutes: the
# game runs at its own 60 frames a second.
#   bench/hitches.sh [PASSES] [LOG]      (BUILD=build dir, default build-perf)
# NICE=-10 runs the game at that niceness (as root), so that on a machine
# shared with builds the frames measure the game rather than the queue for a
# core; the cpu_ms column is the main thread's own time either way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD:-$root/build-perf}
passes=${1:-27400}
log=${2:-$(mktemp)}
. "$here/xvfb.sh"
start_xvfb
# The X server does half of every present: it runs at the game's niceness.
if [ -n "${NICE:-}" ]; then renice -n "$NICE" -p "$XVFB_PID" >/dev/null; fi
cd "$root"
(
  export LD_PRELOAD="$build/bench/shtprobe.so" SHT_PROBE_FRAMES=$((passes + 1))
  export SHT_PROBE_LOG="$log" SHT_PROBE_INPUT="$here/whole_game.input"
  export SHT_PROBE_T0=$EPOCHREALTIME
  exec ${NICE:+nice -n "$NICE"} "$build/shtgame"
) 2>/dev/null
echo "per-frame table: $log"
"$build/shtsim" --frames "$passes" --input "$here/whole_game.input" --trace - |
  grep -n '"op":"music' | cut -d: -f1 | awk '{print $1 - 1}' >"$log.music"
python3 - "$log" "$log.music" <<'PY'
import csv, sys
lines = open(sys.argv[1]).read().splitlines()
music = {int(line) for line in open(sys.argv[2]) if line.strip()}
for line in lines:
    if line.startswith("# presents") or line.startswith("# peak"):
        print(line[2:])
rows = list(csv.DictReader(l for l in lines if not l.startswith("#")))
for r in rows:
    for k in r:
        r[k] = float(r[k])
def show(title, chosen):
    print(title)
    print("  pass    work ms  sleep ms  glyphs  cpu ms  waits  preempted")
    for r in chosen:
        print(f"  {int(r['pass']):5d} {r['work_ms']:9.2f} {r['sleep_ms']:9.2f}"
              f" {int(r['glyphs']):7d} {r['cpu_ms']:7.2f} {int(r['waits']):6d} {int(r['preempted']):10d}")
show("slowest 10 frames by wall-clock work (present to present, less the pacing's sleep):",
     sorted(rows, key=lambda r: -r["work_ms"])[:10])
show("slowest 10 frames by the main thread's CPU time:", sorted(rows, key=lambda r: -r["cpu_ms"])[:10])
show("frames that started or stopped music:", [r for r in rows if int(r["pass"]) in music])
show("frames that rasterised text (10 with the most glyphs):",
     sorted([r for r in rows if r["glyphs"] > 0], key=lambda r: -r["glyphs"])[:10])
def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]
work = [r["work_ms"] for r in rows]
cpu = [r["cpu_ms"] for r in rows]
print(f"frames: {len(rows)}; over 16 ms of work: {sum(w > 16 for w in work)};"
      f" over 16 ms of main-thread CPU: {sum(c > 16 for c in cpu)}")
print(f"work ms: median {pct(work, .5):.2f}, 99th {pct(work, .99):.2f}, 99.9th {pct(work, .999):.2f},"
      f" max {max(work):.2f}")
print(f"cpu ms:  median {pct(cpu, .5):.2f}, 99th {pct(cpu, .99):.2f}, 99.9th {pct(cpu, .999):.2f},"
      f" max {max(cpu):.2f}")
PY
