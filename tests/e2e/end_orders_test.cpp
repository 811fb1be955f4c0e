// How the process ends when end decisions overlap, on the real program
// (tests/e2e/error_program.cpp, which waits at a prompt, then raises the
// error named on its command line; SIGUSR1 sent to one of its threads makes
// that thread divide by zero, a real processor fault):
// - a fault on each of the four threads, at the prompt and while the program
//   prints without end, shows the "Critical Error" box (or its line when no
//   box can show) and ends with code 0 after OK;
// - the X server killed under each kind of box ends with code 1 and the
//   lost-server line, and no statement runs after it;
// - the close button or SIGTERM under a box waits for the answer (the window
//   and the box stay), and after it no statement runs, whatever the answer
//   and however soon it comes;
// - SIGPIPE is ignored, in the program and in its box process.
// Nothing of the program's process group is left. bench/end_orders.sh
// repeats them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/error_program_lines.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_end.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int WINDOW_GONE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int POLL_MS = 20;
constexpr char LOST_SERVER_LINE[] = "error_program: lost the connection to the X server";
constexpr char CRITICAL_LINE[] = "Critical Error: Division by zero";
constexpr char CRITICAL_TITLE[] = "Critical Error";
constexpr char WINDOW_THREAD[] = "";  // the first thread: its id is the process's
constexpr const char* NO_FAULT = nullptr;
constexpr int SIGPIPE_BIT = SIGPIPE - 1;

const std::vector<std::string> FIRST_PROMPT = {"before the error", "? "};
const std::vector<std::string> NO_CORE_FONTS = {"-fp", "built-ins"};

// The id of the program's thread named name; the process id for the window
// thread; 0 when there is none.
pid_t thread_named(pid_t pid, const char* name) {
  if (name[0] == '\0') return pid;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* directory = opendir(tasks.c_str());
  if (directory == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
    std::string comm_name;
    std::getline(comm, comm_name);
    if (comm_name == name) found = static_cast<pid_t>(std::atoi(entry->d_name));
  }
  closedir(directory);
  return found;
}

// The program's children (its box process).
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  pid_t child = 0;
  while (file >> child) children.push_back(child);
  return children;
}

// The error program on a private X server, at its first prompt.
template <typename Case>
class EndOrder : public program_on_x<::testing::TestWithParam<Case>> {
 protected:
  using program_on_x<::testing::TestWithParam<Case>>::session;
  using program_on_x<::testing::TestWithParam<Case>>::program;
  using program_on_x<::testing::TestWithParam<Case>>::window;

  void start(const char* error_number, const std::vector<std::string>& server_arguments) {
    this->needs_xwininfo = true;
    this->needs_xdotool = false;
    this->server_arguments = server_arguments;
    this->executable = ERROR_PROGRAM_EXECUTABLE;
    this->program_arguments = {error_number};
    this->read_output = true;
    this->read_errors = true;
    program_on_x<::testing::TestWithParam<Case>>::SetUp();
    if (!this->started()) return;
    ASSERT_TRUE(window_shows(session, window, FIRST_PROMPT, 3, 2, PICTURE_WAIT_MS, &difference))
        << "the first line and prompt are not shown: " << difference;
  }

  // A division by zero on the thread named thread_name.
  void fault_on(const char* thread_name) {
    const pid_t thread = thread_named(program, thread_name);
    ASSERT_GT(thread, 0) << "no thread named '" << thread_name << "'";
    ASSERT_EQ(syscall(SYS_tgkill, program, thread, SIGUSR1), 0);
  }

  // The error comes: a fault on a thread, or Enter lets the program on to
  // the statement that raises it.
  void bring_error(const char* fault_thread) {
    if (fault_thread != nullptr) {
      fault_on(fault_thread);
    } else {
      ASSERT_TRUE(type_keys(session, window, "key Return"));
    }
  }

  bool still_running() { return wait_for_exit(program, 0) == -1; }

  bool window_gone(Window w, int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    while (window_exists(session, w)) {
      if (clock_ms() >= deadline) return false;
      sleep_ms(POLL_MS);
    }
    return true;
  }

  // expect_end, then the leader is reaped and TearDown has nothing to end.
  void expect_program_end(int code, const char* error_line) {
    expect_end(program, this->error_output, END_WAIT_MS, code, error_line);
    program = -1;
  }

  std::string difference;
};

// --- A fault on each thread ---

