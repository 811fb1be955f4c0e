// The three frame slots shared by the builder and the presenter.
//
// Every state change, and every choice that looks at the states, happens
// under frame_pool_lock, so the builder's pick of the oldest READY slot and
// the presenter's pick of the newest one can never take the same slot.
// Pixels are touched outside the lock:
// - the builder writes only its BUILDING slot, which nobody else takes;
// - the builder copies from the newest finished slot. The presenter never
//   frees that one (it frees only slots older than the one it shows, and
//   the builder's BUILDING slot is not a candidate), and even a free would
//   be harmless: only the builder takes slots, and it is busy copying;
// - the presenter reads only the slot it has just made SHOWN, which the
//   builder never takes.
#include <pthread.h>

#include "runtime/display/software_frame.h"

pthread_mutex_t frame_pool_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

struct pool_guard {
  pool_guard() { pthread_mutex_lock(&frame_pool_lock); }
  ~pool_guard() { pthread_mutex_unlock(&frame_pool_lock); }
  pool_guard(const pool_guard&) = delete;
  pool_guard& operator=(const pool_guard&) = delete;
};

bool is_finished(const frame_slot& slot) {
  const int32_t state = slot.state.load(std::memory_order_relaxed);
  return state == FRAME_READY || state == FRAME_SHOWN;
}

}  // namespace

int32_t frame_slot_take() {
  pool_guard guard;
  const int64_t order = next_frame_order.load(std::memory_order_relaxed);
  // The oldest frame the presenter has not taken gets overwritten...
  int32_t chosen = -1;
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    const frame_slot& slot = frame_pool[i];
    if (slot.state.load(std::memory_order_relaxed) != FRAME_READY || slot.frame_order >= order) continue;
    if (chosen < 0 || slot.frame_order < frame_pool[chosen].frame_order) chosen = i;
  }
  // ...unless a free slot exists; the last free one wins.
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    if (frame_pool[i].state.load(std::memory_order_relaxed) == FRAME_FREE) chosen = i;
  }
  if (chosen < 0) return -1;
  frame_pool[chosen].state.store(FRAME_BUILDING);
  frame_pool[chosen].frame_order = order;
  next_frame_order.store(order + 1);
  return chosen;
}

void frame_slot_finish(int32_t slot) {
  pool_guard guard;
  full_redraw_request.store(0);
  frame_pool[slot].state.store(FRAME_READY);
  last_finished_order.store(frame_pool[slot].frame_order);
}

void frame_slot_give_up(int32_t slot) {
  pool_guard guard;
  if (frame_pool[slot].state.load(std::memory_order_relaxed) != FRAME_BUILDING) return;
  last_finished_order.store(frame_pool[slot].frame_order);
  frame_pool[slot].state.store(FRAME_FREE);
}

int32_t newest_finished_slot() {
  pool_guard guard;
  int32_t newest = -1;
  int64_t newest_order = 0;
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    if (!is_finished(frame_pool[i]) || frame_pool[i].frame_order <= newest_order) continue;
    newest = i;
    newest_order = frame_pool[i].frame_order;
  }
  return newest;
}

namespace {

constexpr bool ANY_STAMP = false;
constexpr bool ONLY_STAMP = true;

// The presenter's choice under the lock; with only_stamp, only frames whose
// hold_stamp is `stamp` are candidates.
presented_frame select_newest(bool only_stamp, uint32_t stamp) {
  presented_frame result = {-1, -1};
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    if (frame_pool[i].state.load(std::memory_order_relaxed) == FRAME_SHOWN) result.shown = i;
  }
  int64_t newest_order = result.shown >= 0 ? frame_pool[result.shown].frame_order : 0;
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    const frame_slot& slot = frame_pool[i];
    if (slot.state.load(std::memory_order_relaxed) != FRAME_READY || slot.frame_order <= newest_order) continue;
    if (only_stamp && slot.hold_stamp != stamp) continue;
    result.newest = i;
    newest_order = slot.frame_order;
  }
  if (result.newest < 0) return {result.shown, result.shown};
  // A newer frame: everything older that is finished goes back to the builder.
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    frame_slot& slot = frame_pool[i];
    if (is_finished(slot) && slot.frame_order < newest_order) slot.state.store(FRAME_FREE);
  }
  frame_pool[result.newest].state.store(FRAME_SHOWN);
  return result;
}

}  // namespace

presented_frame select_frame_for_presentation() {
  pool_guard guard;
  return select_newest(ANY_STAMP, 0);
}

presented_frame select_frame_built_in_hold(uint32_t hold) {
  pool_guard guard;
  // Frozen on the first frame of the hold: later ones (a blink phase) wait.
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    const frame_slot& slot = frame_pool[i];
    if (slot.state.load(std::memory_order_relaxed) == FRAME_SHOWN && slot.hold_stamp == hold) return {i, i};
  }
  return select_newest(ONLY_STAMP, hold);
}

namespace {

// A READY frame newer than the one on screen waits to be taken; with
// only_stamp, only one of hold `stamp`, and none while the frame on screen is
// already of that hold. Under the lock.
bool newer_frame_waiting(bool only_stamp, uint32_t stamp) {
  int64_t shown_order = 0;
  for (const frame_slot& slot : frame_pool) {
    if (slot.state.load(std::memory_order_relaxed) != FRAME_SHOWN) continue;
    if (only_stamp && slot.hold_stamp == stamp) return false;  // already frozen on one
    shown_order = slot.frame_order;
  }
  for (const frame_slot& slot : frame_pool) {
    if (slot.state.load(std::memory_order_relaxed) == FRAME_READY && slot.frame_order > shown_order &&
        (!only_stamp || slot.hold_stamp == stamp))
      return true;
  }
  return false;
}

}  // namespace

bool frame_built_in_hold_waiting(uint32_t hold) {
  pool_guard guard;
  return newer_frame_waiting(ONLY_STAMP, hold);
}

bool frame_newer_than_shown_waiting() {
  pool_guard guard;
  return newer_frame_waiting(ANY_STAMP, 0);
}
