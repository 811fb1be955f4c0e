// The worker threads, the main loop's pacing and the exit path.
#pragma once
#include <cstdint>

constexpr uint32_t MAIN_LOOP_SLEEP_MS = 1;
constexpr uint32_t MAIN_LOOP_FIRST_SLEEP_MS = 15;
constexpr uint32_t PARK_POLL_MS = 16;
constexpr uint32_t TIMER_POLL_MS = 1;
// While no trap is armed nothing can fall due: the timer thread polls slower.
constexpr uint32_t TIMER_IDLE_POLL_MS = 50;
constexpr uint32_t MS_PER_DAY = 86400000;
constexpr double BIOS_TICKS_PER_MS = 0.0182;

// Thread entries (no argument).
void program_thread();
void timer_thread();
void main_loop_thread();

// One pass of the main loop; toggle alternates frame passes and lock-key passes.
void main_loop_pass(int32_t& toggle);

// Ticks since midnight for a time of day in ms (wraps at MS_PER_DAY).
uint32_t bios_ticks_for(uint32_t ms_since_midnight);
// Writes the current tick count into the three low-memory bytes.
void update_bios_tick_count();
uint32_t read_bios_tick_count();

// Stops the workers and ends the process with process_exit_code.
[[noreturn]] void exit_path();
