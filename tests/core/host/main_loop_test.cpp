/*
 * Drives the host side of the runtime through its global flags and checks what comes back: the
 * BIOS tick count, single passes of the main loop, the exit path, and the timer traps with their
 * thread. MainLoopTest cases run in this process between two resets, because the flags are shared
 * and outlive a test. Cases that end the process run in a death-test child and report through its
 * exit code. The threads agree through stop_request, event_pending and threads_parked, and the
 * later tests pin down those handshakes.
 */
#include "runtime/core/host/main_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "runtime/core/event_traps.h"
#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/wait_until.h"

namespace {

struct tick_case {
  uint32_t ms_since_midnight;
  uint32_t ticks;
};

// Truncation holds up to the end of the day: 86399999 ms * 18.2 / 1000 is 1572479.98 and gives
// 1572479.
TEST(BiosTickCount, RunsFromMidnightAt18Point2PerSecondAndWrapsDaily) {
  const tick_case cases[] = {
      {0, 0},
      {54, 0},            // 0.98 ticks, truncated
      {55, 1},            // 1.001
      {1000, 18},         // 18.2
      {3600000, 65520},   // one hour
      {86399999, 1572479},
      {86400000, 0},      // wraps to 0 after a whole day
      {86400000 + 1000, 18},
  };
  for (const tick_case& c : cases) EXPECT_EQ(bios_ticks_for(c.ms_since_midnight), c.ticks) << c.ms_since_midnight;
}

TEST(BiosTickCount, StoredLowByteFirstInThreeBytes) {
  low_memory_init();
  clock_base_ms = static_cast<int32_t>(clock_ms());
  midnight_ms = 86399999 - 5;  // just before midnight, within a few ms
  update_bios_tick_count();
  const uint32_t ticks = read_bios_tick_count();
  // Either just before the wrap or just after it.
  EXPECT_TRUE(ticks >= 1572470 || ticks <= 2) << ticks;
  // The largest count of a day, 1572479, is 0x17FE7F and needs only three bytes.
  EXPECT_EQ(emulated_low_memory[BIOS_TICK_COUNT_OFFSET + 3], 0);
  // One hour is exactly 65520 ticks (0xFFF0) and the next tick is 55 ms away, so a short delay
  // before the update still gives the bytes F0, FF, 00.
  midnight_ms = 3600000;
  clock_base_ms = static_cast<int32_t>(clock_ms());
  update_bios_tick_count();
  EXPECT_EQ(emulated_low_memory[BIOS_TICK_COUNT_OFFSET], 65520 & 0xFF);
  EXPECT_EQ(emulated_low_memory[BIOS_TICK_COUNT_OFFSET + 1], 65520 >> 8);
  EXPECT_EQ(emulated_low_memory[BIOS_TICK_COUNT_OFFSET + 2], 0);
}

// Each case starts from the runtime's start and leaves it so.
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
  void TearDown() override { reset_runtime(); }
};
using TimerTrapsTest = MainLoopTest;
using TimerThreadTest = MainLoopTest;

TEST_F(MainLoopTest, BlinkCounterAdvancesOnEveryOtherPassEvenWithoutAutodisplay) {
  autodisplay = 0;
  const uint32_t start = blink_counter.load();
  // The pass keeps its alternation in the caller's toggle, so the same variable has to go into
  // each pass.
  int32_t toggle = 0;
  const int64_t before = clock_ms();
  for (int pass = 0; pass < 4; ++pass) main_loop_pass(toggle);
  EXPECT_EQ(blink_counter.load() - start, 2u);
  EXPECT_GE(clock_ms() - before, 4 * 16);  // each pass sleeps 15 + 1 ms at least
}

TEST_F(MainLoopTest, OneFrameRequestIsAnsweredOnAFramePass) {
  autodisplay = -1;
  int32_t toggle = 0;
  main_loop_pass(toggle);
  EXPECT_EQ(autodisplay.load(), 0);
}

class ExitPathTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test program anew for the child instead of going on from a plain
  // fork, which copes badly with threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitPathTest, ExitNowEndsTheProcessWithCodeZeroOnceThreadsAreParked) {
  EXPECT_EXIT(
      {
        low_memory_init();
        reset_runtime_flags();
        threads_parked = PARKED_ALL;
        exit_now = 1;
        int32_t toggle = 0;
        for (;;) main_loop_pass(toggle);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ExitPathTest, CloseRequestEndsAtTheStartOfThePassUnlessTheProgramHandlesIt) {
  EXPECT_EXIT(
      {
        low_memory_init();
        reset_runtime_flags();
        threads_parked = PARKED_ALL;
        close_request = 1;
        int32_t toggle = 0;
        main_loop_pass(toggle);
        std::fprintf(stderr, "pass returned");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  // Code 3 is the wanted result here: it is reached only when the pass returns instead of ending
  // the process.
  EXPECT_EXIT(
      {
        low_memory_init();
        reset_runtime_flags();
        close_request = 1;
        program_handles_close = 1;
        int32_t toggle = 0;
        main_loop_pass(toggle);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(ExitPathTest, WaitsForBothThreadsAndStoresStopBeforeEvent) {
  EXPECT_EXIT(
      {
        reset_runtime_flags();
        // Stand-ins for the program and timer threads.
        start_thread([] {
          while (event_pending.load() == 0) sleep_ms(1);
          // Code 4 reports that the event became visible before the stop, so a thread woken by the
          // event could miss the stop.
          if (stop_request.load() == 0) std::_Exit(4);
          threads_parked.fetch_or(PARKED_PROGRAM);
        });
        start_thread([] {
          while (stop_request.load() == 0) sleep_ms(1);
          sleep_ms(50);
          threads_parked.fetch_or(PARKED_TIMER);
        });
        exit_path();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TimerTrapsTest, FirstDueCheckArmsThenFiresAndCatchesUp) {
  timer_trap& trap = timer_traps[0];
  trap.handler = 1;
  trap.enabled = 1;
  trap.interval_seconds = 1.0;
  trap.last_seconds = 0.0;

  EXPECT_FALSE(timer_traps_scan(5.0));
  EXPECT_DOUBLE_EQ(trap.last_seconds, 5.0);  // armed, not fired
  EXPECT_EQ(trap.fired, 0);
  timer_traps_scan(5.5);
  EXPECT_EQ(trap.fired, 0);
  EXPECT_EQ(event_pending.load(), 0);
  timer_traps_scan(6.1);
  EXPECT_EQ(trap.fired, 1);
  // The trap moves on by its interval, 5.0 + 1.0, and not to the scan time 6.1, so late scans do
  // not add up to a drift.
  EXPECT_DOUBLE_EQ(trap.last_seconds, 6.0);
  EXPECT_EQ(event_pending.load(), 1);
  timer_traps_scan(20.0);  // fired traps wait for their handler
  EXPECT_DOUBLE_EQ(trap.last_seconds, 6.0);
  trap.fired = 0;
  // One more interval would give 7.0, still 3 seconds behind.
  timer_traps_scan(10.0);  // a whole interval behind: restart from now
  EXPECT_DOUBLE_EQ(trap.last_seconds, 10.0);
}

TEST_F(TimerTrapsTest, TheSystemsOnlyEntryNeverFires) {
  for (double now : {0.5, 1.0, 100.0}) timer_traps_scan(now);
  EXPECT_EQ(event_pending.load(), 0);
  EXPECT_EQ(timer_traps[0].in_use, 1);
}

TEST_F(TimerThreadTest, ReturnsAndMarksItselfParkedAfterStop) {
  std::thread timer(timer_thread);
  EXPECT_EQ(threads_parked.load(), 0);
  stop_request = 1;
  timer.join();
  EXPECT_EQ(threads_parked.load(), PARKED_TIMER);
}

TEST_F(TimerThreadTest, GrantsTheTableLock) {
  std::thread timer(timer_thread);
  // The asker sets ASKED, the timer thread answers with GRANTED, and the asker alone gives the
  // lock back by storing FREE.
  timer_table_lock = TIMER_TABLE_ASKED;
  EXPECT_TRUE(wait_until([] { return timer_table_lock.load() == TIMER_TABLE_GRANTED; })) << "not granted";
  timer_table_lock = TIMER_TABLE_FREE;
  stop_request = 1;
  timer.join();
}

}  // namespace
