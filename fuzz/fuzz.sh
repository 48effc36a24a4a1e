#!/bin/sh
# Builds the input-script fuzzer with clang's libFuzzer (the game itself builds
# with g++) and runs it from the seed corpus for a bounded time. Inputs that
# once crashed it live in fuzz/crashes/ and are replayed first; a new crash is
# left in build-fuzz/ as crash-* — add it there and as a test in
# tests/test_reliability.cpp.
#   fuzz/fuzz.sh [SECONDS]      (default 30)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-30}"
out=build-fuzz
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Isource/runners/shtsim -Isource/game fuzz/input_script_fuzzer.cpp source/runners/shtsim/InputScript.cpp -o "$out/input_script_fuzzer"

if [ -n "$(ls fuzz/crashes 2>/dev/null)" ]; then
  "$out/input_script_fuzzer" fuzz/crashes/*
fi
# New inputs go to a scratch copy; the checked-in corpus stays as it is.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
status=0
"$out/input_script_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$out/" "$work" >"$work.log" 2>&1 || status=$?
tail -n 40 "$work.log"
rm -f "$work.log"
exit "$status"
