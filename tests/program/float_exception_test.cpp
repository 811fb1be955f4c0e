// SIGFPE is critical error 11. A sent signal is only recorded: the main loop
// shows the box and ends the process, and the program is held meanwhile. A
// processor fault shows the box from the faulting thread and ends there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "program/counting_program.h"
#include "runtime/core/host/main_loop.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/wait_until.h"

namespace {

constexpr uint32_t IDLE_MS = 100;  // a sleep of a thread that only waits to be ended
constexpr unsigned HANG_ALARM_SECONDS = 10;

std::atomic<int> divisor{0};
std::atomic<int> after_division{0};

// Integer division by zero: a processor fault on x86-64, si_code FPE_INTDIV.
// The undefined-behaviour sanitizer would stop at it first; the fault is the
// point here.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
  volatile int numerator = 1;
  volatile int quotient = numerator / divisor.load();
  (void)quotient;
  after_division = 1;
}

class FloatExceptionDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    reset_runtime();
  }
  void TearDown() override { reset_runtime_flags(); }
};

TEST_F(FloatExceptionDeathTest, ASentSignalReturnsHoldsTheProgramAndTheMainLoopShowsTheBox) {
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        install_float_exception_handler();
        raise(SIGFPE);  // sent, not a fault: the handler returns
        std::fprintf(stderr, "returned with %d\n", signalled_error.load());
        std::atomic<int> check_returned{0};
        std::thread program([&] {
          check_events(LINE_PRINT_NUMBER, 0, nullptr);
          check_returned = 1;
        });
        program.detach();
        // Held: it does not come back while the test watches.
        const bool ran_on = wait_until([&] { return check_returned.load() != 0; }, QUIET_MS);
        std::fprintf(stderr, "program %s\n", ran_on ? "ran on" : "held");
        int32_t toggle = 0;
        main_loop_pass(toggle);  // shows the box and ends the process
        std::fprintf(stderr, "main loop went on\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0),
      "returned with 11\nprogram held\n\\[box\\] Critical Error \\| Division by zero \\| 4096\n$");
}

TEST_F(FloatExceptionDeathTest, AFaultShowsTheBoxFromItsOwnThreadAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        print_message_boxes(IDOK);  // shown from the fault's signal handler
        install_float_exception_handler();
        std::thread faulting(divide_by_zero);
        faulting.detach();
        // No main-loop pass: the faulting thread ends the process itself.
        for (;;) sleep_ms(IDLE_MS);
      },
      ::testing::ExitedWithCode(0), "^\\[box\\] Critical Error \\| Division by zero \\| 4096\n$");
  EXPECT_EQ(after_division.load(), 0);
}

TEST_F(FloatExceptionDeathTest, TheExitPathShowsASignalledErrorInsteadOfWaitingForTheHeldProgram) {
  EXPECT_EXIT(
      {
        record_message_boxes(IDOK);
        install_float_exception_handler();
        raise(SIGFPE);
        threads_parked = PARKED_TIMER;  // the program thread is held, never parks
        exit_path();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "\\[box\\] Critical Error \\| Division by zero \\| 4096\n$");
}

TEST(FloatException, TheFirstSignalledErrorWins) {
  reset_runtime_flags();
  raise_error_from_signal(ERROR_DIVISION_BY_ZERO, false);
  raise_error_from_signal(CRITICAL_TIMER_TABLE, false);
  EXPECT_EQ(signalled_error.load(), ERROR_DIVISION_BY_ZERO);
  EXPECT_EQ(event_pending.load(), 1);
  reset_runtime_flags();
}

}  // namespace
