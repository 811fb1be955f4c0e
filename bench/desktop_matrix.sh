#!/usr/bin/env bash
# The window's behaviour on every desktop this machine can start: runs the
# end-to-end desktop tests (tests/e2e/desktop_window_test.cpp) for each
# desktop whose programs are installed and prints a table, desktop by
# behaviour. A desktop that is installed but cannot start here is skipped
# (the test says why).
# Usage: bench/desktop_matrix.sh [--software] [build dir]
#   --software            the program runs on its software path (-software:
#                         a plain X window, pictures put as images)
#   CTEST_PARALLEL_LEVEL  tests run at once (default 6)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
path_name="OpenGL"
if [ "${1:-}" = "--software" ]; then
  # The harness puts these words on the command line of every program it starts.
  export E2E_PROGRAM_OPTIONS="-software"
  path_name="software"
  shift
fi
BUILD="${1:-$ROOT/build}"
JOBS="${CTEST_PARALLEL_LEVEL:-6}"

# desktop name (as the tests name it) and the programs it needs.
DESKTOPS=(
  "bare:Xvfb"
  "openbox:Xvfb openbox"
  "jwm:Xvfb jwm"
  "i3:Xvfb i3 i3-msg"
  "picom:Xvfb openbox picom"
  "weston:weston Xwayland"
  "xephyr:Xvfb Xephyr"
  "mutter:mutter Xwayland dbus-run-session xhost"
  "mutter_x11:Xvfb mutter dbus-run-session"
  "kwin:kwin_wayland Xwayland dbus-run-session xhost"
  "kwin_x11:Xvfb kwin_x11 dbus-run-session"
  "sway:sway Xwayland xhost swaymsg"
  "xfwm4:Xvfb xfwm4 dbus-run-session"
  "icewm:Xvfb icewm"
  "fluxbox:Xvfb fluxbox"
  "cage:cage Xwayland xhost"
)
# test name and the column it fills.
BEHAVIOURS=(
  "SitsWhollyOnScreenWhereTheDesktopPutItAndShowsThePrompt:placed"
  "AltEnterFillsTheScreenAndTheFifthPressGivesThe640x400WindowBack:fullscreen"
  "ComesBackTo640x400AfterAResizeAndThenAsksNoMore:640x400"
  "ClosedAsTheDesktopClosesItEndsWithCodeZeroAndLeavesNoProcess:close"
  "LosingTheServerEndsItWithCodeOneAndLeavesNoProcess:lost"
  "CoveredWhilePausedShowsTheFrozenPictureAgain:covered"
  "FocusGoesToAnotherClientAndBackAndAKeyStillTypes:focus"
)

if [ ! -x "$BUILD/e2e_tests" ]; then
  echo "error: no $BUILD/e2e_tests; build with -DBUILD_TESTING=ON first" >&2
  exit 1
fi

installed=()
missing=()
for entry in "${DESKTOPS[@]}"; do
  name="${entry%%:*}"
  ok=1
  for program in ${entry#*:}; do command -v "$program" >/dev/null 2>&1 || ok=0; done
  if [ "$ok" -eq 1 ]; then installed+=("$name"); else missing+=("$name"); fi
done
if [ "${#installed[@]}" -eq 0 ]; then
  echo "error: no desktop can start here" >&2
  exit 1
fi

pattern="^Desktops/.*/($(IFS='|'; echo "${installed[*]}"))( |\$)"
log="$(mktemp /tmp/desktop_matrix_XXXXXX.log)"
# The log is kept when a test failed: its output says why.
trap 'grep -q "\*\*\*Failed\|\*\*\*Timeout" "$log" || rm -f "$log"' EXIT
(cd "$BUILD" && ctest -R "$pattern" --parallel "$JOBS" --output-on-failure) >"$log" 2>&1 || true

# "Desktops/Suite.Test/desktop" -> pass or FAIL, from ctest's result lines.
declare -A result
while read -r name outcome; do
  result["$name"]="$outcome"
done < <(sed -n 's/^.*Test *#[0-9]*: \(Desktops\/[^ ]*\) .* \.\.*[* ]*\([A-Za-z]*\).*$/\1 \2/p' "$log")

echo "The program on its $path_name path."
header="$(printf '%-11s' desktop)"
for behaviour in "${BEHAVIOURS[@]}"; do header+="$(printf ' %-10s' "${behaviour#*:}")"; done
echo "$header"
for name in "${installed[@]}" "${missing[@]}"; do
  line="$(printf '%-11s' "$name")"
  for behaviour in "${BEHAVIOURS[@]}"; do
    test_name="${behaviour%%:*}"
    cell="n/a"
    for suite in DesktopWindowTest DesktopKeysTest; do
      outcome="${result["Desktops/$suite.$test_name/$name"]:-}"
      case "$outcome" in
        Passed) cell="pass" ;;
        Skipped|Not) cell="skipped" ;;
        "") ;;
        *) cell="FAIL" ;;
      esac
    done
    if [[ " ${missing[*]} " == *" $name "* ]]; then cell="missing"; fi
    line+="$(printf ' %-10s' "$cell")"
  done
  echo "$line"
done
echo
echo "n/a: not run there; missing: not installed;"
echo "skipped: the test says why (a desktop that cannot start here; under a kiosk no focus to another window)."
failures="$(grep -c '\*\*\*Failed\|\*\*\*Timeout' "$log" || true)"
echo "Failed tests: $failures"
if [ "$failures" -ne 0 ]; then
  echo "Their output: $log (rerun:${E2E_PROGRAM_OPTIONS:+ E2E_PROGRAM_OPTIONS=$E2E_PROGRAM_OPTIONS} ctest -R '$pattern' --output-on-failure in $BUILD)"
fi
