// Software frames built from the visible page, the pool of slots through
// which the builder (main-loop thread) hands them to the presenter (window
// thread), and the globals that the text screen and INPUT share with the
// builder.
//
// The words and the lock shared across threads here are listed in
// runtime/core/shared_state.h, with their writers and readers.
//
// Slot states change only while frame_pool_lock is held, on both sides: the
// builder's choice of a slot to take, its finish and give-up, its choice of
// the newest finished frame, and the presenter's selection. One mutex rather
// than compare-and-swap, because a choice looks at all three slots at once.
// Pixels are read and written outside the lock (see frame_pool.cpp).
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "runtime/core/runtime_flags.h"

constexpr int32_t FRAME_SLOT_COUNT = 3;
constexpr int32_t FRAME_FREE = 1;
constexpr int32_t FRAME_BUILDING = 2;
constexpr int32_t FRAME_READY = 3;
constexpr int32_t FRAME_SHOWN = 4;

struct frame_slot {
  std::atomic<int32_t> state;  // FRAME_FREE .. FRAME_SHOWN
  int64_t frame_order;         // given when the builder took the slot; 0 never used
  uint32_t* pixels;            // width x height words 0xAARRGGBB, rows top to bottom
  int32_t width;
  int32_t height;
  int32_t capacity;            // bytes allocated at pixels
  // program_holds as the pass that built the frame read it when it began;
  // written by the builder while the slot is BUILDING.
  uint32_t hold_stamp;
};

extern frame_slot frame_pool[FRAME_SLOT_COUNT];  // builder and presenter; see shared_state.h
extern pthread_mutex_t frame_pool_lock;           // slot states and orders; see shared_state.h

// The words the text screen, INPUT and the keys share with the builder
// (autodisplay, the display lock, full_redraw_request, ...) are the base's:
// runtime/core/runtime_flags.h, included above.

// See shared_state.h for who writes and reads these.
extern std::atomic<int32_t> software_screen_layer;  // presenter layer of the frame; 0 not shown
extern std::atomic<int32_t> frame_pixel_width;      // the visible page as a frame; main-loop thread only
extern std::atomic<int32_t> frame_pixel_height;
extern std::atomic<int64_t> next_frame_order;       // order given to the next slot taken; builder only
extern std::atomic<int64_t> last_finished_order;    // slot order of the latest finished pass

// The builder's memory of what it drew last (main-loop thread only).
extern uint8_t* previous_cells;        // the page's cells as last drawn
extern int32_t previous_cells_size;    // bytes; 1 at start, which matches no page
extern uint32_t palette_copy[256];
extern int32_t previous_blink_phase;
extern int32_t previous_cursor_phase;
extern int32_t previous_cursor_column;  // 0-based; -1 none
extern int32_t previous_cursor_row;
extern int32_t previous_cursor_visible;     // 0 or 1; -1 none
extern int32_t previous_cursor_start_line;  // -1 none
extern int32_t previous_cursor_end_line;

// Start-up: every slot free, order 0, no pixels.
void frame_pool_reset();
// The builder's own state back to its start values (previous cells, palette
// copy, phases, cursor cell, frame orders, layer 1). Tests and start-up.
void frame_builder_reset();

// One pass of the frame builder (main-loop thread).
void build_software_frame();

// Rows of a cell of height cell_height covered by the text cursor with the
// page's start and end lines: bit n set for row n (rows from 32 on are never
// set; built-in cells are at most 16 rows high).
uint32_t cursor_shape_rows(int32_t start_line, int32_t end_line, int32_t cell_height);

// The presenter's choice, made under frame_pool_lock (window thread).
// shown: the slot that was FRAME_SHOWN before the call, -1 none. newest: the
// slot to present, -1 when no frame was ever finished. When newest != shown,
// newest is now FRAME_SHOWN and every older finished slot, shown included,
// is FRAME_FREE: only newest's pixels may be read, until the next call.
struct presented_frame {
  int32_t newest;
  int32_t shown;
};
presented_frame select_frame_for_presentation();
// The same choice while paused: the first frame whose pass began inside the
// hold `hold` (odd) is taken, and then kept: newest == shown when the frame
// on screen is of that hold, or when no frame of it is ready yet.
presented_frame select_frame_built_in_hold(uint32_t hold);
// A READY frame of the hold `hold` (odd) waits to be taken, and the frame on
// screen is not of that hold.
bool frame_built_in_hold_waiting(uint32_t hold);
// A READY frame newer than the frame on screen waits to be taken (or, before
// the first was shown, any READY frame).
bool frame_newer_than_shown_waiting();

// Slot bookkeeping of the builder; each takes frame_pool_lock.
// Takes a slot for building (the last FREE one, else the oldest READY one,
// which gets overwritten) and gives it the next order. -1 when none is free
// or ready.
int32_t frame_slot_take();
// BUILDING -> READY; last_finished_order := its order; full_redraw_request := 0.
void frame_slot_finish(int32_t slot);
// If still BUILDING: last_finished_order := its order, then FREE.
void frame_slot_give_up(int32_t slot);
// The READY or SHOWN slot with the largest order above 0, -1 none. The
// presenter frees only slots older than the one it shows, and only the
// builder takes slots, so this slot's pixels stay intact while the builder
// copies from it.
int32_t newest_finished_slot();
// Forgets what the builder knows of the slots' pixels, so the next copy
// between slots is a whole-frame copy (after the pool is reset).
void frame_slot_contents_forget();
