#!/bin/sh
# The scenes' texts over the field, drawn by shtsim --png: "Get Ready", the
# pause over the stage's bullets, the continue countdown and GAMEOVER over a
# lost game's, the boss warning over the ship's shots and the stage clear
# over the last bullets. docs/screenshots/scenes/ keeps them as the game drew
# them before the texts were enlarged (before-*.png, made by a build of that
# time) and as it draws them now (after-*.png).
#   docs/screenshots/scenes.sh [SHTSIM [PREFIX]]   (default: build/shtsim, after)
set -eu
cd "$(dirname "$0")/../.."
shtsim=${1:-build/shtsim}
out=docs/screenshots/scenes/${2:-after}
mkdir -p docs/screenshots/scenes
fire=$(mktemp)
idle=$(mktemp)
paused=$(mktemp)
trap 'rm -f "$fire" "$idle" "$paused"' EXIT
# From START, Z held for 197 passes in every 200 carries the game through
# the boss (as make.sh plays it); without it the ship is lost, three times.
{
  echo "1 Z"
  pass=60
  while [ "$pass" -lt 15000 ]; do
    echo "$pass-$((pass + 196)) Z"
    pass=$((pass + 200))
  done
} >"$fire"
echo "1 Z" >"$idle"
# The same play, paused among the stage's bullets.
{
  sed -n '1,/^1060-/p' "$fire"
  echo "1250 ESC"
} >"$paused"
"$shtsim" --frames 14031 --input "$fire" \
  --png 30:"$out-ready.png" \
  --png 4884:"$out-warning.png" \
  --png 14030:"$out-clear.png"
"$shtsim" --frames 1261 --input "$paused" --png 1260:"$out-pause.png"
"$shtsim" --frames 1701 --input "$idle" \
  --png 1100:"$out-continue.png" \
  --png 1700:"$out-gameover.png"
