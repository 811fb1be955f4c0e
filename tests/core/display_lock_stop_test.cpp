// A statement waiting for the display lock when the program is told to stop:
// the main loop's exit path builds no more frames and so never grants the
// lock; the waiting program thread must park as INPUT's wait does, so that
// the exit path can end the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "runtime/core/host/main_loop.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr unsigned HANG_ALARM_SECONDS = 5;
constexpr uint32_t POLL_MS = 1;
constexpr int LOCK_GRANTED = 3;

class DisplayLockStopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DisplayLockStopDeathTest, TheCloseButtonEndsTheProcessWhileAStatementWaitsForTheLock) {
  EXPECT_EXIT(
      {
        alarm(HANG_ALARM_SECONDS);
        set_up_screen();
        main_loop_started = 1;
        std::thread([] {
          display_lock_take();
          std::_Exit(LOCK_GRANTED);  // nobody grants it in this test
        }).detach();
        while (display_lock_state.load() != DISPLAY_LOCK_REQUESTED) sleep_ms(POLL_MS);
        close_request = CLOSE_BY_BUTTON;
        threads_parked = PARKED_TIMER;  // no timer thread runs here
        int32_t toggle = 0;
        main_loop_pass(toggle);  // the exit path: ends the process once the program parks
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
