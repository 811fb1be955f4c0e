// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the first
// choice of a GLX configuration (while the window is being made, under the
// start-up's fault guard) meets what GLX_FAULT names:
//   sent         a SIGSEGV sent to the process by kill (no fault)
//   real         a real fault (a write through a null pointer), the X
//                server still there
//   server_gone  the X server (process GLX_FAULT_SERVER) killed, then a
//                real fault at once, before any connection may have seen
//                the hang-up
// Anything else, and every later call, goes to the real GLX.
#include <GL/glx.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> met{false};
std::atomic<int*> nowhere{nullptr};

__attribute__((no_sanitize("undefined", "address"))) void fault_now() { *nowhere.load() = 1; }
}  // namespace

extern "C" GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes, int* count) {
  const char* what = std::getenv("GLX_FAULT");
  if (what != nullptr && !met.exchange(true)) {
    if (std::strcmp(what, "sent") == 0) kill(getpid(), SIGSEGV);
    if (std::strcmp(what, "real") == 0) fault_now();
    if (std::strcmp(what, "server_gone") == 0) {
      const char* server = std::getenv("GLX_FAULT_SERVER");
      if (server != nullptr) kill(static_cast<pid_t>(std::atoi(server)), SIGKILL);
      fault_now();
    }
  }
  using choose = GLXFBConfig* (*)(Display*, int, const int*, int*);
  const auto real = reinterpret_cast<choose>(dlsym(RTLD_NEXT, "glXChooseFBConfig"));
  return real != nullptr ? real(display, screen, attributes, count) : nullptr;
}
