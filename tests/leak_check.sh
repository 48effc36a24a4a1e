#!/bin/sh
# The real game, built with the sanitizers, in a virtual X display: played
# briefly through the keyboard, it must shut down cleanly and LeakSanitizer
# must find no leak at exit (the libraries' own known reports are suppressed in
# tests/lsan.supp). Two ways out: the window closing in the middle of a game
# (SDL turns SIGTERM into the same quit event as the close button), and EXIT
# on the title, chosen with the fire key rebound on the options screen.
#   leak_check.sh SHTGAME      (in the directory that holds data/)
set -eu
game="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
# The games played here are saved in a profile of their own, and the player's
# own settings stay out of the test, and the test's out of them.
XDG_DATA_HOME="$work/data-home"
export DISPLAY SDL_AUDIODRIVER=dummy XDG_DATA_HOME XDG_CONFIG_HOME="$work/config"
: "${LSAN_OPTIONS:=suppressions=$here/lsan.supp}"
# Full stacks, so that the suppressions match the libraries' reports exactly.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS ASAN_OPTIONS

# Starts the game and waits for its window; sets $pid and $window.
start_game() {
  "$game" >"$work/$1.log" 2>&1 &
  pid=$!
  window="$(timeout 60 xdotool search --sync --class org.verkuolin.verkuolin | head -n 1)"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 1
}

tap() { xdotool key --delay 100 "$@"; sleep 0.3; }
hold() {
  seconds="$1"
  shift
  for k in "$@"; do xdotool keydown "$k"; done
  sleep "$seconds"
  for k in "$@"; do xdotool keyup "$k"; done
}

# Waits for the game to end by itself; fails after 60 s.
finish() {
  name="$1"
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "leaks: $name: the game did not exit"
    cat "$work/$name.log"
    return 1
  fi
  status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] || grep -q 'Sanitizer\|runtime error' "$work/$name.log"; then
    echo "leaks: $name: FAILED (exit status $status)"
    cat "$work/$name.log"
    return 1
  fi
  echo "leaks: $name: clean exit, no leak"
}

failed=0
start_game close-in-play
tap z
hold 3 z Left
hold 2 z Right Up
tap Escape
sleep 1
tap Escape
hold 2 z x Down
kill -TERM "$pid"
finish close-in-play || failed=1

start_game exit-on-title
# Through the options screen first: a volume turned down and saved, a key rebound.
tap F1
tap Down
tap Left
# From SOUND EFFECTS down to FIRE: the other nine settings' lines, then
# LEFT, UP, RIGHT and DOWN.
for _ in $(seq 13); do tap Down; done
tap z
tap a
tap Escape
tap Down
tap a
finish exit-on-title || failed=1
exit "$failed"
