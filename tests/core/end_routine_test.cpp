// The one end routine's guarantees, each in a forked child (an alarm ends a
// child that hangs):
// - a fault inside the fault's own end (its box path) ends with the fault's
//   line and code 0, not by the signal with no word;
// - an end from a fault's handler leaves the standard streams as they are
//   (the faulting thread may be inside one, holding half a line);
// - an end that waits for a box open on another thread ends only after its
//   answer, or at once when its "unless" says so (a termination signal).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "tests/support/division_fault.h"
#include "tests/support/message_box_recorder.h"

namespace {

constexpr unsigned HANG_ALARM_SECONDS = 10;
constexpr uint32_t POLL_MS = 1;
constexpr int END_CODE = 3;
constexpr char CRITICAL_LINE[] = "^Critical Error: Division by zero\n$";
constexpr char END_TEXT[] = "the end";

std::string program_line(const char* text) { return std::string(program_invocation_short_name) + ": " + text + "\n"; }

// --- A fault inside the fault's end ---

enum class second_fault { division, null_read };

struct nested_case {
  const char* name;
  second_fault fault;
};

void PrintTo(const nested_case& c, std::ostream* os) { *os << c.name; }

std::atomic<int> zero{0};
std::atomic<int*> nowhere{nullptr};
second_fault fault_in_box = second_fault::division;

__attribute__((no_sanitize("undefined", "address"))) int box_that_faults(const char*, const char*, uint32_t) {
  if (fault_in_box == second_fault::division) {
    volatile int numerator = 1;
    volatile int quotient = numerator / zero.load();
    return quotient;
  }
  volatile int value = *nowhere.load();
  return value;
}

class EndRoutineDeathTest : public ::testing::TestWithParam<nested_case> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(EndRoutineDeathTest, AFaultInsideTheFaultBoxEndsWithItsLineAndCodeZero) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        reset_runtime_flags();
        fault_in_box = GetParam().fault;
        message_box_hook = box_that_faults;
        install_division_fault_handler();
        divide_by_zero();
      },
      ::testing::ExitedWithCode(0), CRITICAL_LINE);
}

const nested_case NESTED_CASES[] = {{"division", second_fault::division}, {"null_read", second_fault::null_read}};

INSTANTIATE_TEST_SUITE_P(SecondFault, EndRoutineDeathTest, ::testing::ValuesIn(NESTED_CASES),
                         [](const ::testing::TestParamInfo<nested_case>& info) {
                           return std::string(info.param.name);
                         });

class EndRoutineOrderDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// --- No flush from a signal handler ---

char held_buffer[BUFSIZ];

TEST_F(EndRoutineOrderDeathTest, AFaultInsideAStreamLeavesItsHalfLineUnwritten) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer the process ends through the sanitizer's exit, which writes stdio's buffers";
#endif
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        reset_runtime_flags();
        print_message_boxes(IDOK);
        install_division_fault_handler();
        std::setvbuf(stderr, held_buffer, _IOFBF, sizeof held_buffer);
        flockfile(stderr);
        fputs_unlocked("half a line", stderr);
        divide_by_zero();
      },
      ::testing::ExitedWithCode(0), "^\\[box\\] Critical Error \\| Division by zero \\| [0-9]+\n$");
}

// --- Waiting for a box open on another thread ---

std::atomic<int> box_opened{0};
std::atomic<int> answer_now{0};
std::atomic<int> unless_now{0};

// Another thread's box: open until answer_now, then "answered" on standard
// error, then closed.
void hold_a_box_open() {
  take_box_socket();
  box_opened = 1;
  while (answer_now.load() == 0) sleep_ms(POLL_MS);
  write_standard_error("answered\n", 9);
  give_box_socket();
}

bool unless() {
  // Asked while the box is open: the wait is under way, so the box may be
  // answered now (or the wait cut short).
  if (unless_now.load() != 0) return true;
  answer_now = 1;
  return false;
}

bool cut_short() {
  unless_now = 1;
  return true;
}

[[noreturn]] void end_waiting_for_the_box(bool (*until)()) {
  std::thread(hold_a_box_open).detach();
  while (box_opened.load() == 0) sleep_ms(POLL_MS);
  process_end end;
  end.code = END_CODE;
  end.line = END_TEXT;
  end.wait_for_open_box_unless = until;
  end_process(end);
}

TEST_F(EndRoutineOrderDeathTest, AnEndThatWaitsForAnOpenBoxEndsAfterItsAnswer) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        end_waiting_for_the_box(unless);
      },
      ::testing::ExitedWithCode(END_CODE), "^answered\n" + program_line(END_TEXT) + "$");
}

TEST_F(EndRoutineOrderDeathTest, AnEndThatWaitsForAnOpenBoxEndsAtOnceWhenToldTo) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        end_waiting_for_the_box(cut_short);
      },
      ::testing::ExitedWithCode(END_CODE), "^" + program_line(END_TEXT) + "$");
}

}  // namespace
