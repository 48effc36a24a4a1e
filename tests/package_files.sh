#!/bin/sh
# What a desktop and a package manager read of the installed game: the
# AppStream metadata, both desktop entries and the icons agree on one name;
# every installed program has a manual page that documents each of its
# options and renders without a warning; a real replay, with or without its
# extension, is a replay to the desktop and opens with the hidden entry.
#   package_files.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when a tool is missing: ./build.sh test installs them.
set -eu
build=$1
source=$2
id=org.verkuolin.verkuolin
for tool in appstreamcli desktop-file-validate man groff xdg-mime mimetype \
  update-mime-database update-desktop-database; do
  command -v "$tool" >/dev/null || {
    echo "SKIPPED: $tool is not installed (./build.sh test installs it)"
    exit 77
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null
share="$prefix/share"

echo "AppStream metadata, desktop entries and icons"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream metadata is not valid"
appstreamcli validate-tree --no-net --pedantic "$prefix/.." || fail "the installed tree is not valid"
for entry in "$id.desktop" "$id.replay.desktop"; do
  desktop-file-validate "$share/applications/$entry" || fail "$entry is not valid"
  grep -qx "StartupWMClass=$id" "$share/applications/$entry" ||
    fail "$entry does not name the window's class $id"
done
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the menu entry's icon is not $id"
grep -qx "NoDisplay=true" "$share/applications/$id.replay.desktop" ||
  fail "the replay entry shows in the menus"
for size in 64 128 256; do
  [ -s "$share/icons/hicolor/${size}x$size/apps/$id.png" ] || fail "no $size px icon named $id"
  [ -s "$share/icons/hicolor/${size}x$size/mimetypes/application-x-verkuolin-replay.png" ] ||
    fail "no $size px replay icon"
done

echo "manual pages"
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  page="$share/man/man6/$name.6"
  [ -s "$page" ] || fail "$name has no manual page"
  for width in 60 80 120; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$name.6 at $width columns: $warnings"
  done
  warnings=$(groff -ww -z -man -Kutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$name.6: $warnings"
  # Every option the program takes is in its page, by the name it takes.
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
  for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s\n' "$text" | grep -q -- "$option" || fail "$name.6 does not document $option"
  done
done

echo "replays as a file type"
home="$work/home"
mkdir -p "$home/data/mime/packages" "$home/data/applications" "$work/run"
cp "$share/mime/packages/$id.xml" "$home/data/mime/packages/"
cp "$share/applications/$id.replay.desktop" "$home/data/applications/"
XDG_DATA_HOME="$home/data" update-mime-database "$home/data/mime"
update-desktop-database "$home/data/applications"
printf '1 Z\n60-200 Z\n' >"$work/run/fire.txt"
# The installed verkuolin-sim, from a folder without data, makes the replay.
(cd "$work/run" && "$prefix/bin/verkuolin-sim" --frames 240 --input fire.txt --save-replays saved)
replay=$(ls "$work/run/saved/"*.vkr)
cp "$replay" "$work/run/no-extension"
mime() {
  env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_DATA_DIRS=/nonexistent \
    xdg-mime "$@"
}
for file in "$replay" "$work/run/no-extension"; do
  type=$(mime query filetype "$file")
  [ "$type" = application/x-verkuolin-replay ] || fail "$(basename "$file") is of type '$type'"
done
handler=$(mime query default application/x-verkuolin-replay)
[ "$handler" = "$id.replay.desktop" ] || fail "a replay opens with '$handler'"
grep -qx "Exec=verkuolin --replay %f" "$home/data/applications/$id.replay.desktop" ||
  fail "the replay entry does not start verkuolin --replay"
echo "all agree"
