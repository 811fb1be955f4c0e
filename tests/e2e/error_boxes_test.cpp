// The real error boxes of a running program, answered with the keyboard:
// after Yes the program goes on with its next statement; every other answer,
// and any answer after the close button, ends the process with code 0 and
// leaves nothing running. The program is tests/e2e/error_program.cpp: it
// prints a line and waits in INPUT; after Enter it raises the error given on
// its command line, then prints a second line and waits in INPUT again.
// Where no box can be shown (an X server without core fonts), the box is one
// line on the program's standard error and counts as unanswered.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/error_program_lines.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int WINDOW_GONE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int POLL_MS = 20;

const std::vector<std::string> FIRST_PROMPT = {"before the error", "? "};
const std::vector<std::string> AFTER_YES = {"before the error", "? ", "after the error", "? "};

constexpr char RETURN_KEY[] = "Return";  // Yes or OK
constexpr char ESCAPE_KEY[] = "Escape";  // No

struct box_case {
  const char* name;
  const char* error_number;  // the program's argument
  const char* title;
  bool close_first;  // the window's close button is pressed while the box is up
  const char* key;
  bool goes_on;  // the program runs on past the error
  const char* lines_run;  // the statements the program started, in order
  bool at_start = false;  // the error comes at once, while the other threads still start
};

// After Yes with the close button pressed, the program stops at once: line 30
// never starts.
const box_case CASES[] = {
    {"ordinary_yes_goes_on", "6", "Unhandled Error #6", false, RETURN_KEY, true, "10 15 20 30 40 50"},
    {"ordinary_no_ends", "6", "Unhandled Error #6", false, ESCAPE_KEY, false, "10 15 20"},
    {"close_then_yes_ends", "6", "Unhandled Error #6", true, RETURN_KEY, false, "10 15 20"},
    {"close_then_no_ends", "6", "Unhandled Error #6", true, ESCAPE_KEY, false, "10 15 20"},
    {"critical_ok_ends", "508", "Critical Error #8", false, RETURN_KEY, false, "10 15 20"},
    {"close_then_critical_ok_ends", "508", "Critical Error #8", true, RETURN_KEY, false, "10 15 20"},
    {"memory_block_ok_ends", "305", "Critical Error #305", false, RETURN_KEY, false, "10 15 20"},
    // Shown while the window thread opens its display: the box must still come up.
    {"during_start_up_no_ends", "6", "Unhandled Error #6", false, ESCAPE_KEY, false, "10 20", true},
};

void PrintTo(const box_case& c, std::ostream* os) { *os << c.name; }

// The box on standard error: an ordinary error goes on as after Yes, a
// critical one ends the process.
struct no_box_case {
  const char* name;
  const char* error_number;
  const char* error_line;  // all the program writes on standard error
  bool goes_on;
  const char* lines_run;
};

const no_box_case NO_BOX_CASES[] = {
    {"ordinary_goes_on", "6", "Unhandled Error #6: Line: 20 (in main module) Overflow Continue?\n", true,
     "10 15 20 30 40 50"},
    {"critical_ends", "508", "Critical Error #8: Out of memory\n", false, "10 15 20"},
};

