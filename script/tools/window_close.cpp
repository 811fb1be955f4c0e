// Sends a window the close message that a window manager sends for its close
// button: window_close WINDOW_ID
#include <cstdio>
#include <cstdlib>

#include "tests/support/x_session.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_close WINDOW_ID\n");
    return 2;
  }
  x_session session;
  session.display = XOpenDisplay(nullptr);
  if (session.display == nullptr) {
    std::fprintf(stderr, "window_close: cannot open the display\n");
    return 1;
  }
  send_delete_window(session, static_cast<Window>(std::strtoul(argv[1], nullptr, 0)));
  return 0;  // the session closes its connection as it goes
}
