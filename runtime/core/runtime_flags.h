// Flags shared by the program, timer, main-loop and window threads.
// Every flag is atomic: the threads coordinate only by polling them.
// stop_request is always stored before event_pending, so a thread that sees
// event_pending also sees stop_request (sequentially consistent stores).
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> event_pending;      // a statement-boundary check is due
extern std::atomic<uint32_t> pending_error;     // error waiting for the boundary; 0 none
extern std::atomic<int32_t> retry_statement;    // check_events asks to repeat the statement
extern std::atomic<uint8_t> stop_request;       // every thread must stop now
extern std::atomic<uint8_t> exit_now;           // the program is over
extern std::atomic<uint8_t> pause_request;      // bit 0: hold the program at its next boundary
extern std::atomic<int32_t> close_request;      // bit 0 close button, bit 1 break keys
extern std::atomic<int32_t> program_handles_close;
extern std::atomic<int32_t> threads_parked;     // bit 0 program thread, bit 1 timer thread
extern std::atomic<int32_t> events_held;        // boundary checks return at once
// A critical error raised inside a signal handler, waiting for the main loop
// to show it and end the process (raise_error_from_signal); 0 none. Written
// by the handler (first one wins), read by the main-loop and program threads.
extern std::atomic<int32_t> signalled_error;
static_assert(std::atomic<int32_t>::is_always_lock_free, "signal handlers store into these words");

// The frame handshake: words the text screen, INPUT and the keys share with
// the frame builder (runtime/display), kept here so that the layers below the
// display need not include it. software_frame.h re-exports them.
constexpr int32_t DISPLAY_LOCK_IDLE = 0;
constexpr int32_t DISPLAY_LOCK_REQUESTED = 1;
constexpr int32_t DISPLAY_LOCK_GRANTED = 2;
constexpr int32_t AUTODISPLAY_ONE_FRAME = -1;  // one frame asked for while manual
extern std::atomic<int32_t> autodisplay;           // 1 auto, 0 manual, -1 one frame asked
extern std::atomic<int32_t> display_lock_state;    // 0 idle, 1 requested, 2 granted
extern std::atomic<int32_t> main_loop_started;
extern std::atomic<int32_t> previous_cells_valid;
extern std::atomic<int32_t> screen_hidden;
extern std::atomic<uint32_t> blink_counter;
extern std::atomic<int32_t> full_redraw_request;   // set by the fullscreen key

constexpr int32_t PARKED_PROGRAM = 1;
constexpr int32_t PARKED_TIMER = 2;
constexpr int32_t PARKED_ALL = PARKED_PROGRAM | PARKED_TIMER;

extern int32_t process_exit_code;  // always 0 in this system
extern double redisplay_rate;      // redraws per second asked of the window

// Time base of the tick count (set at start-up).
extern int32_t clock_base_ms;
extern int32_t midnight_ms;

// Returns every shared flag to its start value (start-up and tests).
void reset_runtime_flags();
