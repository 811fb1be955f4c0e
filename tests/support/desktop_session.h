// A desktop on a private X server for end-to-end tests: a bare Xvfb, a
// stacking window manager (openbox, jwm, icewm, fluxbox, xfwm4, mutter and
// kwin on X11), a tiling one (i3), a compositor over a window manager
// (picom over openbox), the Xwayland of a headless Wayland compositor
// (Weston in a window on an Xvfb; mutter, kwin, sway, the kiosk cage
// headless), or Xephyr nested in an Xvfb. A desktop counts as started only once it really runs: the window
// manager's _NET_SUPPORTING_WM_CHECK window on the root, the compositor's
// _NET_WM_CM_S0 selection owned, the Xwayland display answering. Every
// process started here leads a process group of its own, dies with the
// test process (parent-death signal) and is ended by stop_desktop, which
// the session's destructor calls too; a compositor's first client stays
// only as long as its X server.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/x_session.h"

// xephyr: Xephyr (no window manager) in a window on an Xvfb of its own.
// mutter and kwin: their Wayland compositors' Xwayland (headless, virtual);
// mutter_x11 and kwin_x11: the same managers on an Xvfb. sway and cage
// (a kiosk that gives every window the whole output) run headless as an
// unprivileged user, as they refuse root.
enum class desktop_kind {
  bare, openbox, jwm, i3, picom, weston, xephyr,
  mutter, mutter_x11, kwin, kwin_x11, sway, xfwm4, icewm, fluxbox, cage
};

// "bare", "openbox", ...: the name tests and the matrix script use.
const char* desktop_name(desktop_kind kind);
// True when windows are drawn off screen and composed (picom, Weston): a
// window's own pixels then survive being covered.
bool desktop_composites(desktop_kind kind);
bool desktop_has_window_manager(desktop_kind kind);
// True when the desktop's X server is an Xwayland under a Wayland compositor.
bool desktop_is_wayland(desktop_kind kind);

struct desktop_session {
  desktop_kind kind = desktop_kind::bare;
  x_session x;                // the X server the programs use, and the test's connection to it
  x_session outer;            // the Xvfb Xephyr or Weston shows its output window on
  std::vector<pid_t> groups;  // leaders of the process groups started, in start order
  std::string directory;      // private: configuration files, logs, Weston's runtime directory
  std::string failure;        // why the desktop did not start

  desktop_session() = default;
  desktop_session(const desktop_session&) = delete;
  desktop_session& operator=(const desktop_session&) = delete;
  ~desktop_session();
};

// The programs of the desktop that are not installed ("" when all are):
// script/test installs them, so a test fails on a missing one rather than
// skipping the desktop.
std::string desktop_missing_programs(desktop_kind kind);
// Marks the test skipped when the desktop could not start on this machine,
// failed when it is not installed (from SetUp or a test's start).
void skip_or_fail_for_desktop(const desktop_session& desktop, const std::string& why);

// Starts the desktop on a screen of width x height and waits until it runs;
// false (and `failure` says why) when it does not within the start time.
bool start_desktop(desktop_session& desktop, desktop_kind kind, int width, int height);
// Closes the test's connection, ends every process group started (the
// server's last) and removes the private directory.
void stop_desktop(desktop_session& desktop);

// Ends the desktop's X server at once (SIGKILL), as a crash would: the
// Xvfb, or the Xephyr or Wayland compositor serving the display.
void lose_the_server(desktop_session& desktop);

// The window manager's check window named on the root, 0 when none runs
// (a stale property whose window is gone or does not name itself counts as none).
Window window_manager_check(x_session& session);
bool compositor_runs(x_session& session);

// The window named exactly title anywhere in the tree (a window manager
// reparents it into its frame), waiting up to timeout_ms; 0 none.
Window find_named_window(x_session& session, const char* title, int timeout_ms);
// The first window below `under` (itself included) whose WM_NAME is title; 0 when none.
Window window_named_in_tree(Display* display, Window under, const char* title);
// window_shows_picture (expected_screen.h) under the desktop tests' name.
bool shows_in_place(x_session& session, Window window, const screenshot& expected_on,
                    const screenshot& expected_off, int wait_ms, std::string* difference);

// The X server whose keyboard the desktop's programs hear, where keys are
// typed (xdotool): the desktop's display, or under Weston the Xvfb its
// output window is on.
x_session& keyboard_server(desktop_session& desktop);

// Moves the keyboard focus to the window as a user would on this desktop
// (the window manager is asked through _NET_ACTIVE_WINDOW when it has one;
// under Weston the pointer clicks into it)
// and waits until the server reports it there. False when it did not come.
bool focus_on(desktop_session& desktop, Window window, int wait_ms);
// Waits until the server reports the keyboard focus in the window.
bool focus_comes_to(desktop_session& desktop, Window window, int wait_ms);
// The desktop's own way of closing the window: the manager's close as its
// taskbar asks for it (_NET_CLOSE_WINDOW; Alt+F4 where it offers none) under
// openbox and jwm, `i3-msg kill` under i3, a click on the close button of
// Weston's title bar, and where there is none (no window manager, the
// kiosk) the WM_DELETE_WINDOW message a window manager's close button sends. False when it could not be sent.
bool close_as_the_desktop_does(desktop_session& desktop, Window window);
