/*
 * Starts a private Xvfb server, connects to it, and starts programs as children whose environment
 * names its display. The remaining functions find and inspect windows, send events and keys, and
 * wait for or kill those children, partly over the session's own connection and partly through
 * xdotool and xwininfo. The session holds the server's pid and the connection, so the window
 * functions need a successful start_x_session first. Searches poll until a deadline and then
 * return 0.
 */
#include "tests/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/platform.h"
#include "tests/support/child_process.h"

namespace {
constexpr int POLL_MS = 20;
constexpr char DISPLAY_FD_IN_CHILD[] = "3";
// Bounds one listing of the window tree should the server stop answering.
constexpr char TREE_LISTING_TIMEOUT[] = "10";
constexpr size_t TREE_LINE_LENGTH = 1024;
// Options a whole run gives the counting program wherever the harness starts
// it by its path (bench/desktop_matrix.sh --software sets "-software"): words
// separated by spaces, put right after the path.
constexpr char RUN_OPTIONS_VARIABLE[] = "E2E_PROGRAM_OPTIONS";

// The terminating zero counts as a separator, so the last word is kept, and repeated spaces add no
// empty words: "-a  -b" gives {"-a", "-b"}.
std::vector<std::string> run_options() {
  std::vector<std::string> words;
  const char* options = std::getenv(RUN_OPTIONS_VARIABLE);
  if (options == nullptr) return words;
  std::string word;
  for (const char* c = options;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word.push_back(*c);
    }
  }
  return words;
}

// Xlib's default handler ends the process on an error. With this one, a request on a window that
// has just vanished merely fails, which window_exists relies on.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

x_session::~x_session() { stop_x_session(*this); }

bool start_x_session(x_session& session, int width, int height, const std::vector<std::string>& server_arguments) {
  const std::string server = tool_path("Xvfb");
  if (server.empty()) return false;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  child_setup setup;
  setup.words = {server, "-displayfd", DISPLAY_FD_IN_CHILD, "-screen", "0", screen, "-nolisten", "tcp"};
  setup.words.insert(setup.words.end(), server_arguments.begin(), server_arguments.end());
  setup.environment = test_environment("", system_tool_path(server));
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  setup.output_fd = devnull;
  setup.error_fd = devnull;
  setup.quiet_input = true;
  setup.extra_fd = pipe_ends[1];
  // Not a group of its own: a server ends with the test's process group
  // should everything be interrupted at once.
  setup.own_group = false;
  const pid_t pid = start_child(setup);
  if (devnull != -1) close(devnull);
  // With this copy of the write end open, a server that dies early would give no end of file, and
  // the loop below would last until the deadline.
  close(pipe_ends[1]);
  if (pid <= 0) {
    close(pipe_ends[0]);
    return false;
  }
  session.server = pid;
  std::string number;
  char c = 0;
  const int64_t deadline = clock_ms() + SERVER_START_MS;
  // The server writes its display number when it is ready; a server that
  // hangs before that is given up at the deadline.
  bool whole_line = false;
  for (;;) {
    // Worked out again for each byte, so a slow writer cannot stretch the total wait.
    const int64_t left = deadline - clock_ms();
    pollfd ready = {pipe_ends[0], POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    if (read(pipe_ends[0], &c, 1) != 1) break;
    if (c == '\n') {
      whole_line = true;
      break;
    }
    number.push_back(c);
  }
  close(pipe_ends[0]);
  // Without the newline the number may be cut short, such as "1" of "12", and would name another
  // display.
  if (!whole_line || number.empty()) {
    stop_x_session(session);
    return false;
  }
  session.display_name = ":" + number;
  session.display = XOpenDisplay(session.display_name.c_str());
  XSetErrorHandler(ignore_x_errors);
  // If the connection failed, the server stays recorded in session for stop_x_session to end.
  return session.display != nullptr;
}

// The connection closes while the server still runs: Xlib ends the process when it finds its
// server gone.
void stop_x_session(x_session& session) {
  if (session.display != nullptr) XCloseDisplay(session.display);
  session.display = nullptr;
  stop_child(session.server, false, SERVER_STOP_MS);
  session.server = -1;
}

pid_t start_program_on(const x_session& session) { return start_executable_on(session, COUNTING_EXECUTABLE, {}); }

pid_t start_executable_on(const x_session& session, const char* path, const std::vector<std::string>& arguments,
                          int output_fd, int error_fd, const std::string& search_path) {
  child_setup setup;
  setup.words.push_back(path);
  // Only the counting program takes the run's options, and they precede the test's own arguments:
  // with "-software" set and {"-x"} passed, it gets "-software -x".
  if (std::strcmp(path, COUNTING_EXECUTABLE) == 0) {
    const std::vector<std::string> options = run_options();
    setup.words.insert(setup.words.end(), options.begin(), options.end());
  }
  setup.words.insert(setup.words.end(), arguments.begin(), arguments.end());
  setup.environment =
      test_environment(session.display_name, search_path.empty() ? empty_program_path() : search_path);
  setup.output_fd = output_fd;
  setup.error_fd = error_fd;
  return start_child(setup);
}

// Signal 0 only asks whether the group exists. Another error, such as EPERM, means a process is
// still there, and so does an unreaped leader, which must be waited for first.
bool process_group_gone(pid_t group) { return kill(-group, 0) != 0 && errno == ESRCH; }

void kill_process_group(pid_t group) {
  if (!signal_reaches_only_ours(group)) return;
  kill(-group, SIGKILL);
  waitpid(group, nullptr, 0);
}

// Returns the raw wait status, to be read with WIFEXITED and its kin, or -1 at the deadline.
// Success reaps the child, so a second call for the same pid finds nothing and times out.
int wait_for_exit(pid_t pid, int timeout_ms) {
  const int64_t deadline = clock_ms() + timeout_ms;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    sleep_ms(2);
  } while (clock_ms() < deadline);
  return -1;
}

