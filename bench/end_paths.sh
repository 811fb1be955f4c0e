#!/usr/bin/env bash
# Runs every end path of the program N times (default 200) and counts the
# runs that ended with code 0 and left nothing behind: the user's ways out
# of the counting program, and the answers to error boxes (a test program
# that raises an ordinary or a critical error).
# Usage: bench/end_paths.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-200}"
repeat_tests "$BUILD" 'Ways/EndPathsTest.*:Answers/ErrorBoxesTest.*' "$RUNS" "end paths: $RUNS runs of each"
