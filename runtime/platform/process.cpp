// Process-level services: the one end of the process, the executable's path,
// threads.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"

namespace {
// Shared across threads (see runtime/core/shared_state.h): the id of the
// thread that took the end; 0 while nobody has. threads_held_for_end counts
// the threads parked because another took it.
std::atomic<pid_t> process_end_owner{0};
std::atomic<int32_t> threads_held_for_end{0};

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

int32_t threads_held_for_process_end() { return threads_held_for_end.load(); }

void hold_for_process_end() {
  // A box this thread was asking for can no longer be answered to it; whoever
  // ends the process may need the box socket.
  abandon_box_socket_if_held();
  threads_held_for_end.fetch_add(1);
  for (;;) pause();
}

void end_process(int code) {
  if (!take_process_end()) hold_for_process_end();
  // exit() would run the exit handlers and static destructors of the GL,
  // window and dialog libraries while the window thread may still be inside
  // them; flush our own output and leave at once instead.
  flush_standard_streams();
  end_message_box_process();
  _exit(code);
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
