// Private X servers for tests, and a program on one. x_server_test: SetUp
// starts the server (optionally as this process's DISPLAY); TearDown stops
// it and puts DISPLAY back, also after a failed test. program_on_x adds the
// executable as the leader of its own process group, its standard output or
// error read through pipes when asked, and its window; TearDown ends the
// group first. Base is ::testing::Test or a ::testing::TestWithParam.
// Options are members a fixture sets before SetUp (or before calling
// start_server / start_program itself).
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/x_session.h"

constexpr int PROGRAM_WINDOW_WAIT_MS = WINDOW_WAIT_MS;
constexpr int DEFAULT_SCREEN_WIDTH = 1920;
constexpr int DEFAULT_SCREEN_HEIGHT = 1080;

// DISPLAY as it was when this was made, put back when it goes.
class kept_display_variable {
 public:
  kept_display_variable() {
    const char* saved = std::getenv("DISPLAY");
    had_variable = saved != nullptr;
    if (had_variable) saved_variable = saved;
  }
  ~kept_display_variable() {
    if (had_variable)
      setenv("DISPLAY", saved_variable.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  kept_display_variable(const kept_display_variable&) = delete;
  kept_display_variable& operator=(const kept_display_variable&) = delete;

 private:
  bool had_variable = false;
  std::string saved_variable;
};

template <typename Base = ::testing::Test>
class x_server_test : public Base {
 protected:
  int screen_width = DEFAULT_SCREEN_WIDTH;
  int screen_height = DEFAULT_SCREEN_HEIGHT;
  std::vector<std::string> server_arguments;  // e.g. {"-fp", "built-ins"}: no core fonts
  bool needs_xdotool = true;                  // skip unless xdotool runs on the server
  bool needs_xwininfo = false;                // skip unless xdotool and xwininfo are on the PATH
  bool as_display = false;                    // DISPLAY names the server while the test runs

  void SetUp() override { start_server(); }
  void TearDown() override { stop_x_session(session); }

  // Skips when the server or the tools asked for are missing.
  void start_server() {
    if (needs_xwininfo && !x_tools_available()) GTEST_SKIP() << "needs xdotool and xwininfo";
    if (!start_x_session(session, screen_width, screen_height, server_arguments))
      GTEST_SKIP() << "Xvfb is not available";
    if (needs_xdotool && !xdotool(session, "version")) GTEST_SKIP() << "xdotool is not available";
    if (as_display) setenv("DISPLAY", session.display_name.c_str(), 1);
  }
  // For a derived SetUp after a start: false when it skipped or failed.
  static bool started() { return !Base::IsSkipped() && !Base::HasFatalFailure(); }

  kept_display_variable kept_display;  // made before, and gone after, the session
  x_session session;
};

template <typename Base = ::testing::Test>
class program_on_x : public x_server_test<Base> {
 protected:
  using x_server_test<Base>::session;
  // The counting program unless a fixture sets these.
  const char* executable = COUNTING_EXECUTABLE;
  std::vector<std::string> program_arguments;
  bool read_output = false;  // output: the read end of its standard output
  bool read_errors = false;  // error_output: the read end of its standard error
  bool has_window = true;    // wait for its window titled Untitled
  std::string program_path;  // its PATH; "" the empty folder (child_process.h)

  void SetUp() override {
    this->start_server();
    if (!this->started()) return;
    start_program();
  }
  void TearDown() override {
    end_program();
    x_server_test<Base>::TearDown();
  }

  // Starts the executable on the session's display (none when no server was
  // started) and, if it has one, waits for its window.
  void start_program() {
    int output_ends[2] = {-1, -1};
    int error_ends[2] = {-1, -1};
    if (read_output) {
      ASSERT_EQ(pipe2(output_ends, O_CLOEXEC), 0);
      output = output_ends[0];
    }
    if (read_errors) {
      ASSERT_EQ(pipe2(error_ends, O_CLOEXEC), 0);
      error_output = error_ends[0];
    }
    program = start_executable_on(session, executable, program_arguments, output_ends[1], error_ends[1], program_path);
    if (output_ends[1] != -1) close(output_ends[1]);
    if (error_ends[1] != -1) close(error_ends[1]);
    ASSERT_GT(program, 0);
    if (!has_window) return;
    window = find_window(session, "Untitled", PROGRAM_WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
  }
  // Ends the process group and closes the pipes; a test may start another.
  void end_program() {
    kill_process_group(program);
    program = -1;
    window = 0;
    if (output != -1) close(output);
    if (error_output != -1) close(error_output);
    output = -1;
    error_output = -1;
  }

  pid_t program = -1;
  Window window = 0;
  int output = -1;
  int error_output = -1;
};
