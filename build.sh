#!/bin/sh
# Sets up a Debian 12 machine for the game, builds it, and then plays it or tests it.
#   ./build.sh play    install what is missing, build, start the game
#   ./build.sh test    install what is missing, build, run every test
#   ./build.sh deb     install what is missing, build the Debian package in build-deb/
set -eu
cd "$(dirname "$0")"
mode="${1:-play}"

# Debian packages: the toolchain, the libraries the game links, the font and
# soundfont it loads, and what the tests and the art generator use (Mesa's
# OpenGL on the CPU among them, for the window tests on SDL's OpenGL renderer).
packages="build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libpng-dev libfluidsynth-dev libcli11-dev nlohmann-json3-dev libx11-dev
  fonts-ipafont-gothic timgm6mb-soundfont"
# Building the Debian package, and checking it and what it installs.
deb_packages="debhelper dpkg-dev"
deb_test_packages="lintian appstream man-db groff-base xdg-utils libfile-mimeinfo-perl
  shared-mime-info debootstrap"
test_packages="googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils openbox libxdamage-dev libxtst-dev imagemagick python3-pil python3-xlib desktop-file-utils
  libgl1 libglx-mesa0 libgl1-mesa-dri
  python3 python3-cairo python3-numpy abcmidi fluidsynth
  clang libclang-rt-14-dev"
[ "$mode" = test ] && packages="$packages $test_packages $deb_packages $deb_test_packages"
[ "$mode" = deb ] && packages="$packages $deb_packages"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi

jobs="$(nproc 2>/dev/null || echo 2)"
case "$mode" in
  play)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHT_BUILD_TESTS=OFF
    cmake --build build -j "$jobs" --target shtgame
    exec ./build/shtgame
    ;;
  test)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
    # Again with AddressSanitizer and UndefinedBehaviorSanitizer, the task lists
    # checked after every pass, then a bounded fuzzing run (docs/reliability.md).
    cmake --preset asan
    cmake --build build-asan -j "$jobs"
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    fuzz/fuzz.sh 30
    ;;
  deb)
    packaging/build-deb.sh build-deb
    echo "Install it with: sudo apt install ./build-deb/$(cd build-deb && ls verkuolin_*.deb)"
    ;;
  *)
    echo "usage: $0 play|test|deb" >&2
    exit 2
    ;;
esac
