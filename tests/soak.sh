#!/bin/sh
# Plays whole games on random keys for many passes; any sanitizer report, broken
# task list or crash fails it. The seed is fixed so that CI is repeatable; try
# others with SOAK_SEED (e.g. SOAK_SEED=$(date +%s) ctest -R soak), and replay
# one with the command it prints.
#   soak.sh SHTSIM PASSES      (in the directory that holds data/)
set -eu
shtsim="$1"
passes="$2"
seed="${SOAK_SEED:-20261215}"
echo "soak: $passes passes, seed $seed; other seeds: SOAK_SEED=N ctest -R reliability.soak"
start=$(date +%s)
if "$shtsim" --frames "$passes" --random-input "$seed"; then
  echo "soak: passed in $(( $(date +%s) - start )) s"
else
  status=$?
  echo "soak: FAILED (status $status) with seed $seed; replay:"
  echo "  cd $(pwd) && $shtsim --frames $passes --random-input $seed"
  exit 1
fi
