// Globals of the frame builder and the start values of the pool and builder.
#include "runtime/display/software_frame.h"

#include <cstdlib>
#include <cstring>

// Free from the start, as frame_pool_reset leaves them.
static_assert(FRAME_SLOT_COUNT == 3);
frame_slot frame_pool[FRAME_SLOT_COUNT] = {
    {{FRAME_FREE}, 0, nullptr, 0, 0, 0, 0},
    {{FRAME_FREE}, 0, nullptr, 0, 0, 0, 0},
    {{FRAME_FREE}, 0, nullptr, 0, 0, 0, 0},
};


std::atomic<int32_t> software_screen_layer{1};
std::atomic<int32_t> frame_pixel_width{0};
std::atomic<int32_t> frame_pixel_height{0};
std::atomic<int64_t> next_frame_order{1};
std::atomic<int64_t> last_finished_order{0};

// No buffer yet; the size 1 matches no page, so the first text pass starts
// from scratch.
uint8_t* previous_cells = nullptr;
int32_t previous_cells_size = 1;
uint32_t palette_copy[256];
int32_t previous_blink_phase = 0;
int32_t previous_cursor_phase = 0;
int32_t previous_cursor_column = -1;
int32_t previous_cursor_row = -1;
int32_t previous_cursor_visible = -1;
int32_t previous_cursor_start_line = -1;
int32_t previous_cursor_end_line = -1;

void frame_pool_reset() {
  pthread_mutex_lock(&frame_pool_lock);
  for (frame_slot& slot : frame_pool) {
    std::free(slot.pixels);
    slot.state = FRAME_FREE;
    slot.frame_order = 0;
    slot.pixels = nullptr;
    slot.width = 0;
    slot.height = 0;
    slot.capacity = 0;
    slot.hold_stamp = 0;
  }
  pthread_mutex_unlock(&frame_pool_lock);
  frame_slot_contents_forget();
}

void frame_builder_reset() {
  std::free(previous_cells);
  previous_cells = nullptr;
  previous_cells_size = 1;
  previous_cells_valid.store(0);
  std::memset(palette_copy, 0, sizeof palette_copy);
  previous_blink_phase = 0;
  previous_cursor_phase = 0;
  previous_cursor_column = -1;
  previous_cursor_row = -1;
  previous_cursor_visible = -1;
  previous_cursor_start_line = -1;
  previous_cursor_end_line = -1;
  software_screen_layer.store(1);
  full_redraw_request.store(0);
  frame_pixel_width.store(0);
  frame_pixel_height.store(0);
  next_frame_order.store(1);
  last_finished_order.store(0);
  frame_slot_contents_forget();
}
