#!/bin/sh
# The Debian package, built and installed as a player installs it.
#   e2e_deb.sh build OUTDIR
#     dpkg-buildpackage makes OUTDIR/verkuolin_*.deb and the source package
#     from this source tree, and lintian finds neither an error nor a warning
#     in either.
#   e2e_deb.sh root OUTDIR
#     debootstrap makes a fresh minimal Debian 12 root in OUTDIR/root.
#   e2e_deb.sh install OUTDIR SHTSIM SOURCE_DIR
#     That root installs the package with apt-get; the installed game runs on
#     SDL's dummy drivers and finds its data, font and soundfont;
#     verkuolin-sim, started away from any data,
#     traces and draws exactly what SHTSIM does in the source tree; apt-get
#     purge then leaves nothing of the package. The root is removed after.
#   e2e_deb.sh clean OUTDIR
#     Removes what a root or install run left.
# Exits 77 (skipped) when the tools are missing or the machine cannot make a
# root (no network, no permission to mount /proc): the reason is printed.
set -eu
mode=$1
out=$2
mkdir -p "$out"
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}
elapsed() {
  echo "  ($(($(date +%s) - $1)) s)"
}
here=$(cd "$(dirname "$0")" && pwd)

if [ "$mode" = build ]; then
  for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (./build.sh test installs it)"
  done
  start=$(date +%s)
  rm -rf "$out"/verkuolin[_-]*
  log="$out/dpkg-buildpackage.log"
  "$here/../packaging/build-deb.sh" "$out" >"$log" 2>&1 || {
    tail -40 "$log"
    fail "dpkg-buildpackage failed (whole log: $log)"
  }
  echo "built $(ls "$out"/verkuolin_*.deb)"
  elapsed "$start"
  start=$(date +%s)
  # Informational and pedantic tags are shown; errors and warnings fail.
  lintian --fail-on error,warning --info --display-info --pedantic "$out"/verkuolin_*.changes ||
    fail "lintian"
  echo "lintian: no errors, no warnings"
  elapsed "$start"
  exit 0
fi

root="$out/root"
# Whatever a run left: /proc unmounted, the root removed.
clean_root() {
  if [ -d "$root/proc" ] && mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf "$root" "$out/reference"
}

case "$mode" in
  root)
    [ "$(id -u)" -eq 0 ] || skip "making a Debian root needs root"
    command -v debootstrap >/dev/null ||
      skip "debootstrap is not installed (./build.sh test installs it)"
    mirror=${SHT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    clean_root
    start=$(date +%s)
    echo "debootstrap bookworm from $mirror"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 || {
      tail -5 "$out/debootstrap.log"
      clean_root
      skip "debootstrap cannot make a Debian 12 root here (no network or no mirror?)"
    }
    elapsed "$start"
    exit 0
    ;;
  clean)
    clean_root
    exit 0
    ;;
  install) ;;
  *) fail "usage: $0 build OUTDIR | root OUTDIR | install OUTDIR SHTSIM SOURCE_DIR | clean OUTDIR" ;;
esac

shtsim=$3
source=$4
deb=$(ls "$out"/verkuolin_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || skip "no package in $out: the package.build test makes it"
[ -x "$root/usr/bin/apt-get" ] || skip "no Debian root in $root: the package.root test makes it"
trap clean_root EXIT
# SDL finds the game's own place, and so its data, through /proc/self/exe.
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the root"
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/games:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/tmp/player LC_ALL=C.UTF-8 "$@"
}

start=$(date +%s)
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >"$out/apt.log" 2>&1 || {
  tail -20 "$out/apt.log"
  fail "apt-get install"
}
echo "installed with its dependencies"
elapsed "$start"
in_root dpkg -L verkuolin >"$out/files.txt"
for file in /usr/games/verkuolin /usr/games/verkuolin-sim /usr/share/games/verkuolin/data/image/stg.png \
  /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/sounds/sf2/TimGM6mb.sf2; do
  [ -e "$root$file" ] || fail "$file is not installed"
done

# Six seconds of the title on SDL's dummy drivers, started from /: every
# picture, sound, the font and the soundfont load without a word.
mkdir -p "$root/tmp/player" "$root/tmp/run"
status=0
chroot "$root" /bin/sh -c 'cd / && exec env -i PATH=/usr/games:/usr/bin:/bin HOME=/tmp/player \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 6 verkuolin' \
  >"$out/game.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$out/game.log"; fail "the installed game ended with status $status"; }
[ ! -s "$out/game.log" ] || { cat "$out/game.log"; fail "the installed game complained"; }
echo "the installed game ran for 6 s and found everything it loads"

# verkuolin-sim away from any data traces and draws what shtsim does at home.
printf '1 Z\n60-400 Z RIGHT\n200-300 LEFT\n' >"$root/tmp/run/keys.txt"
in_root /bin/sh -c 'cd /tmp/run && verkuolin-sim --frames 420 --input keys.txt --objects \
  --trace trace.jsonl --png 300:stage.png' || fail "verkuolin-sim"
mkdir -p "$out/reference"
cp "$root/tmp/run/keys.txt" "$out/reference/"
(cd "$source" && "$shtsim" --frames 420 --input "$out/reference/keys.txt" --objects \
  --trace "$out/reference/trace.jsonl" --png "300:$out/reference/stage.png")
cmp "$root/tmp/run/trace.jsonl" "$out/reference/trace.jsonl" ||
  fail "the installed verkuolin-sim's trace differs from the source tree's"
cmp "$root/tmp/run/stage.png" "$out/reference/stage.png" ||
  fail "the installed verkuolin-sim's picture differs from the source tree's"
echo "verkuolin-sim traced and drew as in the source tree"

start=$(date +%s)
in_root DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq verkuolin >>"$out/apt.log" 2>&1 ||
  fail "apt-get purge"
rm -rf "$root/tmp/player" "$root/tmp/run" "$root/tmp/$(basename "$deb")"
while read -r path; do
  [ "$path" = /. ] || [ ! -e "$root$path" ] || [ -d "$root$path" ] || fail "$path is left"
done <"$out/files.txt"
left=$(find "$root" -xdev -name '*verkuolin*' | sed "s|^$root||")
[ -z "$left" ] || fail "left after purge: $left"
! grep -q '^Package: verkuolin$' "$root/var/lib/dpkg/status" || fail "dpkg still knows the package"
echo "purged: nothing of the package is left"
elapsed "$start"
