// The process's handlers for a lost X server and for X errors, against a
// private Xvfb. The handlers are process-wide and end the process, so each
// runs in a death test's child.
#include "runtime/platform/x_connection.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "tests/support/program_on_x.h"
#include "tests/support/x_session.h"

namespace {

constexpr unsigned long NO_SUCH_WINDOW = 0x1fffff;  // the server's own range, never used this high
constexpr int EXIT_DROPPED = 0;
constexpr int EXIT_NOT_REPORTED_ONCE = 2;

class XHandlersTest : public x_server_test<> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    needs_xdotool = false;
    as_display = true;
    start_server();
    if (!started()) return;
    choose_x_display(0, nullptr);
  }
};

std::atomic<int> destroyed_reports{0};
void count_destroyed() { destroyed_reports.fetch_add(1); }

TEST_F(XHandlersTest, ALostServerEndsWithOneLineAndCodeOne) {
  EXPECT_EXIT(
      {
        install_x_error_handlers();
        Display* display = open_x_display();
        if (display == nullptr) _exit(EXIT_NOT_REPORTED_ONCE);
        kill(session.server, SIGKILL);
        waitpid(session.server, nullptr, 0);
        XSync(display, False);
        _exit(EXIT_DROPPED);  // not reached: the handler ends the process
      },
      ::testing::ExitedWithCode(1), "^[^\n]*: lost the connection to the X server\n$");
}

TEST_F(XHandlersTest, ErrorsAboutTheDestroyedWindowAreDroppedAndReportItOnce) {
  EXPECT_EXIT(
      {
        install_x_error_handlers();
        Display* display = open_x_display();
        Display* other_client = open_x_display();
        if (display == nullptr || other_client == nullptr) _exit(EXIT_NOT_REPORTED_ONCE);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
        XSync(display, False);
        watch_x_window(window, count_destroyed);
        XDestroyWindow(other_client, window);
        XSync(other_client, False);
        XMapWindow(display, window);  // BadWindow
        XClearWindow(display, window);  // BadWindow again
        XSync(display, False);
        _exit(destroyed_reports.load() == 1 ? EXIT_DROPPED : EXIT_NOT_REPORTED_ONCE);
      },
      ::testing::ExitedWithCode(EXIT_DROPPED), "^$");
}

TEST_F(XHandlersTest, AnyOtherErrorEndsWithOneLineNamingIt) {
  EXPECT_EXIT(
      {
        install_x_error_handlers();
        Display* display = open_x_display();
        if (display == nullptr) _exit(EXIT_NOT_REPORTED_ONCE);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
        watch_x_window(window, count_destroyed);
        XMapWindow(display, NO_SUCH_WINDOW);
        XSync(display, False);
        _exit(EXIT_DROPPED);  // not reached
      },
      ::testing::ExitedWithCode(1), "^[^\n]*: X error: BadWindow[^\n]*resource 0x1fffff\\)\n$");
}

}  // namespace
