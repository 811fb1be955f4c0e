// Which X server the process talks to, and its handling of a lost server,
// of X errors and of the window destroyed from outside.
#include "runtime/platform/x_connection.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/platform/platform.h"

namespace {
constexpr char DISPLAY_OPTION[] = "-display";
constexpr char DISPLAY_VARIABLE[] = "DISPLAY";
// Why no display is known: what -display was given (nothing, no name after
// it, an empty name) and what DISPLAY holds (unset, empty).
constexpr const char* NO_DISPLAY_TEXTS[3][2] = {
    {"no display to show the window on: DISPLAY is not set and no -display NAME was given",
     "no display to show the window on: DISPLAY is empty and no -display NAME was given"},
    {"no display to show the window on: the NAME after -display is missing and DISPLAY is not set",
     "no display to show the window on: the NAME after -display is missing and DISPLAY is empty"},
    {"no display to show the window on: the NAME after -display is empty and DISPLAY is not set",
     "no display to show the window on: the NAME after -display is empty and DISPLAY is empty"},
};
enum display_option_kind { OPTION_NOT_GIVEN, OPTION_WITHOUT_NAME, OPTION_WITH_EMPTY_NAME };
constexpr char NO_ANSWER_TEXT[] = "no X server answers there";
constexpr size_t REFUSAL_TEXT_LENGTH = 256;
constexpr const char* LOST_SERVER_TEXT = LOST_X_SERVER_TEXT;
constexpr size_t MESSAGE_LENGTH = 512;
constexpr size_t ERROR_TEXT_LENGTH = 256;
constexpr int KEPT_CONNECTIONS = 64;
constexpr int FIRST_EXTENSION_ERROR = 128;  // codes below are the core protocol's

const char* chosen_display = "";  // set at start-up, before any thread
display_option_kind display_option = OPTION_NOT_GIVEN;  // how chosen_display came to be

// The process the handlers were installed in. A forked child (the box
// process) inherits them: it keeps Xlib's own handling of errors, and leaves
// quietly when the server is gone, which the program itself reports.
pid_t handler_process = 0;
XErrorHandler previous_error_handler = nullptr;

// Shared across threads (see runtime/core/shared_state.h): the window thread
// stores the watched window and its callback; the error handlers read them on
// whichever thread's connection failed; the first thread to exchange
// window_gone acts on it.
std::atomic<unsigned long> watched_window{0};
std::atomic<void (*)()> window_destroyed_callback{nullptr};
std::atomic<bool> window_gone{false};

// The one connection whose errors are counted instead of ending the
// process (the window thread's probes); its count.
std::atomic<Display*> counted_connection{nullptr};
std::atomic<int> counted_errors{0};

// Every connection opened, so the process keeps hold of each until it ends.
std::atomic<Display*> kept_connections[KEPT_CONNECTIONS];
std::atomic<int> kept_count{0};

// The server no longer answers: nothing more can be shown or read. A forked
// child (the box process, a box's own child) ends with the same code, so that
// the box process's end tells the program that the server went.
int on_lost_connection(Display*) {
  if (getpid() != handler_process) _exit(EXIT_CODE_X_FAILURE);
  end_for_lost_x_server();
}

// The window's id no longer names a window or drawable on the server: a core
// error, or an extension's (the GL's bad drawable) naming the window.
bool names_missing_window(const XErrorEvent& error, unsigned long window) {
  return error.resourceid == window && (error.error_code == BadWindow || error.error_code == BadDrawable ||
                                        error.error_code >= FIRST_EXTENSION_ERROR);
}

int on_x_error(Display* display, XErrorEvent* error) {
  if (getpid() != handler_process) return previous_error_handler(display, error);
  if (display == counted_connection.load()) {
    counted_errors.fetch_add(1);
    return 0;
  }
  const unsigned long window = watched_window.load();
  // Once the window is gone, requests still on their way about it (drawing,
  // the GL's swaps) fail; the process is already ending.
  if (window != 0 && (window_gone.load() || names_missing_window(*error, window))) {
    x_window_destroyed();
    return 0;
  }
  char error_text[ERROR_TEXT_LENGTH] = {};
  XGetErrorText(display, error->error_code, error_text, sizeof error_text);
  char text[MESSAGE_LENGTH];
  std::snprintf(text, sizeof text, "X error: %s (request %u.%u, resource 0x%lx)", error_text, error->request_code,
                error->minor_code, error->resourceid);
  end_for_x_failure(text);
}
}  // namespace

void choose_x_display(int argc, char** argv) {
  const char* named = nullptr;
  display_option = OPTION_NOT_GIVEN;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], DISPLAY_OPTION) != 0) continue;
    if (i + 1 == argc) {
      if (named == nullptr) display_option = OPTION_WITHOUT_NAME;
      break;
    }
    named = argv[++i];
    // A named display needs no reason; an empty name falls back to DISPLAY.
    display_option = named[0] != '\0' ? OPTION_NOT_GIVEN : OPTION_WITH_EMPTY_NAME;
  }
  if (named != nullptr && named[0] != '\0') {
    chosen_display = named;
    setenv(DISPLAY_VARIABLE, named, 1);
    return;
  }
  const char* variable = std::getenv(DISPLAY_VARIABLE);
  chosen_display = variable != nullptr ? variable : "";
}

