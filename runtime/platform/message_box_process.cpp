// The box process. SDL shows an X11 message box from a child it forks; a
// child forked while another thread of a many-threaded process holds an Xlib
// lock (the window thread opening its display, say) blocks on that lock for
// ever. Forked at start-up, before any thread, this process has one thread,
// so SDL's own fork in it is safe. One box is shown at a time.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"

namespace {
constexpr uint32_t LONGEST_BOX_TEXT = 1u << 20;

struct box_request {
  uint32_t style;
  uint32_t caption_length;
  uint32_t text_length;
};

// Shared across threads (see runtime/core/shared_state.h): the socket is used
// only under box_socket_lock, which is held while a box is open, so boxes
// asked for by two threads are shown one after the other.
int box_socket = -1;  // this process's end; -1 when there is no box process
std::atomic<pid_t> box_process{0};
// Set once start-up asked for a box process: from then on this process has
// many threads and never shows a box itself.
std::atomic<bool> boxes_by_process{false};
std::mutex box_socket_lock;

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

// A box's own child (SDL forks one per box) ends with the box process.
void end_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

[[noreturn]] void serve_boxes(int socket) {
  pthread_atfork(nullptr, nullptr, end_with_parent);
  for (;;) {
    box_request request{};
    if (!receive_all(socket, &request, sizeof request)) _exit(0);
    if (request.caption_length > LONGEST_BOX_TEXT || request.text_length > LONGEST_BOX_TEXT) _exit(0);
    std::string caption(request.caption_length, '\0');
    std::string text(request.text_length, '\0');
    if (!receive_all(socket, caption.data(), caption.size()) || !receive_all(socket, text.data(), text.size())) {
      _exit(0);
    }
    const int32_t answer = show_sdl_message_box(text.c_str(), caption.c_str(), request.style);
    if (!send_all(socket, &answer, sizeof answer)) _exit(0);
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
    // Ends with the process that asks for boxes, also when that one is
    // killed; a terminal's Ctrl+C is that process's to handle.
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

void end_message_box_process() {
  const pid_t child = box_process.exchange(0);
  if (child <= 0) return;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Nothing here allocates: a critical error may be raised on one thread while
// another, stopped by a signal, holds the allocator's lock. The texts go
// straight from the caller's buffers, cut at the longest a box takes.
bool ask_message_box_process(const char* text, const char* caption, uint32_t style, int* answer) {
  std::lock_guard<std::mutex> one_box_at_a_time(box_socket_lock);
  if (!boxes_by_process.load()) return false;
  *answer = 0;
  if (box_socket == -1) return true;
  if (caption == nullptr) caption = "";
  if (text == nullptr) text = "";
  const size_t caption_length = strnlen(caption, LONGEST_BOX_TEXT);
  const size_t text_length = strnlen(text, LONGEST_BOX_TEXT);
  const box_request request{style, static_cast<uint32_t>(caption_length), static_cast<uint32_t>(text_length)};
  int32_t pressed = 0;
  const bool asked = send_all(box_socket, &request, sizeof request) && send_all(box_socket, caption, caption_length) &&
                     send_all(box_socket, text, text_length) && receive_all(box_socket, &pressed, sizeof pressed);
  if (!asked) {
    // The box process is gone: reap it; later boxes find no box process.
    close(box_socket);
    box_socket = -1;
    end_message_box_process();
    return true;
  }
  *answer = pressed;
  return true;
}

bool message_box_open() {
  if (!box_socket_lock.try_lock()) return true;
  box_socket_lock.unlock();
  return false;
}

pid_t message_box_process_id() { return box_process.load(); }
