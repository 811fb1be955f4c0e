// Process-level services: the one end of the process, the executable's path,
// threads.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"

namespace {
constexpr uint32_t OPEN_BOX_POLL_MS = 10;
constexpr size_t PROGRAM_LINE_LENGTH = 512;
constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Shared across threads (see runtime/core/shared_state.h): the id of the
// thread that took the end; 0 while nobody has. threads_held_for_end counts
// the threads parked because another took it.
std::atomic<pid_t> process_end_owner{0};
std::atomic<int32_t> threads_held_for_end{0};
// Set when the end was taken in a signal handler: its later steps on the same
// thread (a box that went with the server ends as a lost server) flush
// nothing either. Written and read by the thread that took the end.
std::atomic<bool> ending_in_signal_handler{false};

// Flushes the standard streams that nobody else holds. A thread stopped for
// good inside stdio (a fault there) keeps its stream's lock: waiting for it
// would never end, and its half-written buffer is not worth that.
void flush_standard_streams() {
  for (FILE* stream : {stdout, stderr}) {
    if (ftrylockfile(stream) != 0) continue;
    fflush_unlocked(stream);
    funlockfile(stream);
  }
}

[[noreturn]] void hold_for_process_end() {
  // A box this thread was asking for can no longer be answered to it; whoever
  // ends the process may need the box socket.
  abandon_box_socket_if_held();
  threads_held_for_end.fetch_add(1);
  for (;;) pause();
}

// A box another thread has open is answered before the end takes the box
// process away. Nothing else reads the connections meanwhile, so the wait
// also watches for the server to go, which no box outlives: false then.
bool wait_for_open_box(bool (*unless)()) {
  while (message_box_open()) {
    if (x_connection_lost()) return false;
    if (unless()) return true;
    sleep_ms(OPEN_BOX_POLL_MS);
  }
  return true;
}

void append_text(char* line, size_t room, size_t& used, const char* text) {
  for (; *text != '\0' && used + 1 < room; ++text) line[used++] = *text;
}
}  // namespace

bool take_process_end() {
  const pid_t self = gettid();
  pid_t owner = 0;
  return process_end_owner.compare_exchange_strong(owner, self) || owner == self;
}

bool process_end_taken_elsewhere() {
  const pid_t owner = process_end_owner.load();
  return owner != 0 && owner != gettid();
}

void hold_if_end_taken_elsewhere() {
  if (process_end_taken_elsewhere()) hold_for_process_end();
}

int32_t threads_held_for_process_end() { return threads_held_for_end.load(); }

void end_process(const process_end& end) {
  if (!take_process_end()) hold_for_process_end();
  if (end.in_signal_handler) ending_in_signal_handler = true;
  const bool server_kept = end.wait_for_open_box_unless == nullptr || wait_for_open_box(end.wait_for_open_box_unless);
  const char* line = server_kept ? end.line : LOST_X_SERVER_TEXT;
  if (end.box_caption != nullptr && server_kept) {
    if (end.box_as_line) {
      write_message_box_line(end.box_text, end.box_caption);
    } else {
      message_box(end.box_text, end.box_caption, end.box_style);
    }
  }
  if (line != nullptr) write_program_line(line);
  // exit() would run the exit handlers and static destructors of the GL,
  // window and dialog libraries while the window thread may still be inside
  // them; flush our own output and leave at once instead.
  if (!ending_in_signal_handler.load()) flush_standard_streams();
  end_message_box_process();
  _exit(server_kept ? end.code : EXIT_CODE_X_FAILURE);
}

void end_process(int code) {
  process_end end;
  end.code = code;
  end_process(end);
}

void write_program_line(const char* text) {
  char line[PROGRAM_LINE_LENGTH];
  size_t used = 0;
  append_text(line, sizeof line, used, program_invocation_short_name);
  append_text(line, sizeof line, used, ": ");
  append_text(line, sizeof line, used, text);
  line[used++] = '\n';
  write_standard_error(line, used);
}

void install_termination_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal : TERMINATION_SIGNALS) sigaction(signal, &action, nullptr);
}

bool termination_signal_pending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : TERMINATION_SIGNALS)
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

void write_standard_error(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDERR_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to report it either
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

bool executable_path(char* buffer, size_t size) {
  if (size == 0) return false;
  const ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
  if (length <= 0) return false;
  buffer[length] = '\0';
  return true;
}

bool change_directory(const char* path) { return chdir(path) == 0; }

namespace {
void* thread_trampoline(void* entry) {
  reinterpret_cast<void (*)()>(entry)();
  return nullptr;
}
}  // namespace

bool start_thread(void (*entry)()) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, thread_trampoline, reinterpret_cast<void*>(entry)) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

void name_current_thread(const char* name) { pthread_setname_np(pthread_self(), name); }
