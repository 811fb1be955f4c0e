// Preloaded into the program by the end-to-end tests (LD_PRELOAD): counts
// the window's buffer swaps, and the image puts of the software path, in the
// file named by SWAP_COUNT_FILE, a 64-bit counter the test maps too
// (tests/support/swap_counter.h).
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

void count_one() {
  std::atomic<uint64_t>* counter = mapped_counter();
  if (counter != nullptr) counter->fetch_add(1);
}

enum class put_kind { plain, shared };

// Puts are counted only where the test asks (SWAP_COUNT_PUTS set): on the GL
// path a software renderer shows its swaps with puts of its own.
// SWAP_COUNT_PUTS=plain counts only XPutImage, =shared only XShmPutImage,
// any other value both.
void count_put(put_kind kind) {
  static const char* const wanted = std::getenv("SWAP_COUNT_PUTS");
  if (wanted == nullptr) return;
  const bool only_plain = std::strcmp(wanted, "plain") == 0;
  const bool only_shared = std::strcmp(wanted, "shared") == 0;
  if ((only_plain && kind != put_kind::plain) || (only_shared && kind != put_kind::shared)) return;
  count_one();
}
}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static const swap_function real = reinterpret_cast<swap_function>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  if (real != nullptr) real(display, drawable);
  count_one();
}

// The software path shows a picture with one put of the whole frame.
extern "C" int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int source_x, int source_y,
                         int x, int y, unsigned width, unsigned height) {
  using put_function = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  static const put_function real = reinterpret_cast<put_function>(dlsym(RTLD_NEXT, "XPutImage"));
  const int result = real != nullptr ? real(display, drawable, gc, image, source_x, source_y, x, y, width, height) : 0;
  count_put(put_kind::plain);
  return result;
}

extern "C" Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int source_x, int source_y,
                             int x, int y, unsigned width, unsigned height, Bool send_event) {
  using put_function = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
  static const put_function real = reinterpret_cast<put_function>(dlsym(RTLD_NEXT, "XShmPutImage"));
  const Bool result =
      real != nullptr ? real(display, drawable, gc, image, source_x, source_y, x, y, width, height, send_event) : False;
  count_put(put_kind::shared);
  return result;
}
