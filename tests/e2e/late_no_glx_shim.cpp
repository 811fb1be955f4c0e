// Preloaded into the program by the end-to-end tests (LD_PRELOAD): the
// display has no GLX, and the program learns it only once the file named
// by LATE_NO_GLX_RELEASE exists, so a test can have something happen
// first (a box come up) while the window is being made. Once it has seen
// the file it makes the same name with ".seen" added, just before it says
// "no GLX", so that a test can wait for the window to learn it.
#include <GL/glx.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
constexpr useconds_t RELEASE_POLL_US = 10000;
constexpr char SEEN_SUFFIX[] = ".seen";
}  // namespace

extern "C" Bool glXQueryExtension(Display*, int*, int*) {
  const char* release = std::getenv("LATE_NO_GLX_RELEASE");
  if (release == nullptr) return False;
  while (access(release, F_OK) != 0) usleep(RELEASE_POLL_US);
  const int seen = open((std::string(release) + SEEN_SUFFIX).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (seen >= 0) close(seen);
  return False;
}
