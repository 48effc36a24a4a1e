#!/bin/sh
# Builds the fuzzers with clang's libFuzzer (the game itself builds with g++)
# and runs each from its seed corpus for a bounded time:
#   input_script  shtsim's input scripts          corpus/
#   replay        replay files (.vkr)              replay_corpus/
#   scores        the high-score table (JSON)      scores_corpus/
#   practice      the practice results (JSON)      practice_corpus/
#   settings      settings.ini                     settings_corpus/
# Inputs that once crashed one live in fuzz/crashes/<fuzzer>/ (the input
# script's in fuzz/crashes/ itself) and are replayed first; a new crash is left
# in build-fuzz/ as <fuzzer>-crash-* — add it there and as a test.
#   fuzz/fuzz.sh [SECONDS]      (default 30, for each fuzzer)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-30}"
out=build-fuzz
mkdir -p "$out"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
clang++ $flags -Isource/runners/shtsim -Isource/game fuzz/input_script_fuzzer.cpp \
  source/runners/shtsim/InputScript.cpp -o "$out/input_script_fuzzer"
clang++ $flags -Isource/frontend fuzz/replay_fuzzer.cpp source/frontend/Replay.cpp \
  source/frontend/AtomicFile.cpp -o "$out/replay_fuzzer"
clang++ $flags -Isource/frontend fuzz/scores_fuzzer.cpp source/frontend/ScoreTable.cpp \
  source/frontend/Replay.cpp source/frontend/AtomicFile.cpp -o "$out/scores_fuzzer"
clang++ $flags -Isource/frontend fuzz/practice_fuzzer.cpp source/frontend/PracticeTable.cpp \
  source/frontend/ScoreTable.cpp source/frontend/Replay.cpp source/frontend/AtomicFile.cpp \
  -o "$out/practice_fuzzer"
clang++ $flags -Isource/frontend -Isource/game -Isource/platform/interface \
  fuzz/settings_fuzzer.cpp source/frontend/Settings.cpp source/frontend/KeyNames.cpp \
  source/frontend/AtomicFile.cpp -o "$out/settings_fuzzer"

# run NAME CORPUS MAX_LEN CRASHES...
status=0
run() {
  name="$1" corpus="$2" max_len="$3"
  shift 3
  if [ "$#" -gt 0 ]; then
    "$out/${name}_fuzzer" "$@"
  fi
  # New inputs go to a scratch copy; the checked-in corpus stays as it is.
  work="$(mktemp -d)"
  cp "$corpus"/* "$work/"
  echo "== $name: $seconds s"
  "$out/${name}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$work" >"$work.log" 2>&1 || status=$?
  tail -n 12 "$work.log"
  rm -rf "$work" "$work.log"
}

crashes() { find "fuzz/crashes${1:+/$1}" -maxdepth 1 -type f 2>/dev/null | sort; }
# shellcheck disable=SC2046 # one argument per crash file; the names have no blanks
run input_script fuzz/corpus 4096 $(crashes)
# shellcheck disable=SC2046
run replay fuzz/replay_corpus 8192 $(crashes replay)
# shellcheck disable=SC2046
run scores fuzz/scores_corpus 4096 $(crashes scores)
# shellcheck disable=SC2046
run practice fuzz/practice_corpus 4096 $(crashes practice)
# shellcheck disable=SC2046
run settings fuzz/settings_corpus 4096 $(crashes settings)
exit "$status"