const char* x_display_name() { return chosen_display; }

namespace {
// What Xlib wrote on standard error while it tried to connect (a refusal's
// reason, e.g. "Authorization required, ..."), as one line without the
// blank lines around it; "" when it wrote nothing.
void one_line(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    const char c = (*in == '\n' || *in == '\r') ? ' ' : *in;
    if (c == ' ' && (out == text || out[-1] == ' ')) continue;
    *out++ = c;
  }
  while (out > text && out[-1] == ' ') --out;
  *out = '\0';
}

// Where the server listens, kept once it has answered, so that whether it is
// still there can be asked afresh from a signal handler: a new connection
// to it, made with system calls alone. Local displays (":N", "unix:N") have
// two addresses, Linux's abstract socket and the socket file; others one
// TCP address, looked up now.
constexpr int X_TCP_PORT_BASE = 6000;
constexpr int MAX_SERVER_ADDRESSES = 2;
constexpr char X_SOCKET_PATH[] = "/tmp/.X11-unix/X";
constexpr int64_t SERVER_ANSWER_WAIT_MS = 2000;
constexpr int OPEN_TRIES = 5;
constexpr int DECIMAL_BASE = 10;

struct server_address {
  sockaddr_storage address;
  socklen_t length;
};
server_address server_addresses[MAX_SERVER_ADDRESSES];
int server_address_count = 0;
bool server_answered = false;

void add_unix_address(const char* number, bool abstract) {
  server_address& entry = server_addresses[server_address_count];
  sockaddr_un* address = reinterpret_cast<sockaddr_un*>(&entry.address);
  *address = {};
  address->sun_family = AF_UNIX;
  char* path = address->sun_path + (abstract ? 1 : 0);
  const size_t room = sizeof address->sun_path - (abstract ? 1 : 0);
  const int length = std::snprintf(path, room, "%s%s", X_SOCKET_PATH, number);
  if (length <= 0 || static_cast<size_t>(length) >= room) return;
  entry.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length +
                                        (abstract ? 0 : 1));
  ++server_address_count;
}

void remember_server_address() {
  server_answered = true;
  const char* colon = std::strrchr(chosen_display, ':');
  if (colon == nullptr || colon[1] < '0' || colon[1] > '9') return;
  char number[16] = {};
  for (size_t i = 0; i + 1 < sizeof number && colon[1 + i] >= '0' && colon[1 + i] <= '9'; ++i) number[i] = colon[1 + i];
  const std::string host(chosen_display, static_cast<size_t>(colon - chosen_display));
  if (host.empty() || host == "unix") {
    add_unix_address(number, true);
    add_unix_address(number, false);
    return;
  }
  if (host.find('/') != std::string::npos || host.back() == ':') return;  // not TCP
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(X_TCP_PORT_BASE + std::strtol(number, nullptr, DECIMAL_BASE));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return;
  if (found->ai_addrlen <= sizeof(sockaddr_storage)) {
    std::memcpy(&server_addresses[0].address, found->ai_addr, found->ai_addrlen);
    server_addresses[0].length = found->ai_addrlen;
    server_address_count = 1;
  }
  freeaddrinfo(found);
}

// Waits until the socket is ready for events, up to the deadline.
bool socket_ready(int socket, short events, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - clock_ms();
    if (left <= 0) return false;
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready == 1;
  }
}