void PrintTo(const no_box_case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> NO_CORE_FONTS = {"-fp", "built-ins"};

// The error program on a private X server, its standard output and error
// read through pipes.
template <typename Case>
class ErrorProgram : public program_on_x<::testing::TestWithParam<Case>> {
 protected:
  using program_on_x<::testing::TestWithParam<Case>>::session;
  using program_on_x<::testing::TestWithParam<Case>>::program;
  using program_on_x<::testing::TestWithParam<Case>>::window;

  // Starts the program; unless at_start, waits for its first prompt and
  // answers it, so that the error comes next.
  void start(const char* error_number, bool at_start, const std::vector<std::string>& server_arguments) {
    this->needs_xwininfo = true;
    this->needs_xdotool = false;
    this->server_arguments = server_arguments;
    this->executable = ERROR_PROGRAM_EXECUTABLE;
    this->program_arguments = {error_number};
    if (at_start) this->program_arguments.push_back("at-start");
    this->read_output = true;
    this->read_errors = true;
    program_on_x<::testing::TestWithParam<Case>>::SetUp();
    if (!this->started() || at_start) return;
    ASSERT_TRUE(window_shows(session, window, FIRST_PROMPT, 3, 2, PICTURE_WAIT_MS, &difference))
        << "the first line and prompt are not shown: " << difference;
    // Enter lets the program on to the statement that raises the error.
    ASSERT_TRUE(type_keys(session, window, std::string("key ") + RETURN_KEY));
  }

  // False, and the process reaped, when it has ended.
  bool still_running() {
    if (wait_for_exit(program, 0) == -1) return true;
    program = -1;
    return false;
  }

  bool window_gone(Window w, int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    while (window_exists(session, w)) {
      if (clock_ms() >= deadline) return false;
      sleep_ms(POLL_MS);
    }
    return true;
  }

  // Waits for the end and checks that the process ended with code 0 and took
  // every process of its group with it.
  void expect_clean_end() {
    const int status = wait_for_exit(program, END_WAIT_MS);
    ASSERT_NE(status, -1) << "still running";
    const pid_t ended = program;
    program = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(process_group_gone(ended)) << "a process of the program is still there";
  }

  std::string difference;
};

class ErrorBoxesTest : public ErrorProgram<box_case> {
 protected:
  void SetUp() override { start(GetParam().error_number, GetParam().at_start, {}); }
};

TEST_P(ErrorBoxesTest, AnswerTakesEffectAndTheEndLeavesNothingRunning) {
  const box_case& c = GetParam();
  const Window box = find_window_in_tree(session, c.title, BOX_WAIT_MS);
  ASSERT_NE(box, 0u) << "no box titled " << c.title;
  ASSERT_TRUE(still_running()) << "the process ended before the box was answered";

  if (c.close_first) {
    send_delete_window(session, window);
    // The close waits for the answer: the question stays on the screen, and
    // the window stays until the process ends.
    ASSERT_TRUE(still_running()) << "the close ended the process under the open box";
    ASSERT_TRUE(window_exists(session, box)) << "the close took the box away";
    ASSERT_TRUE(window_exists(session, window)) << "the close took the window away";
  }

  ASSERT_TRUE(type_keys(session, box, std::string("key ") + c.key)) << "xdotool key " << c.key;

  if (c.goes_on) {
    EXPECT_TRUE(window_gone(box, WINDOW_GONE_WAIT_MS)) << "the box stayed after the answer";
    ASSERT_TRUE(window_shows(session, window, AFTER_YES, 3, 4, PICTURE_WAIT_MS, &difference))
        << "no second line and prompt after Yes: " << difference;
    ASSERT_TRUE(still_running()) << "the program ended instead of waiting in INPUT";
    // An empty answer completes the INPUT and the program reaches its END.
    ASSERT_TRUE(type_keys(session, window, std::string("key ") + RETURN_KEY));
  }

  expect_clean_end();
  EXPECT_EQ(lines_written(output), c.lines_run);
  EXPECT_EQ(read_without_waiting(error_output), "") << "a shown box also went to standard error";
}

INSTANTIATE_TEST_SUITE_P(Answers, ErrorBoxesTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<box_case>& info) { return std::string(info.param.name); });

class ErrorsWithoutBoxesTest : public ErrorProgram<no_box_case> {
 protected:
  void SetUp() override { start(GetParam().error_number, false, NO_CORE_FONTS); }
};

TEST_P(ErrorsWithoutBoxesTest, TheBoxIsOneLineOnStandardError) {
  const no_box_case& c = GetParam();
  if (c.goes_on) {
    ASSERT_TRUE(window_shows(session, window, AFTER_YES, 3, 4, PICTURE_WAIT_MS, &difference))
        << "the program did not go on past the error: " << difference;
    ASSERT_TRUE(still_running()) << "the program ended instead of waiting in INPUT";
    // Written before the program went on.
    EXPECT_EQ(read_without_waiting(error_output), c.error_line);
    ASSERT_TRUE(type_keys(session, window, std::string("key ") + RETURN_KEY));
    expect_clean_end();
    EXPECT_EQ(read_without_waiting(error_output), "") << "more on standard error after the error";
  } else {
    expect_clean_end();
    EXPECT_EQ(read_without_waiting(error_output), c.error_line);
  }
  EXPECT_EQ(lines_written(output), c.lines_run);
}

INSTANTIATE_TEST_SUITE_P(NoCoreFonts, ErrorsWithoutBoxesTest, ::testing::ValuesIn(NO_BOX_CASES),
                         [](const ::testing::TestParamInfo<no_box_case>& info) { return std::string(info.param.name); });

}  // namespace
