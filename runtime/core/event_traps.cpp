/*
 * Holds the key-trap and timer-trap tables and works out when a timer trap falls due.
 * event_traps_init fills them without the handshake, so it has to run before the timer thread
 * starts. That thread then calls timer_traps_scan, which raises event_pending for a due entry, and
 * timer_traps_armed, which sets its polling pace.
 */
#include "runtime/core/event_traps.h"

#include <cmath>

#include "runtime/core/runtime_flags.h"

timer_trap timer_traps[TIMER_TRAP_CAPACITY];
std::atomic<int32_t> timer_table_lock{TIMER_TABLE_FREE};

namespace {
constexpr int32_t KEY_TRAP_COUNT = 31;

struct key_trap {
  uint32_t key_code;
  int32_t handler;  // 0 = none
  uint8_t enabled;
  uint8_t fired;
};

// Slot 0 unused; 1-10 F1-F10, 11-12 F11-F12, 13-16 the arrows, the rest free.
key_trap key_traps[KEY_TRAP_COUNT + 1];
int32_t timer_trap_count = 0;

constexpr uint32_t F1_CODE = 0x3B00;
constexpr uint32_t F11_CODE = 0x8500;
constexpr uint32_t F12_CODE = 0x8600;
constexpr uint32_t KEY_CODE_STEP = 0x100;
constexpr uint32_t ARROW_CODES[] = {0x4800, 0x4B00, 0x4D00, 0x5000};  // up, left, right, down
constexpr int32_t FUNCTION_KEYS_BEFORE_F11 = 10;
}  // namespace

void event_traps_init() {
  for (key_trap& trap : key_traps) trap = key_trap{};
  int32_t slot = 1;
  // Codes rise by 0x100 per key, so F10 gets 0x3B00 + 9 * 0x100 = 0x4400; F11 and F12 lie outside
  // that run.
  for (int32_t i = 0; i < FUNCTION_KEYS_BEFORE_F11; ++i) key_traps[slot++].key_code = F1_CODE + KEY_CODE_STEP * i;
  key_traps[slot++].key_code = F11_CODE;
  key_traps[slot++].key_code = F12_CODE;
  for (uint32_t code : ARROW_CODES) key_traps[slot++].key_code = code;
  for (timer_trap& trap : timer_traps) trap = timer_trap{};
  timer_traps[0].in_use = 1;
  timer_traps[0].interval_seconds = 0.0;
  timer_trap_count = 1;
  timer_table_lock = TIMER_TABLE_FREE;
}

bool timer_traps_armed() {
  for (int32_t i = 0; i < timer_trap_count; ++i) {
    const timer_trap& trap = timer_traps[i];
    if (trap.in_use != 0 && trap.handler != 0 && trap.enabled != 0) return true;
  }
  return false;
}

bool timer_traps_scan(double now) {
  for (int32_t i = 0; i < timer_trap_count; ++i) {
    timer_trap& trap = timer_traps[i];
    // A trap still marked fired is passed over, so missed periods do not pile up.
    if (trap.in_use == 0 || trap.handler == 0 || trap.enabled == 0 || trap.fired != 0) continue;
    if (now - trap.last_seconds <= trap.interval_seconds) continue;
    if (trap.last_seconds == 0.0) {
      trap.last_seconds = now;  // the first due check only arms the timer
    } else {
      trap.last_seconds += trap.interval_seconds;
      // Keeps the timer on its own beat unless a whole further interval was lost: with interval 2
      // and last 10, a scan at 12.5 leaves 12, one at 17 restarts from 17.
      if (std::fabs(now - trap.last_seconds) >= trap.interval_seconds) trap.last_seconds = now;
      trap.fired = 1;
      event_pending = 1;
    }
    if (timer_table_lock.load() == TIMER_TABLE_ASKED) return true;  // a statement wants the table
  }
  return false;
}
