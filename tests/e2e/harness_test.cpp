// The harness's own guarantees, on real processes: a program the tests start
// sees only the environment the harness chose, whatever this process has
// set; a process asked to end by SIGTERM that does not is killed at its
// deadline, with what it started in its group.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

namespace {

constexpr char STRAY_VARIABLE[] = "HARNESS_TEST_STRAY";
constexpr char SOME_DISPLAY[] = ":4242";  // named only; nothing is drawn

// Everything the descriptor gives until its other end closes, or the wait ends.
std::string read_to_end(int fd) {
  std::string text;
  wait_until(
      [&] {
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
        return got == 0;
      },
      END_WAIT_MS);
  return text;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool folder_is_empty(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return false;
  int entries = 0;
  while (const dirent* entry = readdir(folder))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++entries;
  closedir(folder);
  return entries == 0;
}

// A test of one started process whose standard output it reads. TearDown
// ends the process and whatever of its group is left (a member that ignores
// SIGTERM outlives the leader's parent-death signal), also after a failure.
template <typename Case>
class started_process_test : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    if (group > 0) kill(-group, SIGKILL);
    kill_process_group(pid);
    if (output != -1) close(output);
  }
  // The write end for the process to have as its standard output (the test
  // closes it once the process is started); `output` is the read end.
  int output_pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    output = ends[0];
    return ends[1];
  }
  pid_t pid = -1;
  pid_t group = -1;
  int output = -1;
};

struct environment_case {
  const char* name;
  const char* search_path;    // as the test asks; "" the default
  const char* expected_path;  // "" the empty folder
};

void PrintTo(const environment_case& c, std::ostream* os) { *os << c.name; }

const environment_case ENVIRONMENT_CASES[] = {
    {"default_path", "", ""},
    {"chosen_path", "/nowhere/first:/nowhere/second", "/nowhere/first:/nowhere/second"},
};

class StartedEnvironmentTest : public started_process_test<environment_case> {
 protected:
  void SetUp() override {
    setenv(STRAY_VARIABLE, "seen", 1);
    const char* path = std::getenv("PATH");
    if (path != nullptr) saved_path = path;
    // Tools this process could run stay out of the program's reach.
    setenv("PATH", ("/usr/bin:/bin:" + saved_path).c_str(), 1);
  }
  void TearDown() override {
    unsetenv(STRAY_VARIABLE);
    setenv("PATH", saved_path.c_str(), 1);
    started_process_test::TearDown();
  }
  std::string saved_path;
};

TEST_P(StartedEnvironmentTest, IsOnlyWhatTheHarnessChose) {
  const environment_case& c = GetParam();
  const std::string env = tool_path("env");
  if (env.empty()) GTEST_SKIP() << "needs env";
  const int write_end = output_pipe();
  ASSERT_NE(write_end, -1);
  x_session named;
  named.display_name = SOME_DISPLAY;
  pid = start_executable_on(named, env.c_str(), {}, write_end, -1, c.search_path);
  close(write_end);
  ASSERT_GT(pid, 0);
  const std::vector<std::string> seen = sorted_lines(read_to_end(output));
  const int status = wait_for_exit(pid, END_WAIT_MS);
  ASSERT_NE(status, -1) << "env did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  pid = -1;

  const std::string path = *c.expected_path != '\0' ? c.expected_path : empty_program_path();
  std::vector<std::string> expected = {std::string("DISPLAY=") + SOME_DISPLAY, "PATH=" + path};
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH",
                           "LLVM_SYMBOLIZER_PATH", "LD_LIBRARY_PATH"})
    if (const char* value = std::getenv(name)) expected.push_back(std::string(name) + "=" + value);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(folder_is_empty(empty_program_path())) << empty_program_path() << " holds something";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedEnvironmentTest, ::testing::ValuesIn(ENVIRONMENT_CASES),
                         [](const ::testing::TestParamInfo<environment_case>& info) { return info.param.name; });

struct stop_case {
  const char* name;
  const char* script;  // run by sh; execs or waits so that its pid is the process stopped
  bool whole_group;
  int ended_by;  // the signal that ended the process
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

// Each marks the point where its signal dispositions are set by writing a line.
const stop_case STOP_CASES[] = {
    {"ends_at_sigterm", "echo ready; exec sleep 600", false, SIGTERM},
    {"ignores_sigterm", "trap '' TERM; echo ready; exec sleep 600", false, SIGKILL},
    {"group_ignores_sigterm", "trap '' TERM; sleep 600 & echo ready; exec sleep 600", true, SIGKILL},
};

using StoppedProcessTest = started_process_test<stop_case>;

TEST_P(StoppedProcessTest, EndsBySigtermOrIsKilledAtItsDeadline) {
  const stop_case& c = GetParam();
  const std::string shell = tool_path("sh");
  if (shell.empty()) GTEST_SKIP() << "needs sh";
  child_setup setup;
  setup.words = {shell, "-c", c.script};
  setup.environment = test_environment("", system_tool_path(shell));
  setup.output_fd = output_pipe();
  ASSERT_NE(setup.output_fd, -1);
  pid = start_child(setup);
  group = pid;
  close(setup.output_fd);
  ASSERT_GT(pid, 0);
  std::string said;
  ASSERT_TRUE(wait_until(
      [&] {
        said += read_without_waiting(output);
        return said.find('\n') != std::string::npos;
      },
      END_WAIT_MS))
      << "the script did not start";
  // Past its echo the script only execs sleep; wait until it has.
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  ASSERT_TRUE(wait_until(
      [&] {
        std::string name;
        std::getline(std::ifstream(comm), name);
        return name == "sleep";
      },
      END_WAIT_MS));

  const int status = stop_child(pid, c.whole_group, QUIET_MS);
  pid = -1;
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.ended_by);
  EXPECT_TRUE(wait_until([&] { return process_group_gone(group); }, END_WAIT_MS))
      << "a process of the group is still running";
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedProcessTest, ::testing::ValuesIn(STOP_CASES),
                         [](const ::testing::TestParamInfo<stop_case>& info) { return info.param.name; });

}  // namespace

// A test that ends a process or a group it started never reaches another
// process that has its number since: the machine reuses numbers within
// minutes. The third row stands for such a process: one that is not this
// test's child (the test's own parent).
TEST(StaleSignalTest, OnlyAnUnreapedChildOrAFreeNumberMayBeSignalled) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(signal_reaches_only_ours(child)) << "an ended child not yet reaped";
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  if (kill(child, 0) != 0 && errno == ESRCH) {
    EXPECT_TRUE(signal_reaches_only_ours(child)) << "a reaped child's free number";
  }
  EXPECT_FALSE(signal_reaches_only_ours(getppid())) << "a process that is not the test's child";
}
