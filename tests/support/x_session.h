// End-to-end helpers: a private Xvfb per test, the real program on it, and
// the window read back from screenshots.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"  // the wait budgets, clock_ms


// A private X server and a connection to it. The server is stopped when the
// session goes out of scope (also when a test fails half-way) and dies with
// the test process should that be killed.
struct x_session {
  pid_t server = -1;
  std::string display_name;  // ":N"
  Display* display = nullptr;

  x_session() = default;
  x_session(const x_session&) = delete;
  x_session& operator=(const x_session&) = delete;
  ~x_session();
};

// Starts Xvfb with a screen of width x height and the extra server
// arguments (e.g. {"-fp", "built-ins"}: no core fonts); false when it cannot.
bool start_x_session(x_session& session, int width = 1920, int height = 1080,
                     const std::vector<std::string>& server_arguments = {});
// Closes the connection and stops the server: SIGTERM, then SIGKILL should
// it still run after SERVER_STOP_MS.
void stop_x_session(x_session& session);

// Starts the counting program on the session's display. Every process the
// helpers start dies with the test process (parent-death signal) and sees
// only the environment child_process.h chooses.
pid_t start_program_on(const x_session& session);
// Starts the executable at path with the arguments on the session's display,
// as the leader of a process group of its own; its standard output goes to
// output_fd and its standard error to error_fd when they are not -1. Its
// PATH is search_path, or the empty folder when that is "". The counting
// program (path COUNTING_EXECUTABLE) gets the run's options first, the words
// of the test process's E2E_PROGRAM_OPTIONS (none when it is unset).
pid_t start_executable_on(const x_session& session, const char* path, const std::vector<std::string>& arguments,
                          int output_fd = -1, int error_fd = -1, const std::string& search_path = "");
// True when no process is left in the group. Meaningful after the leader was
// reaped: until then the leader itself keeps the group alive.
bool process_group_gone(pid_t group);
// Ends every process left in the group (SIGKILL) and reaps the leader.
void kill_process_group(pid_t group);
// Waits up to timeout_ms for the process to end; its wait status or -1.
int wait_for_exit(pid_t pid, int timeout_ms);
// Ends a process that is still running (SIGKILL) and reaps it.
void kill_program(pid_t pid);

// The top-level window whose name is title, waiting up to timeout_ms; 0 none.
Window find_window(x_session& session, const char* title, int timeout_ms);
bool window_exists(x_session& session, Window window);
// Waits up to wait_ms until the window is gone (destroyed); false if not.
bool window_gone(x_session& session, Window window, int wait_ms);
// A window named exactly title anywhere in the tree as xwininfo lists it,
// waiting up to timeout_ms until it is viewable; 0 none. Finds the message
// boxes, which xdotool's search can miss.
Window find_window_in_tree(x_session& session, const char* title, int timeout_ms);

struct window_geometry {
  int x, y, width, height;
};
window_geometry geometry_of(x_session& session, Window window);
// The same size, with the position of the window's corner on the screen
// (not relative to a window manager's frame).
window_geometry geometry_on_screen(x_session& session, Window window);

// The window's client pixels as 0x00RRGGBB, width x height rows from the top.
struct screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Grabs the window where it is, never moving it; a window partly off the
// screen gives an empty screenshot.
screenshot grab_window(x_session& session, Window window);

// True when xdotool and xwininfo are on the PATH.
bool x_tools_available();
// Runs xdotool on the session's display with the given arguments; true on success.
bool xdotool(const x_session& session, const std::string& arguments);
// Gives the window the keyboard focus and types keys with xdotool (XTEST).
bool type_keys(x_session& session, Window window, const std::string& xdotool_arguments);

// Sends the window a client message of the type (an atom's name) with up to
// five 32-bit words: to the window itself, or to the root for the window
// manager (to_root: _NET_ACTIVE_WINDOW, _NET_CLOSE_WINDOW, ...).
void send_client_message(Display* display, Window window, const char* type, std::initializer_list<long> data,
                         bool to_root);
// What a window manager sends when the close button is pressed.
void send_delete_window(x_session& session, Window window);
// A user dragging the window edge to a new size.
void resize_window(x_session& session, Window window, int width, int height);

// Kills the session's server at once (SIGKILL), as a crash would. The test's
// own connection dies with it and is kept, never closed: closing it would
// talk to the dead server.
void kill_x_server(x_session& session);
// What is in the descriptor now, read without waiting (the descriptor is
// made non-blocking).
std::string read_without_waiting(int fd);
