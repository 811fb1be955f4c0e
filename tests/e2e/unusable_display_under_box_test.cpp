// The display found unusable (no GLX) while the program's error box is open:
// the end with code 1 and the display's line is decided at once, so after
// the box's answer, Yes or No, the program runs no further statement; the
// box is answered first, but a SIGTERM while it waits ends the process all
// the same. A preloaded GLX (late_no_glx_shim) says "no GLX" only when the
// test lets it, with the box already up, and tells when it has.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/error_program_lines.h"
#include "tests/support/program_end.h"
#include "tests/support/program_on_x.h"
#include "tests/support/x_session.h"

namespace {

constexpr int POLL_MS = 10;
constexpr char ERROR_ARGUMENTS[] = "6";
constexpr char AT_START[] = "at-start";
constexpr char BOX_TITLE[] = "Unhandled Error #6";
constexpr char NO_GLX_LINE[] = "OpenGL GLX extension not supported";
constexpr char ENV_PATH[] = "/usr/bin/env";
constexpr char SANITIZER_PRELOAD[] = "ASAN_OPTIONS=verify_asan_link_order=0";
// The error comes at start-up (line 20 after line 10) and nothing after it.
constexpr char LINES_RUN[] = "10 20";

enum class ending { answer, sigterm };

struct unusable_case {
  const char* name;
  ending how;
  const char* key;  // the answer, for ending::answer
};

void PrintTo(const unusable_case& c, std::ostream* os) { *os << c.name; }

const unusable_case CASES[] = {
    {"yes", ending::answer, "Return"},
    {"no", ending::answer, "Escape"},
    {"sigterm_while_the_box_waits", ending::sigterm, nullptr},
};

class UnusableDisplayUnderBoxTest : public program_on_x<::testing::TestWithParam<unusable_case>> {
 protected:
  void SetUp() override {
    needs_xwininfo = true;
    release_file = "/tmp/late_no_glx_release_" + std::to_string(getpid());
    seen_file = release_file + ".seen";
    std::remove(release_file.c_str());
    std::remove(seen_file.c_str());
    executable = ENV_PATH;
    program_arguments = {std::string("LD_PRELOAD=") + LATE_NO_GLX_SHIM, "LATE_NO_GLX_RELEASE=" + release_file,
                         SANITIZER_PRELOAD, ERROR_PROGRAM_EXECUTABLE, ERROR_ARGUMENTS, AT_START,
                         // GL only: elsewhere a display without GLX takes the software path.
                         "-opengl"};
    read_output = true;
    read_errors = true;
    has_window = false;
    program_on_x::SetUp();
  }
  void TearDown() override {
    program_on_x::TearDown();
    std::remove(release_file.c_str());
    std::remove(seen_file.c_str());
  }
  bool release_no_glx() {
    FILE* file = std::fopen(release_file.c_str(), "w");
    return file != nullptr && std::fclose(file) == 0;
  }
  bool no_glx_seen() {
    const int64_t deadline = clock_ms() + STATE_WAIT_MS;
    while (access(seen_file.c_str(), F_OK) != 0) {
      if (clock_ms() >= deadline) return false;
      sleep_ms(POLL_MS);
    }
    return true;
  }
  std::string release_file;
  std::string seen_file;
};

TEST_P(UnusableDisplayUnderBoxTest, EndsWithCodeOneAndRunsNoStatementAfterTheBox) {
  if (!started()) return;
  const unusable_case& c = GetParam();
  const Window box = find_window_in_tree(session, BOX_TITLE, BOX_WAIT_MS);
  ASSERT_NE(box, 0u) << "no box titled " << BOX_TITLE << "; standard error: " << read_without_waiting(error_output);
  ASSERT_TRUE(release_no_glx());
  ASSERT_TRUE(no_glx_seen()) << "the window never asked for GLX";
  ASSERT_EQ(wait_for_exit(program, 0), -1) << "ended with the box open; standard error: "
                                           << read_without_waiting(error_output);
  if (c.how == ending::answer) {
    ASSERT_TRUE(type_keys(session, box, std::string("key ") + c.key));
  } else {
    ASSERT_EQ(kill(program, SIGTERM), 0);
  }
  expect_end(program, error_output, END_WAIT_MS, 1, NO_GLX_LINE);
  program = -1;
  EXPECT_EQ(lines_written(output), LINES_RUN);
}

INSTANTIATE_TEST_SUITE_P(Ends, UnusableDisplayUnderBoxTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<unusable_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
