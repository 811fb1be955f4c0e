#!/usr/bin/env bash
# Makes one thread of N fresh programs divide by zero (a real processor
# fault), for each of the four threads (program, timer, main loop, window),
# at the prompt with a box and on a server without core fonts (the box is a
# line then), and while the program prints without end: each must show
# "Critical Error" (or its line) and end with code 0 after OK, leaving
# nothing of its process group. Default 10 runs of each of the 12.
# Usage: bench/thread_faults.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-10}"
repeat_tests "$BUILD" 'Threads/FaultOnThreadTest.*' "$RUNS" "faults on each thread: $RUNS runs of each of 12 cases"
