// Process-level services: ending, the executable's path, threads.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"

void end_process(int code) {
  // exit() would run the exit handlers and static destructors of the GL,
  // window and dialog libraries while the window thread may still be inside
  // them; flush our own output and leave at once instead.
  std::fflush(nullptr);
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
