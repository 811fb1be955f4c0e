// The X server the process picks, and its handlers for a lost server and for
// X errors, against a private Xvfb. The handlers are process-wide and end the
// process, so each runs in a death test's child.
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
#include <vector>

#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr char VARIABLE[] = "DISPLAY";
constexpr unsigned long NO_SUCH_WINDOW = 0x1fffff;  // the server's own range, never used this high
constexpr int EXIT_DROPPED = 0;
constexpr int EXIT_NOT_REPORTED_ONCE = 2;

struct name_case {
  const char* name;
  std::vector<const char*> arguments;  // after the program name
  const char* variable;                // DISPLAY before; null: unset
  const char* chosen;
};

const name_case NAME_CASES[] = {
    {"variable_alone", {}, ":5", ":5"},
    {"option_over_variable", {"-display", ":7"}, ":5", ":7"},
    {"option_without_variable", {"a", "-display", ":7", "b"}, nullptr, ":7"},
    {"last_option_wins", {"-display", ":7", "-display", ":8"}, ":5", ":8"},
    {"option_without_a_name_is_left_to_freeglut", {"-display"}, ":5", ":5"},
    {"empty_option_means_the_variable", {"-display", ""}, ":5", ":5"},
    {"nothing_at_all", {"-display", ""}, nullptr, ""},
};

void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class DisplayName : public ::testing::TestWithParam<name_case> {
  kept_display_variable keeps;
};

TEST_P(DisplayName, IsTheLastOptionElseTheVariableAndIsExported) {
  const name_case& c = GetParam();
  if (c.variable != nullptr)
    setenv(VARIABLE, c.variable, 1);
  else
    unsetenv(VARIABLE);
  std::vector<char*> argv = {const_cast<char*>("counting")};
  for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  choose_x_display(static_cast<int>(argv.size() - 1), argv.data());
  EXPECT_STREQ(x_display_name(), c.chosen);
  // Child processes and libraries that connect on their own see the same.
  const char* exported = std::getenv(VARIABLE);
  EXPECT_STREQ(exported != nullptr ? exported : "", c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayName, ::testing::ValuesIn(NAME_CASES),
                         [](const ::testing::TestParamInfo<name_case>& info) { return std::string(info.param.name); });

class XHandlers : public x_server_test<> {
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

TEST_F(XHandlers, ALostServerEndsWithOneLineAndCodeOne) {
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

TEST_F(XHandlers, ErrorsAboutTheDestroyedWindowAreDroppedAndReportItOnce) {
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

TEST_F(XHandlers, AnyOtherErrorEndsWithOneLineNamingIt) {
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
