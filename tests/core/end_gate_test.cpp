// One end for the process: the first thread to decide the end takes it and
// every later decision is held, so the exit code and the words on standard
// error are the first decision's, whatever the order. Each case runs in a
// forked child; an alarm ends a child that hangs.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "tests/support/division_fault.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr unsigned HANG_ALARM_SECONDS = 10;
constexpr uint32_t POLL_MS = 1;
constexpr int FIRST_CODE = 7;
constexpr int LATER_CODE = 3;
constexpr int WENT_ON = 5;
// The lost-server line, named for this test program, and nothing else.
std::string lost_line_only() {
  return std::string("^") + program_invocation_short_name + ": lost the connection to the X server\n$";
}

void wait_for_held_threads(int32_t count) {
  while (threads_held_for_process_end() < count) sleep_ms(POLL_MS);
}

class EndGateDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EndGateDeathTest, AnEndDecidedLaterIsHeldAndTheFirstCodeStands) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        if (!take_process_end()) std::_Exit(10);
        if (!take_process_end()) std::_Exit(11);  // still this thread's
        std::thread([] { end_process(LATER_CODE); }).detach();
        wait_for_held_threads(1);
        end_process(FIRST_CODE);
      },
      ::testing::ExitedWithCode(FIRST_CODE), "^$");
}

// The lost-server end has taken the end when a critical error comes, raised
// or by a fault: no box, and the code and line are the lost server's.
TEST_F(EndGateDeathTest, ACriticalErrorWhileTheLostServerEndRunsShowsNoBox) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        reset_runtime_flags();
        record_message_boxes(IDOK);
        install_division_fault_handler();
        if (!take_process_end()) std::_Exit(10);  // as end_process does first
        std::thread([] { raise_error(CRITICAL_VARIABLE_POOL); }).detach();
        std::thread(divide_by_zero).detach();
        wait_for_held_threads(2);
        end_for_lost_x_server();
      },
      ::testing::ExitedWithCode(EXIT_CODE_X_FAILURE), lost_line_only());
}

// The server goes while a critical box is open and the box is answered: the
// lost-server end came second and is held, the critical error's end stands.
std::atomic<int> lost_end_started{0};

int box_answered_after_the_lost_server_end(const char*, const char*, uint32_t) {
  lost_end_started = 1;
  std::thread([] { end_for_lost_x_server(); }).detach();
  wait_for_held_threads(1);
  return IDOK;
}

TEST_F(EndGateDeathTest, TheLostServerEndUnderAnAnsweredCriticalBoxIsHeld) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        reset_runtime_flags();
        message_box_hook = box_answered_after_the_lost_server_end;
        raise_error(CRITICAL_VARIABLE_POOL);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// Another thread takes the end while the program's error box is open: after
// the answer the program runs no further statement.
int yes_after_another_thread_took_the_end(const char*, const char*, uint32_t) {
  std::thread([] {
    if (!take_process_end()) std::_Exit(10);
    wait_for_held_threads(1);
    end_process(FIRST_CODE);
  }).detach();
  while (!process_end_taken_elsewhere()) sleep_ms(POLL_MS);
  return IDYES;
}

TEST_F(EndGateDeathTest, AnErrorBoxAnsweredAfterTheEndWasTakenRunsNothingMore) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        reset_runtime();
        message_box_hook = yes_after_another_thread_took_the_end;
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        check_events(1, 0, nullptr);
        std::_Exit(WENT_ON);
      },
      ::testing::ExitedWithCode(FIRST_CODE), "^$");
}

}  // namespace
