#!/usr/bin/env bash
# Runs every end path of the program N times (default 200) and counts the
# runs that ended with code 0 and left nothing behind: the user's ways out
# of the counting program, and the answers to error boxes (a test program
# that raises an ordinary or a critical error).
# Usage: bench/end_paths.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-200}"
"$BUILD/runtime_tests" --gtest_filter='Ways/EndPaths.*:Answers/ErrorBoxes.*' --gtest_repeat="$RUNS" --gtest_brief=1 2>&1 |
  awk -v runs="$RUNS" '
    /\[  FAILED  \]/ { failed++ }
    END { printf "end paths: %d runs of each; failed runs: %d\n", runs, failed + 0; exit failed > 0 }'
