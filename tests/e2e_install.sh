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
id=org.verkuolin.verkuolin
for file in bin/verkuolin bin/verkuolin-sim share/applications/$id.desktop \
  share/icons/hicolor/64x64/apps/$id.png; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
diff -r "$source/data" "$prefix/share/verkuolin/data" || fail "the data differ from data/"
desktop-file-validate "$prefix/share/applications/$id.desktop" ||
  fail "the desktop entry is not valid"
for line in "Name=ヴェルクオリン" "Exec=verkuolin" "Icon=$id"; do
  grep -qx "$line" "$prefix/share/applications/$id.desktop" ||
    fail "the desktop entry lacks $line"
done
# The committed icons are what the asset generator draws.
SHTSIM="$shtsim" "$source/assets/generate" "$prefix/regenerated-data" "$prefix/regenerated-icon" >/dev/null
diff -r "$source/assets/icon" "$prefix/regenerated-icon" ||
  fail "assets/icon differs from what assets/generate draws"
cmp -s "$source/assets/icon/verkuolin-64.png" \
  "$prefix/share/icons/hicolor/64x64/apps/$id.png" || fail "the installed icon differs"
/usr/bin/python3 "$source/tests/e2e_window.py" "$prefix/bin/verkuolin" "$shtsim" "$source" installed
