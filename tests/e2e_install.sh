#!/bin/sh
# cmake --install into a fresh prefix puts the game, its data, the desktop entry
# and the icon (as the asset generator draws it) where a desktop looks for them;
# the installed game, started from an unrelated directory, finds its data and
# shows the title.
#   e2e_install.sh BUILD_DIR SHTSIM SOURCE_DIR
set -eu
build=$1
shtsim=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() {
  echo "FAILED: $*"
  exit 1
}
for file in bin/shtgame share/applications/verkuolin.desktop \
  share/icons/hicolor/64x64/apps/verkuolin.png; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
diff -r "$source/data" "$prefix/share/verkuolin/data" || fail "the data differ from data/"
desktop-file-validate "$prefix/share/applications/verkuolin.desktop" ||
  fail "the desktop entry is not valid"
for line in "Name=ヴェルクオリン" "Exec=shtgame" "Icon=verkuolin"; do
  grep -qx "$line" "$prefix/share/applications/verkuolin.desktop" ||
    fail "the desktop entry lacks $line"
done
# The committed icons are what the asset generator draws.
"$source/assets/generate" "$prefix/regenerated-data" "$prefix/regenerated-icon" >/dev/null
diff -r "$source/assets/icon" "$prefix/regenerated-icon" ||
  fail "assets/icon differs from what assets/generate draws"
cmp -s "$source/assets/icon/verkuolin-64.png" \
  "$prefix/share/icons/hicolor/64x64/apps/verkuolin.png" || fail "the installed icon differs"
/usr/bin/python3 "$source/tests/e2e_window.py" "$prefix/bin/shtgame" "$shtsim" "$source" installed
