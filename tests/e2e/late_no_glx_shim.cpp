// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the
// display has no GLX, and the program learns it only once the file named
// by LATE_NO_GLX_RELEASE exists, so a test can have something happen
// first (a box come up) while the window is being made.
#include <GL/glx.h>
#include <unistd.h>

#include <cstdlib>

namespace {
constexpr useconds_t RELEASE_POLL_US = 10000;
}

extern "C" Bool glXQueryExtension(Display*, int*, int*) {
  const char* release = std::getenv("LATE_NO_GLX_RELEASE");
  while (release != nullptr && access(release, F_OK) != 0) usleep(RELEASE_POLL_US);
  return False;
}
