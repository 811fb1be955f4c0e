// The program, timer and main-loop threads and the orderly end of the process.
#include "runtime/core/host/main_loop.h"

#include "runtime/core/event_traps.h"
#include "runtime/core/host/startup.h"
#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/platform/platform.h"

namespace {
constexpr double SECONDS_PER_MS = 0.001;
constexpr uint32_t BYTE_MASK = 0xFF;
constexpr int BITS_PER_BYTE = 8;
}  // namespace

void program_thread() {
  name_current_thread("program");
  hosted_program.routine(0);
}

void timer_thread() {
  name_current_thread("timer");
  for (;;) {
    // Granted only here, between scans, so no scan is under way when the statement changes the
    // table; scanning resumes once it stores FREE.
    if (timer_table_lock.load() == TIMER_TABLE_ASKED) timer_table_lock = TIMER_TABLE_GRANTED;
    // A true result means the table was asked for during the scan, so the sleep is skipped and the
    // grant follows at once.
    if (timer_table_lock.load() == TIMER_TABLE_FREE && timer_traps_scan(clock_ms() * SECONDS_PER_MS)) continue;
    sleep_ms(timer_traps_armed() ? TIMER_POLL_MS : TIMER_IDLE_POLL_MS);
    if (stop_request.load() != 0) {
      threads_parked.fetch_or(PARKED_TIMER);
      return;
    }
  }
}

uint32_t bios_ticks_for(uint32_t ms_since_midnight) {
  const uint32_t day_ms = ms_since_midnight % MS_PER_DAY;
  // The fraction is dropped: 86401000 ms wraps to 1000 ms, which gives 18.2 and so 18 ticks.
  return static_cast<uint32_t>(day_ms * BIOS_TICKS_PER_MS);
}

void update_bios_tick_count() {
  // Unsigned arithmetic keeps the elapsed time right when the 32-bit clock values wrap between the
  // base and now.
  const uint32_t t = static_cast<uint32_t>(clock_ms()) - static_cast<uint32_t>(clock_base_ms) +
                     static_cast<uint32_t>(midnight_ms);
  const uint32_t ticks = bios_ticks_for(t);
  uint8_t* bytes = emulated_low_memory + BIOS_TICK_COUNT_OFFSET;
  // Lowest byte first. Three bytes are enough, as the last ms of a day gives 1572479 ticks
  // (0x17FE7F), stored as 7F, FE, 17.
  bytes[0] = static_cast<uint8_t>(ticks & BYTE_MASK);
  bytes[1] = static_cast<uint8_t>((ticks >> BITS_PER_BYTE) & BYTE_MASK);
  bytes[2] = static_cast<uint8_t>((ticks >> (2 * BITS_PER_BYTE)) & BYTE_MASK);
}

uint32_t read_bios_tick_count() {
  const uint8_t* bytes = emulated_low_memory + BIOS_TICK_COUNT_OFFSET;
  return bytes[0] | (bytes[1] << BITS_PER_BYTE) | (bytes[2] << (2 * BITS_PER_BYTE));
}

void exit_path() {
  stop_request = 1;  // before event_pending: whoever sees the event sees the stop
  event_pending = 1;
  // A thread held by a signalled critical error never parks: its box ends
  // the process instead.
  while (threads_parked.load() != PARKED_ALL) {
    // The main loop makes no further passes from here, so an error signalled during the wait has
    // to be raised in this loop.
    raise_signalled_error();
    sleep_ms(PARK_POLL_MS);
  }
  // No files or devices are ever opened in this system.
  end_process(process_exit_code);
}

void main_loop_pass(int32_t& toggle) {
  raise_signalled_error();
  if (close_request.load() != 0 && program_handles_close.load() == 0) exit_path();
  update_bios_tick_count();
  sleep_ms(MAIN_LOOP_FIRST_SLEEP_MS);
  sleep_ms(MAIN_LOOP_SLEEP_MS);
  if (exit_now.load() != 0) exit_path();
  // With toggle starting at 0 the first pass is a frame pass. The sleeps add up to 16 ms a pass,
  // so each kind comes round about every 32 ms at best.
  toggle ^= 1;
  if (toggle == 1) {
    if (autodisplay.load() != 0) build_software_frame();
    // Counted even with autodisplay off, so the blink phase keeps moving.
    blink_counter.fetch_add(1);
  } else {
    sync_lock_keys();
  }
}

void main_loop_thread() {
  name_current_thread("main_loop");
  int32_t toggle = 0;
  for (;;) main_loop_pass(toggle);
}
