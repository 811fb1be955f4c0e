// script/run's demo on its own virtual display, interrupted while the
// program runs: Ctrl+C (SIGINT to the script's process group), SIGTERM or
// SIGHUP to the group (a session ending) or SIGTERM to the script alone.
// The script ends the program first and the server after it, so the program
// never reports a lost server; nothing of the group and no server is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int START_WAIT_MS = 20000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int POLL_MS = 20;
// Long enough that the signal always comes while the demo runs.
constexpr char DEMO_COUNT_SECONDS[] = "600";
constexpr char BASH_PATH[] = "/bin/bash";
constexpr char DISPLAY_LINE[] = "Virtual display :";
constexpr char SERVER_MARK[] = "(Xvfb ";
constexpr char LOST_SERVER_LINE[] = "lost the connection to the X server";

struct signal_case {
  const char* name;
  int signal;
  bool to_group;  // as a terminal sends it; else to the script alone
  int script_code;
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

const signal_case CASES[] = {
    {"ctrl_c", SIGINT, true, 130},
    {"sigterm_to_group", SIGTERM, true, 143},
    {"sighup_to_group", SIGHUP, true, 143},
    {"sigterm_to_script", SIGTERM, false, 143},
};

std::string build_directory() {
  const std::string executable = COUNTING_EXECUTABLE;
  return executable.substr(0, executable.rfind('/'));
}

// The processes of the group, as ps lists them.
std::string group_listing(pid_t group) {
  const std::string command = "ps -o pid=,stat=,args= -g " + std::to_string(group);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string listing;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) listing.append(buffer, got);
  pclose(pipe);
  return listing;
}

bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class ScriptRunDemoTest : public program_on_x<::testing::TestWithParam<signal_case>> {
 protected:
  void SetUp() override {
    if (!x_tools_available() || std::system("command -v Xvfb >/dev/null") != 0)
      GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
    executable = BASH_PATH;
    program_arguments = {"-c", std::string("source '") + SOURCE_DIR + "/script/run' && run_demo '" +
                                   build_directory() + "' " + DEMO_COUNT_SECONDS};
    read_output = true;
    read_errors = true;
    has_window = false;
    start_program();
  }
  void TearDown() override {
    end_program();
    if (server > 0 && !process_gone(server)) kill(server, SIGKILL);
  }

  // Reads the script's output until it names its display and server.
  bool read_display() {
    const int64_t deadline = clock_ms() + START_WAIT_MS;
    do {
      output_text += read_without_waiting(output);
      const size_t line = output_text.find(DISPLAY_LINE);
      const size_t mark = output_text.find(SERVER_MARK, line == std::string::npos ? 0 : line);
      if (line != std::string::npos && mark != std::string::npos && output_text.find(')', mark) != std::string::npos) {
        demo.display_name = ":" + std::to_string(std::atoi(output_text.c_str() + line + sizeof DISPLAY_LINE - 1));
        server = static_cast<pid_t>(std::atoi(output_text.c_str() + mark + sizeof SERVER_MARK - 1));
        return server > 0;
      }
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }

  x_session demo;  // the demo's display, not started by the test
  pid_t server = -1;
  std::string output_text;
};

TEST_P(ScriptRunDemoTest, EndsTheProgramBeforeItsServer) {
  if (IsSkipped() || HasFatalFailure()) return;
  const signal_case& c = GetParam();
  ASSERT_TRUE(read_display()) << "the demo named no display; output: " << output_text;
  // The demo names its display once its server is ready; a busy machine may
  // still refuse the first connection, so it is tried until the deadline.
  ASSERT_TRUE(wait_until([&] { return (demo.display = XOpenDisplay(demo.display_name.c_str())) != nullptr; },
                         START_WAIT_MS))
      << "no connection to the demo's display " << demo.display_name << "; output: " << output_text;
  const Window demo_window = find_window(demo, "Untitled", PROGRAM_WINDOW_WAIT_MS);
  // Closed while the server is there; the session must not close it later.
  XCloseDisplay(demo.display);
  demo.display = nullptr;
  ASSERT_NE(demo_window, 0u) << "the program's window did not appear; output: "
                             << output_text + read_without_waiting(output)
                             << "; standard error: " << read_without_waiting(error_output);

  ASSERT_EQ(kill(c.to_group ? -program : program, c.signal), 0);
  const int status = wait_for_exit(program, END_WAIT_MS);
  const std::string errors = read_without_waiting(error_output);
  ASSERT_NE(status, -1) << "the script still runs; standard error: " << errors;
  ASSERT_TRUE(WIFEXITED(status)) << "the script ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.script_code);
  EXPECT_EQ(errors.find(LOST_SERVER_LINE), std::string::npos) << errors;
  // A child the group's signal ended can outlive the script for a moment as
  // a zombie, until init reaps it: wait for the group and the server to go.
  const int64_t deadline = clock_ms() + END_WAIT_MS;
  while (!process_group_gone(program) && clock_ms() < deadline) sleep_ms(POLL_MS);
  EXPECT_TRUE(process_group_gone(program)) << "a process of the script's group is still running: "
                                           << group_listing(program);
  while (!process_gone(server) && clock_ms() < deadline) sleep_ms(POLL_MS);
  EXPECT_TRUE(process_gone(server)) << "the demo's server is still running";
}

INSTANTIATE_TEST_SUITE_P(SignalsTest, ScriptRunDemoTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<signal_case>& info) {
                           return std::string(info.param.name);
                         });

// Without a display to use, script/run says which one and why before its demo.
struct display_case {
  const char* name;
  const char* setting;  // the env words for DISPLAY
  const char* said;
};

void PrintTo(const display_case& c, std::ostream* os) { *os << c.name; }

const display_case DISPLAY_CASES[] = {
    {"not_set", "-u DISPLAY", "No display found (DISPLAY is not set)"},
    {"empty", "DISPLAY=", "No display found (DISPLAY is empty)"},
    // No socket of that number exists.
    {"no_server", "DISPLAY=:4097", "No display found: DISPLAY=:4097 does not answer (xwininfo: "},
};

class ScriptRunDisplayTest : public ::testing::TestWithParam<display_case> {};

TEST_P(ScriptRunDisplayTest, NamesTheMissingDisplay) {
  if (!x_tools_available()) GTEST_SKIP() << "needs xwininfo";
  const std::string command = std::string("env ") + GetParam().setting + " bash -c \"source '" + SOURCE_DIR +
                              "/script/run' && ! display_answers\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << said;
  EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Ways, ScriptRunDisplayTest, ::testing::ValuesIn(DISPLAY_CASES),
                         [](const ::testing::TestParamInfo<display_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
