// Software frames built from the visible page, and the globals that the
// text screen and INPUT share with the frame builder.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t FRAME_SLOT_COUNT = 3;
constexpr int32_t FRAME_FREE = 1;
constexpr int32_t FRAME_BUILDING = 2;
constexpr int32_t FRAME_READY = 3;
constexpr int32_t FRAME_SHOWN = 4;

struct frame_slot {
  std::atomic<int32_t> state;
  int64_t frame_order;
  uint32_t* pixels;
  int32_t width;
  int32_t height;
  int32_t capacity;
};

extern frame_slot frame_pool[FRAME_SLOT_COUNT];

extern std::atomic<int32_t> autodisplay;          // 1 auto, 0 manual, -1 one frame asked
extern std::atomic<int32_t> display_lock_state;   // 0 idle, 1 requested, 2 granted
extern std::atomic<int32_t> main_loop_started;
extern std::atomic<int32_t> previous_cells_valid;
extern std::atomic<int32_t> screen_hidden;
extern std::atomic<uint32_t> blink_counter;

// Start-up: every slot free, order 0, no pixels.
void frame_pool_reset();

// One pass of the frame builder (main-loop thread).
void build_software_frame();
