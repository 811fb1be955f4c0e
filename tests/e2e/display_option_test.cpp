// Which X server the program uses. With "-display NAME" every connection
// goes to that server, also when DISPLAY is unset or names another one: the
// window, the Pause/Break keys (Ctrl+Break ends the program) and the error
// boxes of the box process. Without any display the program says so in one
// line of its own and ends with code 1, leaving nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_end.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
constexpr char ENV_PATH[] = "/usr/bin/env";
constexpr char DISPLAY_OPTION[] = "-display";
// A display without a server: no socket of that number exists.
constexpr char UNREACHABLE_DISPLAY[] = ":4097";
constexpr char UNREACHABLE_SOCKET[] = "/tmp/.X11-unix/X4097";
const std::vector<std::string> ERROR_PROGRAM_PROMPT = {"before the error", "? "};

// The program run through env with DISPLAY set to display_variable, or unset
// when that is null, and the arguments after it.
std::vector<std::string> under_display(const char* display_variable, const char* program,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  if (display_variable == nullptr) {
    words = {"-u", "DISPLAY"};
  } else {
    words = {std::string("DISPLAY=") + display_variable};
  }
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// A program run through env under a chosen DISPLAY, its standard error read.
template <typename Base>
class ProgramUnderDisplay : public program_on_x<Base> {
 protected:
  // Starts path with the arguments under display_variable on the session's
  // terms (process group, dies with the test); waits for a window if asked.
  void start(const char* display_variable, const char* path, const std::vector<std::string>& arguments,
             bool with_window) {
    this->executable = ENV_PATH;
    this->program_arguments = under_display(display_variable, path, arguments);
    this->read_errors = true;
    this->has_window = with_window;
    this->start_program();
  }
};

struct option_case {
  const char* name;
  bool display_elsewhere;  // DISPLAY names a second server; else it is unset
  bool error_box;          // the error program shows a box, answered No; else Ctrl+Break
};

void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

const option_case OPTION_CASES[] = {
    {"ctrl_break_without_DISPLAY", false, false},
    {"ctrl_break_with_DISPLAY_elsewhere", true, false},
    {"error_box_with_DISPLAY_elsewhere", true, true},
};

class DisplayOptionTest : public ProgramUnderDisplay<::testing::TestWithParam<option_case>> {
 protected:
  // The program is started by the test, on the server given with -display.
  void SetUp() override {
    start_server();
    if (!started()) return;
    if (GetParam().display_elsewhere) {
      ASSERT_TRUE(start_x_session(elsewhere));
    }
  }

  x_session& named = session;  // the server given with -display
  x_session elsewhere;         // the one DISPLAY names, if any
};

TEST_P(DisplayOptionTest, EverythingGoesToTheNamedServer) {
  const option_case& c = GetParam();
  const char* display_variable = c.display_elsewhere ? elsewhere.display_name.c_str() : nullptr;
  const std::vector<std::string> arguments =
      c.error_box ? std::vector<std::string>{"6", DISPLAY_OPTION, named.display_name}
                  : std::vector<std::string>{DISPLAY_OPTION, named.display_name};
  start(display_variable, c.error_box ? ERROR_PROGRAM_EXECUTABLE : COUNTING_EXECUTABLE, arguments, true);
  ASSERT_NE(window, 0u) << "no window on the server given with -display";
  if (c.display_elsewhere) {
    EXPECT_EQ(find_window(elsewhere, "Untitled", 0), 0u) << "a window on DISPLAY's server";
  }
  if (c.error_box) {
    std::string difference;
    ASSERT_TRUE(window_shows(named, window, ERROR_PROGRAM_PROMPT, 3, 2, PICTURE_WAIT_MS, &difference)) << difference;
    ASSERT_TRUE(type_keys(named, window, "key Return"));  // on to the error
    const Window box = find_window_in_tree(named, "Unhandled Error #6", BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no error box on the server given with -display";
    ASSERT_TRUE(type_keys(named, box, "key Escape"));  // No ends the program
  } else {
    std::string difference;
    ASSERT_TRUE(window_shows(named, window, {"how many to loop", "? "}, 3, 2, PICTURE_WAIT_MS, &difference))
        << difference;
    ASSERT_TRUE(type_keys(named, window, "key ctrl+Pause"));
  }
  expect_end(program, error_output, END_WAIT_MS, 0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, DisplayOptionTest, ::testing::ValuesIn(OPTION_CASES),
                         [](const ::testing::TestParamInfo<option_case>& info) { return std::string(info.param.name); });

struct no_display_case {
  const char* name;
  std::vector<std::string> arguments;
  const char* error_line;
};

void PrintTo(const no_display_case& c, std::ostream* os) { *os << c.name; }

const no_display_case NO_DISPLAY_CASES[] = {
    {"no_DISPLAY_no_option", {}, "no display to show the window on: DISPLAY is not set and no -display NAME was given"},
    {"option_without_a_name", {DISPLAY_OPTION}, "no display to show the window on: the NAME after -display is missing"},
    {"empty_option", {DISPLAY_OPTION, ""}, "no display to show the window on: the NAME after -display is empty"},
    {"unreachable_server", {DISPLAY_OPTION, UNREACHABLE_DISPLAY}, "failed to open display ':4097'"},
};

// No server: DISPLAY is unset below.
class NoDisplayTest : public ProgramUnderDisplay<::testing::TestWithParam<no_display_case>> {
 protected:
  void SetUp() override {}
};

TEST_P(NoDisplayTest, SaysSoInOneLineAndEndsWithCodeOne) {
  struct stat socket_state {};
  ASSERT_NE(stat(UNREACHABLE_SOCKET, &socket_state), 0) << "a server runs on " << UNREACHABLE_DISPLAY;
  start(nullptr, COUNTING_EXECUTABLE, GetParam().arguments, false);
  expect_end(program, error_output, END_WAIT_MS, 1, GetParam().error_line);
}

INSTANTIATE_TEST_SUITE_P(Ways, NoDisplayTest, ::testing::ValuesIn(NO_DISPLAY_CASES),
                         [](const ::testing::TestParamInfo<no_display_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
