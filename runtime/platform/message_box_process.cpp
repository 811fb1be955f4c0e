// The box process: a child forked at start-up, while the process has one
// thread, which shows each box asked of it over a socket (its own X
// connection, one box at a time) and answers with the button. A critical
// error may ask for a box from a signal handler, on a thread stopped while it
// held any lock: the asking side only writes and reads the socket; this
// process lays out and draws the box.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_message_box.h"

namespace {
constexpr uint32_t LONGEST_BOX_TEXT = 1u << 20;
constexpr uint32_t BOX_SOCKET_POLL_MS = 10;
// The box process's answer when its box failed and it could not reach the X
// server either.
constexpr int32_t ANSWER_DISPLAY_UNREACHABLE = -1;
// box_socket_owner of a socket whose holder was stopped for good inside an
// exchange: what is on the socket is unknown, nobody may use it again.
constexpr pid_t BOX_SOCKET_ABANDONED = -1;

struct box_request {
  uint32_t style;
  uint32_t caption_length;
  uint32_t text_length;
};

struct box_reply {
  int32_t answer;  // the button, 0, or ANSWER_DISPLAY_UNREACHABLE
  uint32_t server_time;
};

// Shared across threads (see runtime/core/shared_state.h): the socket is used
// only by the thread whose id is in box_socket_owner (the box socket lock),
// which is held while a box is open, so boxes asked for by two threads are
// shown one after the other. The lock is an atomic word, not a mutex: a
// thread stopped by a processor fault shows its critical box from the signal
// handler, and may already hold it.
int box_socket = -1;  // this process's end; -1 when there is no box process
std::atomic<pid_t> box_process{0};
std::atomic<pid_t> box_socket_owner{0};
// Set once start-up asked for a box process: from then on this process has
// many threads and never shows a box itself.
std::atomic<bool> boxes_by_process{false};
// The box process went away because the X server it showed boxes on did.
std::atomic<bool> box_display_lost{false};

bool send_all(int socket, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(socket, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool receive_all(int socket, void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = recv(socket, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The box process's own connection to the server its boxes go to, opened
// before the first box (box process only: it has one thread) and kept; the
// boxes are shown on it. After every box, answered or not, a round trip
// tells whether the server is still there: on a lost connection it runs the
// lost-connection handler below, which ends this process with the
// lost-connection code. A box asked for while no connection can be had is
// answered ANSWER_DISPLAY_UNREACHABLE.
Display* box_display = nullptr;

// The box's requests may name a window that is already gone (the focus
// before the box): no error ends the box process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
int leave_on_lost_server(Display*) { _exit(EXIT_CODE_X_FAILURE); }

box_reply show_box(const std::string& text, const std::string& caption, uint32_t style) {
  if (box_display == nullptr) box_display = XOpenDisplay(nullptr);
  if (box_display == nullptr) return {ANSWER_DISPLAY_UNREACHABLE, 0};
  const x_box_answer shown = show_x_message_box(box_display, text.c_str(), caption.c_str(), style);
  XSync(box_display, False);  // does not return when the server is gone
  return {shown.button, shown.server_time};
}

// Ends with the process that asks for boxes, also when that one is killed.
void end_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

[[noreturn]] void serve_boxes(int socket) {
  XSetErrorHandler(ignore_x_error);
  XSetIOErrorHandler(leave_on_lost_server);
  for (;;) {
    box_request request{};
    if (!receive_all(socket, &request, sizeof request)) _exit(0);
    if (request.caption_length > LONGEST_BOX_TEXT || request.text_length > LONGEST_BOX_TEXT) _exit(0);
    std::string caption(request.caption_length, '\0');
    std::string text(request.text_length, '\0');
    if (!receive_all(socket, caption.data(), caption.size()) || !receive_all(socket, text.data(), text.size())) {
      _exit(0);
    }
    const box_reply reply = show_box(text, caption, request.style);
    if (!send_all(socket, &reply, sizeof reply)) _exit(0);
  }
}
}  // namespace

void start_message_box_process() {
  boxes_by_process = true;
  if (box_socket != -1) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  if (child == 0) {
    // A terminal's Ctrl+C is the asking process's to handle.
    end_with_parent();
    if (getppid() != parent) _exit(0);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    close(ends[0]);
    serve_boxes(ends[1]);
  }
  close(ends[1]);
  box_socket = ends[0];
  box_process = child;
}

namespace {
// Reaps the box process once it has closed its end of the socket (it is
// gone, or going), and notes whether it went because its X server did: it
// ends with the lost-connection code then. The id stays in box_process until
// it is reaped, so that a thread ending the process meanwhile still waits for
// it (its own waitpid returns once either thread has reaped it).
void reap_vanished_box_process() {
  pid_t child = box_process.load();
  if (child <= 0) return;
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == EXIT_CODE_X_FAILURE) box_display_lost = true;
  box_process.compare_exchange_strong(child, 0);
}

}  // namespace

void end_message_box_process() {
  const pid_t child = box_process.exchange(0);
  if (child <= 0) return;
  // The box process starts no process of its own: once it is reaped,
  // nothing of it is left.
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

box_socket_hold take_box_socket() {
  const pid_t self = gettid();
  for (;;) {
    pid_t owner = 0;
    if (box_socket_owner.compare_exchange_strong(owner, self)) return box_socket_hold::taken;
    if (owner == self) return box_socket_hold::already_held;
    if (owner == BOX_SOCKET_ABANDONED) return box_socket_hold::abandoned;
    sleep_ms(BOX_SOCKET_POLL_MS);  // another thread's box is open
  }
}

void give_box_socket() {
  pid_t self = gettid();
  box_socket_owner.compare_exchange_strong(self, 0);
}

void abandon_box_socket_if_held() {
  pid_t self = gettid();
  box_socket_owner.compare_exchange_strong(self, BOX_SOCKET_ABANDONED);
}

// Nothing here allocates or takes a mutex: a critical error may be raised
// from a signal handler, on a thread stopped while it held the allocator's
// lock or any other. The texts go straight from the caller's buffers, cut at
// the longest a box takes.
bool ask_message_box_process(const char* text, const char* caption, uint32_t style, int* answer,
                             uint32_t* answer_time) {
  if (!boxes_by_process.load()) return false;
  *answer = 0;
  *answer_time = 0;
  // Held by this thread already: it was stopped inside an exchange, so what
  // is on the socket is unknown. Abandoned: likewise for another thread.
  // Either way no box can be asked for.
  if (take_box_socket() != box_socket_hold::taken) return true;
  int32_t pressed = 0;
  box_reply reply{0, 0};
  if (box_socket != -1) {
    if (caption == nullptr) caption = "";
    if (text == nullptr) text = "";
    const size_t caption_length = strnlen(caption, LONGEST_BOX_TEXT);
    const size_t text_length = strnlen(text, LONGEST_BOX_TEXT);
    const box_request request{style, static_cast<uint32_t>(caption_length), static_cast<uint32_t>(text_length)};
    const bool asked = send_all(box_socket, &request, sizeof request) &&
                       send_all(box_socket, caption, caption_length) && send_all(box_socket, text, text_length) &&
                       receive_all(box_socket, &reply, sizeof reply);
    pressed = reply.answer;
    if (!asked) {
      // The box process is gone: reap it; later boxes find no box process.
      close(box_socket);
      box_socket = -1;
      pressed = 0;
      reap_vanished_box_process();
    } else if (pressed == ANSWER_DISPLAY_UNREACHABLE) {
      // The server that this process reached is gone; one that was never
      // reached (start-up has not connected yet) just shows no box.
      pressed = 0;
      if (x_server_reached()) box_display_lost = true;
    }
  }
  const bool lost = box_display_lost.load();
  give_box_socket();
  // The box went with the X server: the program ends as for any lost server,
  // and runs nothing more after an unanswered box.
  if (lost) end_for_lost_x_server();
  // Another thread is ending the process (it took the box away): an
  // unanswered box adds nothing to what that end says.
  if (pressed == 0) hold_if_end_taken_elsewhere();
  *answer = pressed;
  if (pressed != 0) *answer_time = reply.server_time;
  return true;
}

bool message_box_open() {
  // A thread holds the box socket from its request to the answer.
  return box_socket_owner.load() > 0;
}

pid_t message_box_process_id() { return box_process.load(); }
