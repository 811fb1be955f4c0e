// Preloaded into the program by the end-to-end tests (LD_PRELOAD): GLX
// offers no frame-buffer configuration, as a display without the visual the
// window asks for does, so the window system cannot give the display mode.
#include <GL/glx.h>

extern "C" GLXFBConfig* glXChooseFBConfig(Display*, int, const int*, int* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}
