#!/usr/bin/env bash
# The close button or SIGTERM under an open box of N fresh programs (an
# unhandled error's box answered Yes or No, a critical error's box, the box
# of a fault on the program and main-loop threads): the box and the window
# stay, and after the answer the process ends with code 0 without running
# another statement, leaving nothing of its group. Default 10 runs of each
# of the 9.
# Usage: bench/ends_under_boxes.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-10}"
repeat_tests "$BUILD" 'Boxes/EndUnderBoxTest.*' "$RUNS" "close and SIGTERM under a box: $RUNS runs of each of 9 cases"
