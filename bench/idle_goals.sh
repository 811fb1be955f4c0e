#!/usr/bin/env bash
# The window's cost while the program waits at its prompt, windowed and
# fullscreen on a 1920 x 1080 screen, each as a ratio to the bare
# 31-frames-a-second texture loop measured in the same run; on a bare X
# server and, where openbox and picom are installed, under a compositing
# manager. Also the runtime's own threads (program, timer, main loop).
# Usage: bench/idle_goals.sh [build dir] [seconds per figure]
# Keystroke to picture is measured by build/e2e_figures.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_MEASURED="${2:-6}"
source "$ROOT/script/lib/common.sh"
source "$ROOT/bench/lib/thread_ticks.sh"
start_virtual_display >/dev/null
TICKS=$(getconf CLK_TCK)
SETTLE_SECONDS=1.5
DESKTOP_PIDS=()

percent() { awk -v t="$1" -v hz="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

# ALL: ticks of the whole process over the measure; WORKERS: of its
# program, timer and main_loop threads.
measure() {
  local pid=$1 all0 workers0
  sleep "$SETTLE_SECONDS"
  all0=$(thread_ticks "$pid")
  workers0=$(( $(thread_ticks "$pid" program) + $(thread_ticks "$pid" timer) + $(thread_ticks "$pid" main_loop) ))
  sleep "$SECONDS_MEASURED"
  ALL=$(( $(thread_ticks "$pid") - all0 ))
  WORKERS=$(( $(thread_ticks "$pid" program) + $(thread_ticks "$pid" timer) + $(thread_ticks "$pid" main_loop) - workers0 ))
}

window_of() {
  local waited=0 window=""
  while [ -z "$window" ] && [ "$waited" -lt 100 ]; do
    window=$(xdotool search --name '^Untitled$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || { sleep 0.1; waited=$((waited + 1)); }
  done
  echo "$window"
}

# One row: the bare loop, the program windowed, the program fullscreen.
run_row() {
  local label=$1 bare program window windowed_all windowed_workers fullscreen_all
  "$BUILD/bare_texture_loop" & bare=$!
  measure "$bare"
  local bare_all=$ALL
  kill "$bare"; wait "$bare" 2>/dev/null || true

  "$BUILD/counting" & program=$!
  window=$(window_of)
  measure "$program"
  windowed_all=$ALL; windowed_workers=$WORKERS
  xdotool windowfocus "$window" key alt+Return
  measure "$program"
  local size
  size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$size" = 1920x1080 ] || echo "$label: the window is $size after Alt+Enter, not fullscreen" >&2
  fullscreen_all=$ALL
  kill -TERM "$program"; wait "$program" 2>/dev/null || true

  printf '%-9s %10s %14s %8s %14s %8s %12s\n' "$label" "$(percent "$bare_all")" \
    "$(percent "$windowed_all")" "$(ratio "$windowed_all" "$bare_all")" \
    "$(percent "$fullscreen_all")" "$(ratio "$fullscreen_all" "$bare_all")" "$(percent "$windowed_workers")"
}

stop_desktop() {
  local pid
  for pid in "${DESKTOP_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  DESKTOP_PIDS=()
}
trap 'stop_desktop; stop_program_and_display' EXIT

echo "over ${SECONDS_MEASURED} s each, % of one core (goals: windowed <= 0.3x, fullscreen <= 1.0x, threads <= 1 %)"
printf '%-9s %10s %14s %8s %14s %8s %12s\n' desktop "bare loop" "windowed" "ratio" "fullscreen" "ratio" "threads"
run_row bare
if command -v openbox >/dev/null && command -v picom >/dev/null; then
  openbox >/dev/null 2>&1 & DESKTOP_PIDS+=($!)
  sleep 1
  picom --backend xrender >/dev/null 2>&1 & DESKTOP_PIDS+=($!)
  sleep 1
  run_row picom
  stop_desktop
else
  echo "picom    not measured: openbox and picom are not installed"
fi
