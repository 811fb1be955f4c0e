#include "runtime/core/runtime_flags.h"

std::atomic<int32_t> event_pending{0};
std::atomic<uint32_t> pending_error{0};
std::atomic<int32_t> retry_statement{0};
std::atomic<uint8_t> stop_request{0};
std::atomic<uint8_t> exit_now{0};
std::atomic<uint8_t> pause_request{0};
std::atomic<uint32_t> program_holds{0};
std::atomic<int32_t> close_request{0};
std::atomic<int32_t> program_handles_close{0};
std::atomic<int32_t> threads_parked{0};
std::atomic<int32_t> events_held{0};
std::atomic<int32_t> signalled_error{0};
std::atomic<uint32_t> window_reads_asked{0};
std::atomic<uint32_t> window_reads_done{0};
std::atomic<int32_t> window_reads_served{0};

std::atomic<int32_t> autodisplay{1};
std::atomic<int32_t> display_lock_state{DISPLAY_LOCK_IDLE};
std::atomic<int32_t> main_loop_started{0};
std::atomic<int32_t> previous_cells_valid{0};
std::atomic<int32_t> screen_hidden{0};
std::atomic<uint32_t> blink_counter{0};
std::atomic<int32_t> full_redraw_request{0};

int32_t process_exit_code = 0;
double redisplay_rate = 60.0;
int32_t clock_base_ms = 0;
int32_t midnight_ms = 0;

void reset_runtime_flags() {
  event_pending = 0;
  pending_error = 0;
  retry_statement = 0;
  stop_request = 0;
  exit_now = 0;
  pause_request = 0;
  program_holds = 0;
  close_request = 0;
  program_handles_close = 0;
  threads_parked = 0;
  events_held = 0;
  signalled_error = 0;
  window_reads_asked = 0;
  window_reads_done = 0;
  window_reads_served = 0;
}
