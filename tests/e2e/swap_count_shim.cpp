// Preloaded into the program by the end-to-end tests (LD_PRELOAD): counts
// the window's buffer swaps in the file named by SWAP_COUNT_FILE, a 64-bit
// counter the test maps too (tests/support/swap_counter.h).
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {
using swap_function = void (*)(Display*, GLXDrawable);

std::atomic<uint64_t>* mapped_counter() {
  static std::atomic<uint64_t>* counter = [] {
    const char* path = std::getenv("SWAP_COUNT_FILE");
    if (path == nullptr) return static_cast<std::atomic<uint64_t>*>(nullptr);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return static_cast<std::atomic<uint64_t>*>(nullptr);
    void* at = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(at);
  }();
  return counter;
}
}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static const swap_function real = reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  if (real != nullptr) real(display, drawable);
  std::atomic<uint64_t>* counter = mapped_counter();
  if (counter != nullptr) counter->fetch_add(1);
}
