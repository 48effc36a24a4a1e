# Sourced by the scripts that run the real game: starts a private Xvfb on a
# free display and stops it (only it) when the script exits.
start_xvfb() {
  local display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  # The games played here keep their scores and replays in a profile of their
  # own, fresh each time, never in the player's.
  XDG_DATA_HOME=$(mktemp -d)
  trap 'kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$XDG_DATA_HOME"' EXIT
  export DISPLAY=":$display" XDG_DATA_HOME
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on $DISPLAY" >&2
  return 1
}
