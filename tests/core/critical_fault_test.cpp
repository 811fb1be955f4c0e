// A processor fault (an integer division by zero, si_code FPE_INTDIV) ends
// the process with the "Division by zero" box and code 0 whatever thread it
// lands on and whatever lock that thread holds: the faulting thread ends the
// process itself, so nothing depends on the main loop, which may be the
// faulting thread or be blocked on a lock the faulting thread holds. Each
// case runs in a forked child with a box process and no display, so the box
// is its one line on standard error; an alarm ends a child that hangs.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/core/host/main_loop.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "tests/support/division_fault.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr unsigned HANG_ALARM_SECONDS = 10;
constexpr uint32_t IDLE_MS = 50;
constexpr char CRITICAL_LINE[] = "^Critical Error: Division by zero\n$";

// The main loop as the exit path and the signalled errors need it.
[[noreturn]] void run_main_loop() {
  int32_t toggle = 0;
  for (;;) main_loop_pass(toggle);
}

enum class held_lock { none, keyboard_state, frame_pool, box_socket };

struct fault_case {
  const char* name;
  bool on_main_loop;  // the thread that runs the main loop faults; else another does
  held_lock lock;     // held by the faulting thread; the main loop waits for it
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

const fault_case CASES[] = {
    {"main_loop_thread", true, held_lock::none},
    {"other_thread_main_loop_running", false, held_lock::none},
    {"holding_keyboard_state_lock", false, held_lock::keyboard_state},
    {"holding_frame_pool_lock", false, held_lock::frame_pool},
    {"holding_box_socket_lock", false, held_lock::box_socket},
    {"main_loop_holding_keyboard_state_lock", true, held_lock::keyboard_state},
    {"main_loop_holding_frame_pool_lock", true, held_lock::frame_pool},
};

pthread_mutex_t* mutex_of(held_lock lock) {
  if (lock == held_lock::keyboard_state) return &keyboard_state_lock;
  if (lock == held_lock::frame_pool) return &frame_pool_lock;
  return nullptr;
}

// The faulting thread: takes its lock, then faults.
void fault_holding(held_lock lock) {
  if (pthread_mutex_t* mutex = mutex_of(lock)) pthread_mutex_lock(mutex);
  if (lock == held_lock::box_socket) take_box_socket();
  divide_by_zero();
}

std::atomic<int> lock_taken{0};

[[noreturn]] void run_child(const fault_case& c) {
  alarm(HANG_ALARM_SECONDS);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("PATH", EMPTY_PROGRAM_PATH, 1);  // the box finds no tool on PATH to show itself with
  start_message_box_process();  // while the child has one thread
  set_up_screen();
  main_loop_started = 1;
  install_division_fault_handler();
  if (c.on_main_loop) {
    // The main loop itself faults after a pass, holding the lock.
    std::thread([lock = c.lock] {
      int32_t toggle = 0;
      main_loop_pass(toggle);
      fault_holding(lock);
    }).detach();
  } else {
    std::thread([lock = c.lock] {
      if (pthread_mutex_t* mutex = mutex_of(lock)) pthread_mutex_lock(mutex);
      if (lock == held_lock::box_socket) take_box_socket();
      lock_taken = 1;
      divide_by_zero();
    }).detach();
    while (lock_taken.load() == 0) sleep_ms(1);
    // The main loop takes the lock the faulting thread holds before it
    // could raise anything (a frame, the lock keys, a box), and waits.
    std::thread([lock = c.lock] {
      if (pthread_mutex_t* mutex = mutex_of(lock)) pthread_mutex_lock(mutex);
      if (lock == held_lock::box_socket) take_box_socket();
      run_main_loop();
    }).detach();
  }
  for (;;) sleep_ms(IDLE_MS);
}

class CriticalFaultDeathTest : public ::testing::TestWithParam<fault_case> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(CriticalFaultDeathTest, ShowsTheBoxAndEndsWithCodeZero) {
  EXPECT_EXIT(run_child(GetParam()), ::testing::ExitedWithCode(0), CRITICAL_LINE);
}

INSTANTIATE_TEST_SUITE_P(Threads, CriticalFaultDeathTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
