// A program on its own Xvfb, for end-to-end fixtures: SetUp starts a private
// server, the executable as the leader of its own process group and waits
// for its window; TearDown ends the group and the server, also after a
// failed test. Base is ::testing::Test or a ::testing::TestWithParam.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

constexpr int PROGRAM_WINDOW_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;

template <typename Base = ::testing::Test>
class program_on_x : public Base {
 protected:
  // The counting program unless a fixture sets these before SetUp runs.
  const char* executable = COUNTING_EXECUTABLE;
  std::vector<std::string> program_arguments;

  void SetUp() override {
    if (!start_x_session(session)) GTEST_SKIP() << "Xvfb is not available";
    if (!xdotool(session, "version")) GTEST_SKIP() << "xdotool is not available";
    program = start_executable_on(session, executable, program_arguments);
    ASSERT_GT(program, 0);
    window = find_window(session, "Untitled", PROGRAM_WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
  }
  void TearDown() override {
    kill_process_group(program);
    stop_x_session(session);
  }
  // For a derived SetUp after calling this one: false when it skipped or failed.
  static bool started() { return !Base::IsSkipped() && !Base::HasFatalFailure(); }

  x_session session;
  pid_t program = -1;
  Window window = 0;
};