struct fault_case {
  const char* name;
  const char* thread;     // the thread that faults, by name
  bool box_shows;         // else the server has no core fonts: the box is a line
  bool counting = false;  // the program prints for ever, else it waits at its prompt
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

const fault_case FAULT_CASES[] = {
    {"program", "program", true},          {"timer", "timer", true},
    {"main_loop", "main_loop", true},      {"window", WINDOW_THREAD, true},
    {"program_no_box", "program", false},  {"timer_no_box", "timer", false},
    {"main_loop_no_box", "main_loop", false}, {"window_no_box", WINDOW_THREAD, false},
    {"program_counting", "program", true, true},     {"timer_counting", "timer", true, true},
    {"main_loop_counting", "main_loop", true, true}, {"window_counting", WINDOW_THREAD, true, true},
};

class FaultOnThreadTest : public EndOrder<fault_case> {
 protected:
  void SetUp() override {
    start(GetParam().counting ? "6 counting" : "6", GetParam().box_shows ? std::vector<std::string>{} : NO_CORE_FONTS);
  }

  // Enter starts the count; true once the program has started printing.
  bool counting_started() {
    if (!type_keys(session, window, "key Return")) return false;
    const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
    while (clock_ms() < deadline) {
      seen_output += read_without_waiting(output);
      if (seen_output.find("line 25\n") != std::string::npos) return true;
      sleep_ms(POLL_MS);
    }
    return false;
  }

