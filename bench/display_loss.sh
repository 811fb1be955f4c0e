#!/usr/bin/env bash
# Kills the X server under N fresh programs at the prompt and N while they
# count, and destroys the window of as many from another client (each test
# case runs 3 times, so N = 3 x runs, default 7: 21 of each): every program
# must end within 3 s, not by a signal, with its code (1 for the lost server,
# 0 for the destroyed window), leaving nothing of its process group.
# Usage: bench/display_loss.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-7}"
repeat_tests "$BUILD" 'Ways/DisplayLossTest.*' "$RUNS" "display loss: $((RUNS * 3)) programs of each case"
