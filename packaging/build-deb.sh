#!/bin/sh
# Builds the Debian package from this source tree, without touching it: the
# tree is copied to OUTDIR/verkuolin-VERSION and built there, and
# OUTDIR/verkuolin_VERSION_ARCH.deb is the package (beside it the source
# package, the debugging symbols and the .changes that lists them all).
#   packaging/build-deb.sh OUTDIR
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree="$out/verkuolin-$version"
rm -rf "$tree"
mkdir "$tree"
# Everything but the builds, the repository and what the tree itself ignores.
tar -C "$source" --exclude=./.git --exclude='./build*' --exclude=./out \
  --exclude=__pycache__ --exclude="./$(basename "$out")" -cf - . | tar -C "$tree" -xf -
cd "$tree"
DEB_BUILD_OPTIONS="parallel=$(nproc 2>/dev/null || echo 2) ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc
rm -rf "$tree"
ls "$out"/verkuolin_"$version"_*.deb