// A new connection to the address and the X connection set-up's first
// bytes: a server that takes the connection and answers (success or
// refusal alike) is there.
bool server_answers_at(const server_address& entry, int64_t deadline) {
  const int socket_fd = socket(entry.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket_fd < 0) return false;
  bool answered = false;
  int connected = connect(socket_fd, reinterpret_cast<const sockaddr*>(&entry.address), entry.length);
  if (connected != 0 && errno == EINPROGRESS && socket_ready(socket_fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t size = sizeof error;
    connected = getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
  }
  // Byte order 'l', protocol 11.0, no authorization.
  const unsigned char setup[] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (connected == 0 && send(socket_fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
      socket_ready(socket_fd, POLLIN, deadline)) {
    unsigned char reply = 0;
    answered = recv(socket_fd, &reply, 1, 0) == 1;
  }
  close(socket_fd);
  return answered;
}

// Standard error as it was before the probe below held it back; -1 outside it.
int probe_saved_error = -1;

// The server went away while the probe connected: the line goes to the
// real standard error, not to the held-back text.
int on_lost_connection_while_probing(Display*) {
  if (probe_saved_error >= 0) dup2(probe_saved_error, STDERR_FILENO);
  end_for_x_failure(LOST_SERVER_TEXT);
}

// Connects once with Xlib's own messages held back, so that a server that
// refuses or is not there is reported in one line of ours, with Xlib's
// reason, before any other connection repeats it. Runs before any thread.
void check_x_display_answers() {
  int held[2] = {-1, -1};
  const int saved_error = dup(STDERR_FILENO);
  const bool holding = saved_error >= 0 && pipe2(held, O_NONBLOCK | O_CLOEXEC) == 0;
  XIOErrorHandler lost_handler = nullptr;
  if (holding) {
    probe_saved_error = saved_error;
    lost_handler = XSetIOErrorHandler(on_lost_connection_while_probing);
    dup2(held[1], STDERR_FILENO);
  }
  Display* display = XOpenDisplay(chosen_display);
  char reason[REFUSAL_TEXT_LENGTH] = {};
  if (holding) {
    dup2(saved_error, STDERR_FILENO);
    XSetIOErrorHandler(lost_handler);
    probe_saved_error = -1;
    close(held[1]);
    const ssize_t got = read(held[0], reason, sizeof reason - 1);
    reason[got > 0 ? got : 0] = '\0';
    close(held[0]);
  }
  if (saved_error >= 0) close(saved_error);
  if (display != nullptr) {
    XCloseDisplay(display);  // the server answered just now
    remember_server_address();
    return;
  }
  one_line(reason);
  char text[MESSAGE_LENGTH];
  std::snprintf(text, sizeof text, "failed to open display '%s': %s", chosen_display,
                reason[0] != '\0' ? reason : NO_ANSWER_TEXT);
  end_for_x_failure(text);
}
}  // namespace

void prepare_x_display(int argc, char** argv) {
  choose_x_display(argc, argv);
  if (chosen_display[0] == '\0') {
    const char* variable = std::getenv(DISPLAY_VARIABLE);
    end_for_x_failure(NO_DISPLAY_TEXTS[display_option][variable != nullptr ? 1 : 0]);
  }
  // A write to a server that has gone must fail (and the lost-connection
  // path end the process with its line), not kill the process by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  install_x_error_handlers();
  check_x_display_answers();
}

_XDisplay* open_x_display() {
  const char* name = chosen_display[0] != '\0' ? chosen_display : nullptr;
  Display* display = XOpenDisplay(name);
  // A busy server can refuse a connection now and then; while it still
  // answers a fresh ask, the connection is tried again.
  for (int tries = 1; display == nullptr && server_answered && tries < OPEN_TRIES && !x_server_gone(); ++tries)
    display = XOpenDisplay(name);
  // The server answered at start-up: one that takes no new connection now
  // has gone (or is going), and ends the process as a lost server.
  if (display == nullptr && server_answered && getpid() == handler_process) end_for_lost_x_server();
  if (display == nullptr) return nullptr;
  const int slot = kept_count.fetch_add(1);
  if (slot < KEPT_CONNECTIONS) kept_connections[slot].store(display);
  return display;
}

bool x_connection_lost() {
  int count = kept_count.load();
  if (count > KEPT_CONNECTIONS) count = KEPT_CONNECTIONS;
  for (int i = 0; i < count; ++i) {
    Display* display = kept_connections[i].load();
    if (display == nullptr) continue;
    pollfd socket{ConnectionNumber(display), POLLRDHUP, 0};
    if (poll(&socket, 1, 0) == 1 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
  }
  return false;
}

bool x_server_gone() {
  if (x_connection_lost()) return true;
  if (!server_answered || server_address_count == 0) return false;
  const int64_t deadline = clock_ms() + SERVER_ANSWER_WAIT_MS;
  for (int i = 0; i < server_address_count; ++i)
    if (server_answers_at(server_addresses[i], deadline)) return false;
  return true;
}

void install_x_error_handlers() {
  handler_process = getpid();
  XSetIOErrorHandler(on_lost_connection);
  previous_error_handler = XSetErrorHandler(on_x_error);
}

void count_x_errors(_XDisplay* display) {
  counted_errors.store(0);
  counted_connection.store(display);
}

int x_errors_counted(_XDisplay* display) {
  XSync(display, False);
  return counted_errors.load();
}

void stop_counting_x_errors(_XDisplay* display) {
  XSync(display, False);
  counted_connection.store(nullptr);
}

void watch_x_window(unsigned long window, void (*on_destroyed)()) {
  window_destroyed_callback.store(on_destroyed);
  watched_window.store(window);
}

void x_window_destroyed() {
  if (window_gone.exchange(true)) return;
  void (*callback)() = window_destroyed_callback.load();
  if (callback != nullptr) callback();
}

bool x_server_reached() { return kept_count.load() > 0; }

void end_for_x_failure(const char* text) {
  process_end end;
  end.code = EXIT_CODE_X_FAILURE;
  end.line = text;
  end_process(end);
}

void end_for_lost_x_server() { end_for_x_failure(LOST_SERVER_TEXT); }
