#!/usr/bin/env bash
# Sends SIGFPE to N fresh programs at the prompt and N while they count
# (default 50 each, 100 programs in all): each must show its "Critical Error"
# box and end with code 0 after OK, leaving nothing behind. A handler that
# did the box's work inside the signal could deadlock on a lock the
# interrupted thread held; a hang fails the run after the test's wait.
# Usage: bench/float_exception.sh [build dir] [runs of each]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-50}"
repeat_tests "$BUILD" 'Sent/SignalsTest.*/fpe_*' "$RUNS" "SIGFPE: $RUNS programs at the prompt and $RUNS counting"