  std::string seen_output;
};

TEST_P(FaultOnThreadTest, ShowsTheCriticalBoxAndEndsWithCodeZero) {
  const fault_case& c = GetParam();
  if (c.counting) {
    ASSERT_TRUE(counting_started()) << "the program did not start counting";
  }
  fault_on(c.thread);
  if (c.box_shows) {
    const Window box = find_window_in_tree(session, CRITICAL_TITLE, BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled " << CRITICAL_TITLE;
    ASSERT_TRUE(still_running()) << "the process ended before the box was answered";
    ASSERT_TRUE(type_keys(session, box, "key Return"));
    expect_program_end(0, nullptr);
  } else {
    expect_program_end(0, CRITICAL_LINE);
  }
  if (!c.counting) {
    // The program was at its first prompt and ran nothing after the fault.
    EXPECT_EQ(lines_written(output), "10 15");
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, FaultOnThreadTest, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// --- The X server lost under each kind of box ---

struct lost_case {
  const char* name;
  const char* error_number;
  const char* fault_thread;  // the box comes from a fault on it; null: from the error
  const char* title;
  const char* lines_run;  // nothing runs after the box
};

void PrintTo(const lost_case& c, std::ostream* os) { *os << c.name; }

const lost_case LOST_CASES[] = {
    {"unhandled_error_box", "6", NO_FAULT, "Unhandled Error #6", "10 15 20"},
    {"critical_error_box", "508", NO_FAULT, "Critical Error #8", "10 15 20"},
    {"memory_block_error_box", "305", NO_FAULT, "Critical Error #305", "10 15 20"},
    {"fault_box_program_thread", "6", "program", CRITICAL_TITLE, "10 15"},
    {"fault_box_main_loop_thread", "6", "main_loop", CRITICAL_TITLE, "10 15"},
    {"fault_box_window_thread", "6", WINDOW_THREAD, CRITICAL_TITLE, "10 15"},
};

class ServerLostUnderBoxTest : public EndOrder<lost_case> {
 protected:
  void SetUp() override { start(GetParam().error_number, {}); }
};

TEST_P(ServerLostUnderBoxTest, EndsWithTheLostServerLineAndCodeOne) {
  const lost_case& c = GetParam();
  bring_error(c.fault_thread);
  const Window box = find_window_in_tree(session, c.title, BOX_WAIT_MS);
  ASSERT_NE(box, 0u) << "no box titled " << c.title;
  ASSERT_TRUE(still_running()) << "the process ended before the server was killed";
  kill_x_server(session);
  expect_program_end(1, LOST_SERVER_LINE);
  EXPECT_EQ(lines_written(output), c.lines_run);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ServerLostUnderBoxTest, ::testing::ValuesIn(LOST_CASES),
                         [](const ::testing::TestParamInfo<lost_case>& info) { return std::string(info.param.name); });

// --- The close button or SIGTERM under a box ---

enum class closing { button, sigterm };

struct close_case {
  const char* name;
  const char* error_number;
  const char* fault_thread;
  const char* title;
  closing how;
  const char* key;        // the answer
  const char* lines_run;  // the stop is seen at once after the answer, Yes included
};

void PrintTo(const close_case& c, std::ostream* os) { *os << c.name; }

const close_case CLOSE_CASES[] = {
    {"sigterm_then_yes", "6", NO_FAULT, "Unhandled Error #6", closing::sigterm, "Return", "10 15 20"},
    {"sigterm_then_no", "6", NO_FAULT, "Unhandled Error #6", closing::sigterm, "Escape", "10 15 20"},
    {"close_then_yes", "6", NO_FAULT, "Unhandled Error #6", closing::button, "Return", "10 15 20"},
    {"close_then_no", "6", NO_FAULT, "Unhandled Error #6", closing::button, "Escape", "10 15 20"},
    {"sigterm_critical_box", "508", NO_FAULT, "Critical Error #8", closing::sigterm, "Return", "10 15 20"},
    {"close_fault_box_program_thread", "6", "program", CRITICAL_TITLE, closing::button, "Return", "10 15"},
    {"sigterm_fault_box_program_thread", "6", "program", CRITICAL_TITLE, closing::sigterm, "Return", "10 15"},
    {"close_fault_box_main_loop_thread", "6", "main_loop", CRITICAL_TITLE, closing::button, "Return", "10 15"},
    {"sigterm_fault_box_main_loop_thread", "6", "main_loop", CRITICAL_TITLE, closing::sigterm, "Return", "10 15"},
};

class EndUnderBoxTest : public EndOrder<close_case> {
 protected:
  void SetUp() override { start(GetParam().error_number, {}); }

  // The windows selected here, in the order the server destroyed them.
  void watch_destruction(Window w) {
    XSelectInput(session.display, w, StructureNotifyMask);
    XSync(session.display, False);
  }
  std::vector<Window> destroyed_in_order() {
    XSync(session.display, False);
    std::vector<Window> order;
    while (XPending(session.display) > 0) {
      XEvent event;
      XNextEvent(session.display, &event);
      if (event.type == DestroyNotify) order.push_back(event.xdestroywindow.window);
    }
    return order;
  }
};

TEST_P(EndUnderBoxTest, WaitsForTheAnswerThenEndsWithCodeZero) {
  const close_case& c = GetParam();
  bring_error(c.fault_thread);
  const Window box = find_window_in_tree(session, c.title, BOX_WAIT_MS);
  ASSERT_NE(box, 0u) << "no box titled " << c.title;
  const Window program_window = window;
  watch_destruction(box);
  watch_destruction(program_window);
  if (c.how == closing::button) {
    send_delete_window(session, window);
  } else {
    ASSERT_EQ(kill(program, SIGTERM), 0);
  }
  // The window stays until the process ends: the close waits for the answer.
  ASSERT_TRUE(still_running()) << "the close ended the process under the open box";
  ASSERT_TRUE(window_exists(session, box)) << "the close took the box away";
  ASSERT_TRUE(window_exists(session, window)) << "the close took the window away";
  ASSERT_TRUE(type_keys(session, box, std::string("key ") + c.key));
  expect_program_end(0, nullptr);
  EXPECT_EQ(lines_written(output), c.lines_run);
  // The window went with the process, after the box it waited for; a window
  // the close took away would have gone first.
  ASSERT_TRUE(window_gone(program_window, WINDOW_GONE_WAIT_MS)) << "the window outlived the process";
  EXPECT_EQ(destroyed_in_order(), (std::vector<Window>{box, program_window}));
}

INSTANTIATE_TEST_SUITE_P(Boxes, EndUnderBoxTest, ::testing::ValuesIn(CLOSE_CASES),
                         [](const ::testing::TestParamInfo<close_case>& info) { return std::string(info.param.name); });

// --- SIGPIPE ---

// The signals a process ignores, from /proc/PID/status.
unsigned long long ignored_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

class BrokenPipesTest : public EndOrder<int> {
 protected:
  void SetUp() override { start("6", {}); }
};

// A write to a server that has gone fails instead of killing the process, so
// the lost-server path ends it with its line and code 1.
TEST_P(BrokenPipesTest, AreIgnoredByTheProgramAndItsBoxProcess) {
  EXPECT_TRUE(ignored_signals(program) >> SIGPIPE_BIT & 1) << "the program dies of SIGPIPE";
  const std::vector<pid_t> children = children_of(program);
  ASSERT_EQ(children.size(), 1u) << "the program has no box process";
  EXPECT_TRUE(ignored_signals(children[0]) >> SIGPIPE_BIT & 1) << "the box process dies of SIGPIPE";
  kill_x_server(session);
  expect_program_end(1, LOST_SERVER_LINE);
}

INSTANTIATE_TEST_SUITE_P(Once, BrokenPipesTest, ::testing::Values(1));

}  // namespace
