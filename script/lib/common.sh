# Shared by script/run and script/test: installs what is missing and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# What building and running the program needs (script/run, and its demo on a
# virtual display); every script installs these.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl-dev
  libx11-dev zlib1g-dev
  xvfb xdotool x11-utils xfonts-base
)
# What the tests and benchmarks add (script/test), with the desktops the
# end-to-end tests run the window on: openbox, jwm, icewm, fluxbox and
# xfwm4 (stacking), i3 (tiling), picom (a compositor), mutter and kwin (on
# Wayland with Xwayland and on X11), sway, Weston with Xwayland, cage (a
# kiosk), Xephyr; dbus for the GNOME, KDE and Xfce managers' session bus;
# xlogo (x11-apps) is the other client the focus moves to; zenity, a dialog
# program many desktops have, so the tests show the boxes stay the program's.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev x11-apps
  openbox jwm i3-wm picom weston xwayland xserver-xephyr x11-xserver-utils
  mutter kwin-wayland kwin-x11 sway xfwm4 icewm fluxbox cage wmctrl dbus
  desktop-file-utils zenity
)

# Build jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else one per processor.
BUILD_JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "error: installing packages needs root or sudo: $*" >&2
    exit 1
  fi
}

# install_missing_packages [package]...: RUN_PACKAGES and the ones named.
install_missing_packages() {
  local missing=()
  local package
  for package in "${RUN_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# build_project <build dir> [--target T]... [extra cmake arguments...]
# Without a target it builds everything.
build_project() {
  local build_dir="$1"
  shift
  local targets=()
  local arguments=()
  while [ "$#" -gt 0 ]; do
    if [ "$1" = "--target" ]; then
      targets+=(--target "$2")
      shift 2
    else
      arguments+=("$1")
      shift
    fi
  done
  cmake -S "$ROOT" -B "$build_dir" "${arguments[@]}" >/dev/null
  cmake --build "$build_dir" --parallel "$BUILD_JOBS" "${targets[@]}"
}

PROGRAM_END_WAIT_TENTHS=50  # 5 s for an orderly end before SIGKILL

# Ends the program started on the virtual display (PROGRAM_PID, when set)
# and waits for it, then stops the virtual display: the other order would
# pull the display away from under a running program.
stop_program_and_display() {
  if [ -n "${PROGRAM_PID:-}" ]; then
    kill -TERM "$PROGRAM_PID" 2>/dev/null || true
    local waited=0
    while kill -0 "$PROGRAM_PID" 2>/dev/null && [ "$waited" -lt "$PROGRAM_END_WAIT_TENTHS" ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  if [ -n "${XVFB_PID:-}" ]; then
    # Waited for until it is gone: a signal to the script can cut a plain
    # wait short, and the server would outlive the script.
    kill "$XVFB_PID" 2>/dev/null || true
    local server_waited=0
    while kill -0 "$XVFB_PID" 2>/dev/null && [ "$server_waited" -lt "$PROGRAM_END_WAIT_TENTHS" ]; do
      wait "$XVFB_PID" 2>/dev/null || true
      sleep 0.1
      server_waited=$((server_waited + 1))
    done
    kill -KILL "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

# Starts a private Xvfb and exports DISPLAY for it; it ends with the script,
# after the program (see stop_program_and_display). The server runs in a
# session of its own (setsid, which here does not fork: XVFB_PID is the
# server), out of the script's process group, so that a Ctrl+C or a hang-up
# for the group does not pull the display away from the program.
# The display number is drawn at random from a high range rather than the
# lowest free one: a number another server has just given up can still have
# that server's sockets going away under it, and desktops number their own
# displays from the bottom.
VIRTUAL_DISPLAY_FIRST=1000
VIRTUAL_DISPLAY_SPREAD=30000
VIRTUAL_DISPLAY_TRIES=20
start_virtual_display() {
  local display_file number="" try waited
  display_file="$(mktemp)"
  trap stop_program_and_display EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  for try in $(seq 1 "$VIRTUAL_DISPLAY_TRIES"); do
    number=$((VIRTUAL_DISPLAY_FIRST + (RANDOM * 32768 + RANDOM) % VIRTUAL_DISPLAY_SPREAD))
    : >"$display_file"
    setsid Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    waited=0
    # Ready once it writes its number; gone at once when the number is taken
    # (a server that has ended is a zombie until waited for: ps tells).
    while [ ! -s "$display_file" ] && [ -n "$(ps -o stat= -p "$XVFB_PID" 2>/dev/null | grep -v Z)" ] &&
      [ "$waited" -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    [ -s "$display_file" ] && break
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    echo "error: Xvfb did not start (tried $VIRTUAL_DISPLAY_TRIES display numbers)" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
  # A server that has written its number may still refuse a connection on a
  # busy machine: the program starts once the display answers.
  waited=0
  until xwininfo -root >/dev/null 2>&1; do
    if [ "$waited" -ge 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "error: Xvfb on $DISPLAY does not answer" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "Virtual display $DISPLAY (Xvfb $XVFB_PID)"
}
