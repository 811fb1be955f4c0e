#include "runtime/display/software_frame.h"

#include <cstdlib>

#include "runtime/platform/platform.h"

frame_slot frame_pool[FRAME_SLOT_COUNT];

std::atomic<int32_t> autodisplay{1};
std::atomic<int32_t> display_lock_state{0};
std::atomic<int32_t> main_loop_started{0};
std::atomic<int32_t> previous_cells_valid{0};
std::atomic<int32_t> screen_hidden{0};
std::atomic<uint32_t> blink_counter{0};

void frame_pool_reset() {
  for (frame_slot& slot : frame_pool) {
    std::free(slot.pixels);
    slot.state = FRAME_FREE;
    slot.frame_order = 0;
    slot.pixels = nullptr;
    slot.width = 0;
    slot.height = 0;
    slot.capacity = 0;
  }
}

namespace {
constexpr int32_t LOCK_REQUESTED = 1;
constexpr int32_t LOCK_GRANTED = 2;
constexpr int32_t ONE_FRAME_REQUESTED = -1;

void grant_display_lock() {
  int32_t requested = LOCK_REQUESTED;
  if (display_lock_state.compare_exchange_strong(requested, LOCK_GRANTED)) sleep_ms(0);
}
}  // namespace

// Frames are not drawn yet: a pass serves the display lock and completes a
// one-frame request, so that the statements that wait on them go on.
void build_software_frame() {
  grant_display_lock();
  grant_display_lock();
  int32_t one_frame = ONE_FRAME_REQUESTED;
  autodisplay.compare_exchange_strong(one_frame, 0);
}
