// Event-trap tables. No trap is armed in this system; the timer thread still
// polls its table as the trap statements expect.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t TIMER_TRAP_CAPACITY = 1;

struct timer_trap {
  uint8_t in_use;
  int32_t handler;  // 0 = none
  uint8_t enabled;
  uint8_t fired;
  double interval_seconds;
  double last_seconds;
};

extern timer_trap timer_traps[TIMER_TRAP_CAPACITY];
// The table's handshake with the timer thread (see shared_state.h): a
// statement that changes the table stores ASKED, waits for GRANTED (stored by
// the timer thread, which then leaves the table alone), changes it and
// stores FREE.
constexpr int32_t TIMER_TABLE_FREE = 0;
constexpr int32_t TIMER_TABLE_ASKED = 1;
constexpr int32_t TIMER_TABLE_GRANTED = 2;
extern std::atomic<int32_t> timer_table_lock;

// Start-up: key traps for F1-F12 and the arrow keys, timer entry 0 in use.
void event_traps_init();
// True when some entry can fall due (in use, with a handler, enabled).
bool timer_traps_armed();
// One scan of the timer table at time now (seconds); marks due traps fired
// and raises event_pending. True when a statement asked for the table meanwhile.
bool timer_traps_scan(double now_seconds);