void kill_program(pid_t pid) {
  // kill takes -1 as every process it may signal and 0 as the caller's own group, hence the check
  // first.
  if (!signal_reaches_only_ours(pid)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Looks only at the root's direct children, mapped or not. A window that a manager has put inside
// a frame needs find_window_in_tree.
Window find_window(x_session& session, const char* title, int timeout_ms) {
  const int64_t deadline = clock_ms() + timeout_ms;
  do {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(session.display, DefaultRootWindow(session.display), &root_return, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(session.display, children[i], &name) && name != nullptr) {
          const bool match = std::strcmp(name, title) == 0;
          XFree(name);
          if (match) {
            const Window found = children[i];
            XFree(children);
            return found;
          }
        }
      }
      if (children != nullptr) XFree(children);
    }
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return 0;
}

bool window_exists(x_session& session, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(session.display, window, &attributes) != 0;
}

bool window_gone(x_session& session, Window window, int wait_ms) {
  return wait_until([&] { return !window_exists(session, window); }, wait_ms);
}

namespace {
// The id on a line of `xwininfo -tree` whose window name is exactly title:
// `   0x600004 "title": ("class" "class")  ...`; 0 when it is another window.
Window tree_line_window(const char* line, const std::string& quoted_title) {
  char* after_id = nullptr;
  // For `   0x600004 "Untitled": (...)` strtoul skips the blanks, reads 0x600004 and leaves `
  // "Untitled": (...)`, which the comparison matches from its leading space through the colon.
  const unsigned long id = std::strtoul(line, &after_id, 16);
  if (after_id == line || id == 0) return 0;
  const std::string rest(after_id);
  // Also turns away lines that merely begin with a number, such as "3 children:".
  if (rest.compare(0, quoted_title.size() + 1, " " + quoted_title) != 0) return 0;
  return static_cast<Window>(id);
}

Window listed_window(const x_session& session, const std::string& quoted_title) {
  const std::string command = std::string("timeout ") + TREE_LISTING_TIMEOUT + " xwininfo -display " +
                              session.display_name + " -root -tree 2>/dev/null";
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return 0;
  Window found = 0;
  char line[TREE_LINE_LENGTH];
  // Reads on after a match so that xwininfo can finish writing before pclose waits for it.
  while (std::fgets(line, sizeof line, listing) != nullptr)
    if (found == 0) found = tree_line_window(line, quoted_title);
  pclose(listing);
  return found;
}
}  // namespace

Window find_window_in_tree(x_session& session, const char* title, int timeout_ms) {
  const std::string quoted_title = std::string("\"") + title + "\":";
  const int64_t deadline = clock_ms() + timeout_ms;
  do {
    const Window window = listed_window(session, quoted_title);
    XWindowAttributes attributes{};
    // The listing also names unmapped windows, and a listed one may be gone by now. IsViewable
    // requires its ancestors to be mapped too.
    if (window != 0 && XGetWindowAttributes(session.display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable)
      return window;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return 0;
}

window_geometry geometry_of(x_session& session, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(session.display, window, &attributes);
  return {attributes.x, attributes.y, attributes.width, attributes.height};
}

// geometry_of gives a position relative to the parent, which may be a manager's frame. Translating
// the window's own origin to the root replaces it: a borderless window at 4, 20 in a frame whose
// inside starts at 100, 50 gives 104, 70.
window_geometry geometry_on_screen(x_session& session, Window window) {
  window_geometry g = geometry_of(session, window);
  Window child = 0;
  XTranslateCoordinates(session.display, window, DefaultRootWindow(session.display), 0, 0, &g.x, &g.y, &child);
  return g;
}

screenshot grab_window(x_session& session, Window window) {
  screenshot shot;
  const window_geometry g = geometry_of(session, window);
  XImage* image = XGetImage(session.display, window, 0, 0, static_cast<unsigned>(g.width),
                            static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = g.width;
  shot.height = g.height;
  shot.pixels.resize(static_cast<size_t>(g.width) * g.height);
  // Pixels are stored row by row: x 3, y 2 in a 640-wide window goes to index 2 * 640 + 3 = 1283.
  // The mask keeps the 24 colour bits.
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      shot.pixels[static_cast<size_t>(y) * g.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

// data holds at most five words, the room in data.l; words not given stay 0.
void send_client_message(Display* display, Window window, const char* type, std::initializer_list<long> data,
                         bool to_root) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  int i = 0;
  for (const long word : data) event.xclient.data.l[i++] = word;
  // The substructure masks bring the event to a window manager listening on the root; an empty
  // mask sends it to the client that created the window.
  if (to_root)
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  else
    XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

void send_delete_window(x_session& session, Window window) {
  const long delete_window = static_cast<long>(XInternAtom(session.display, "WM_DELETE_WINDOW", False));
  send_client_message(session.display, window, "WM_PROTOCOLS", {delete_window, CurrentTime}, false);
}

void resize_window(x_session& session, Window window, int width, int height) {
  XResizeWindow(session.display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(session.display, False);
}

bool x_tools_available() {
  return std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") == 0;
}

// The arguments go into a shell command as they are, so callers quote what the shell would split
// or expand.
bool xdotool(const x_session& session, const std::string& arguments) {
  const std::string command = "DISPLAY=" + session.display_name + " xdotool " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool type_keys(x_session& session, Window window, const std::string& xdotool_arguments) {
  XSetInputFocus(session.display, window, RevertToParent, CurrentTime);
  // xdotool types over a connection of its own, so the focus must be set on the server before it
  // starts.
  XSync(session.display, False);
  return xdotool(session, xdotool_arguments);
}

namespace {
// Kept, see kill_x_server; never destroyed, so they stay reachable to the end.
std::vector<Display*>* const dead_connections = new std::vector<Display*>;
}  // namespace

// Kills the server without closing the connection, since XCloseDisplay would meet the dead server
// and end the test process. The connection is kept in dead_connections instead.
void kill_x_server(x_session& session) {
  if (session.server > 0) {
    kill(session.server, SIGKILL);
    waitpid(session.server, nullptr, 0);
  }
  session.server = -1;
  if (session.display != nullptr) dead_connections->push_back(session.display);
  session.display = nullptr;
}

// Non-blocking mode makes read fail on an empty pipe, so the loop ends even while a writer still
// holds it open. What is returned is consumed.
std::string read_without_waiting(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}
