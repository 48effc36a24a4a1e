#!/bin/sh
# Remakes the README's pictures with shtsim --png: the title with its logo,
# the stage with an explosion, the boss's warning over the ship's shots, the
# boss's second form with its rings, the stage clear over the last bullets,
# and the ending. From START, Z is held for 197 passes in every 200, which
# carries the game through the boss.
#   docs/screenshots/make.sh [SHTSIM]      (default: build/shtsim)
set -eu
cd "$(dirname "$0")/../.."
shtsim=${1:-build/shtsim}
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT
{
  echo "1 Z"
  pass=60
  while [ "$pass" -lt 15000 ]; do
    echo "$pass-$((pass + 196)) Z"
    pass=$((pass + 200))
  done
} >"$keys"
"$shtsim" --frames 15001 --input "$keys" \
  --png 0:docs/screenshots/title.png \
  --png 1250:docs/screenshots/stage.png \
  --png 4884:docs/screenshots/warning.png \
  --png 11300:docs/screenshots/boss.png \
  --png 14030:docs/screenshots/clear.png \
  --png 15000:docs/screenshots/ending.png
