#!/usr/bin/env bash
# Kills the X server under an open box of N fresh programs, for each kind of
# box (an unhandled error's Yes/No box, a critical error's and a memory-block
# error's OK box, the "Critical Error" box of a fault on the program, main-
# loop and window threads): each must end with code 1 and the one line
# "lost the connection to the X server", run no statement after the box,
# and leave nothing of its process group. Default 10 runs of each of the 6.
# Usage: bench/server_loss_under_boxes.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-10}"
repeat_tests "$BUILD" 'Boxes/ServerLostUnderBoxTest.*' "$RUNS" "server lost under a box: $RUNS runs of each of 6 kinds"
