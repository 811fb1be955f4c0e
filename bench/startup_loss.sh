#!/usr/bin/env bash
# Kills the X server under fresh programs in the first 100 ms after launch,
# while they connect and make their window (5 delay steps of 20 ms, RUNS
# times each, default 10: 50 programs): every program must end by itself
# with code 1 and the lost-server line (or the line saying it found no
# server), not by a signal, leaving nothing of its process group.
# Usage: bench/startup_loss.sh [build dir] [runs]
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/bench/lib/repeat_tests.sh"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-10}"
repeat_tests "$BUILD" 'Delays/StartupLossTest.*' "$RUNS" "start-up loss: $((RUNS * 5)) programs"
