#!/usr/bin/env bash
# Soak: an endless count (answer 16777218) for a while; resident memory must
# grow by less than 1 MB, and the close button must still end it at once.
# Usage: bench/soak.sh [build dir] [seconds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
DURATION="${2:-60}"
source "$ROOT/script/lib/common.sh"
start_virtual_display >/dev/null

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# PROGRAM_PID: the exit trap ends the program before the display.
"$BUILD/counting" & PROGRAM_PID=$!
WINDOW=""
for _ in $(seq 1 100); do
  WINDOW=$(xwininfo -root -tree 2>/dev/null | awk '/"Untitled"/ { print $1; exit }')
  [ -n "$WINDOW" ] && break
  sleep 0.1
done
[ -n "$WINDOW" ] || { echo "no window"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool type 16777218
xdotool key Return
sleep 5  # the count is past its start-up
START_KB=$(rss_kb "$PROGRAM_PID")
sleep "$DURATION"
END_KB=$(rss_kb "$PROGRAM_PID")
# The close button, as a window manager sends it.
CLOSE_AT=$(date +%s%N)
"$BUILD/window_close" "$WINDOW"
STATUS=0
wait "$PROGRAM_PID" || STATUS=$?
PROGRAM_PID=""
CLOSED_MS=$(( ($(date +%s%N) - CLOSE_AT) / 1000000 ))
GROWTH=$((END_KB - START_KB))
echo "soak ${DURATION} s of endless counting: resident ${START_KB} kB -> ${END_KB} kB, growth ${GROWTH} kB (goal < 1024)"
echo "close button: exit code ${STATUS} after ${CLOSED_MS} ms"
[ "$GROWTH" -lt 1024 ] && [ "$STATUS" -eq 0 ]
