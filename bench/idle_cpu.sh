#!/usr/bin/env bash
# Processor time of the program waiting at its prompt, per thread, against
# the bare 31-frames-a-second texture loop, both on one private Xvfb.
# Usage: bench/idle_cpu.sh [build dir] [seconds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_MEASURED="${2:-6}"
source "$ROOT/script/lib/common.sh"
start_virtual_display >/dev/null
TICKS=$(getconf CLK_TCK)

source "$ROOT/bench/lib/thread_ticks.sh"

percent() { awk -v t="$1" -v hz="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

measure() {
  local pid=$1
  sleep 1.5  # past start-up
  local all0 prog0 timer0 loop0 window0
  all0=$(thread_ticks "$pid")
  prog0=$(thread_ticks "$pid" program); timer0=$(thread_ticks "$pid" timer); loop0=$(thread_ticks "$pid" main_loop)
  sleep "$SECONDS_MEASURED"
  ALL=$(( $(thread_ticks "$pid") - all0 ))
  WORKERS=$(( $(thread_ticks "$pid" program) - prog0 + $(thread_ticks "$pid" timer) - timer0 + $(thread_ticks "$pid" main_loop) - loop0 ))
}

"$BUILD/counting" & PROGRAM=$!
measure "$PROGRAM"
PROGRAM_ALL=$ALL; PROGRAM_WORKERS=$WORKERS
kill -TERM "$PROGRAM"; wait "$PROGRAM" || true

"$BUILD/bare_texture_loop" & BARE=$!
measure "$BARE"
BARE_ALL=$ALL
kill "$BARE"; wait "$BARE" 2>/dev/null || true

echo "over ${SECONDS_MEASURED} s at the prompt, % of one core:"
echo "  program + timer + main_loop threads: $(percent "$PROGRAM_WORKERS")  (goal <= 1)"
echo "  whole program process:               $(percent "$PROGRAM_ALL")"
echo "  window thread (process - workers):   $(percent $((PROGRAM_ALL - PROGRAM_WORKERS)))"
echo "  bare 31 fps texture loop:            $(percent "$BARE_ALL")"
awk -v a=$((PROGRAM_ALL - PROGRAM_WORKERS)) -v b="$BARE_ALL" 'BEGIN { if (b > 0) printf "  window thread / bare loop:           %.2f  (goal <= 1.2)\n", a / b }'
