// The slot bookkeeping shared by the frame builder and the presenter.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/display/software_frame.h"
#include "tests/support/runtime_setup.h"

namespace {

// One slot's starting values as plain integers, so a case table can hold them; the pool's own
// state is read back through load().
struct slot_setup {
  int32_t state;
  int64_t order;
};

class FramePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
  void TearDown() override {
    frame_pool_reset();
    frame_builder_reset();
  }
  // Overwrites the state and order of every slot, so no case inherits slots from the one before.
  // The counters and the redraw request are left alone, and a test that depends on them sets them
  // itself or relies on the fixture's resets.
  static void set_pool(const slot_setup (&slots)[FRAME_SLOT_COUNT]) {
    for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
      frame_pool[i].state = slots[i].state;
      frame_pool[i].frame_order = slots[i].order;
    }
  }
};

struct take_case {
  slot_setup slots[FRAME_SLOT_COUNT];
  int64_t next_order;
  // Slot index the builder should get, or -1 when none can be taken.
  int32_t chosen;
};

TEST_F(FramePoolTest, BuilderTakesTheLastFreeSlotElseTheOldestReadyOne) {
  // Among free slots the index decides, not the order: with free slots 0 and 2, slot 2 wins. Ready
  // slots count only when none is free, and then the lowest order wins: orders 3 and 1 give slot
  // 1, dropping that unshown frame.
  const take_case cases[] = {
      {{{FRAME_FREE, 0}, {FRAME_FREE, 0}, {FRAME_FREE, 0}}, 1, 2},
      {{{FRAME_FREE, 4}, {FRAME_READY, 1}, {FRAME_FREE, 3}}, 5, 2},
      {{{FRAME_SHOWN, 1}, {FRAME_READY, 2}, {FRAME_FREE, 0}}, 3, 2},
      {{{FRAME_FREE, 0}, {FRAME_SHOWN, 1}, {FRAME_READY, 2}}, 3, 0},
      {{{FRAME_READY, 3}, {FRAME_READY, 1}, {FRAME_SHOWN, 2}}, 4, 1},
      {{{FRAME_READY, 5}, {FRAME_SHOWN, 4}, {FRAME_READY, 6}}, 7, 0},
      {{{FRAME_READY, 7}, {FRAME_READY, 8}, {FRAME_READY, 6}}, 9, 2},
      {{{FRAME_SHOWN, 1}, {FRAME_BUILDING, 3}, {FRAME_SHOWN, 2}}, 4, -1},
      {{{FRAME_READY, 9}, {FRAME_SHOWN, 1}, {FRAME_SHOWN, 2}}, 5, -1},  // only orders below the next count
  };
  for (const take_case& c : cases) {
    set_pool(c.slots);
    next_frame_order = c.next_order;
    const int32_t chosen = frame_slot_take();
    EXPECT_EQ(chosen, c.chosen) << "next order " << c.next_order;
    // A failed take must not use up an order number; skipping the rest also keeps -1 from indexing
    // the pool.
    if (chosen < 0) {
      EXPECT_EQ(next_frame_order.load(), c.next_order);
      continue;
    }
    EXPECT_EQ(frame_pool[chosen].state.load(), FRAME_BUILDING);
    EXPECT_EQ(frame_pool[chosen].frame_order, c.next_order);
    EXPECT_EQ(next_frame_order.load(), c.next_order + 1);
    for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
      if (i == chosen) continue;
      EXPECT_EQ(frame_pool[i].state.load(), c.slots[i].state) << "slot " << i;
    }
  }
}

struct present_case {
  slot_setup before[FRAME_SLOT_COUNT];
  // Slot to present after the call, which may be the one already on show; -1 if there is none.
  int32_t newest;
  // Slot that was on show before the call, or -1.
  int32_t shown;
  int32_t after[FRAME_SLOT_COUNT];
};

TEST_F(FramePoolTest, PresenterTakesTheNewestReadyFrameAndFreesOlderOnes) {
  constexpr int32_t F = FRAME_FREE, B = FRAME_BUILDING, R = FRAME_READY, S = FRAME_SHOWN;
  // In the third case order 3 beats 2 and 1, so slot 2 goes on show while the old shown slot and
  // the skipped ready one are both freed. If the shown frame is itself the newest, an older ready
  // slot stays ready.
  const present_case cases[] = {
      {{{F, 0}, {F, 0}, {F, 0}}, -1, -1, {F, F, F}},  // nothing built yet
      {{{R, 1}, {F, 0}, {F, 0}}, 0, -1, {S, F, F}},
      {{{S, 1}, {R, 2}, {R, 3}}, 2, 0, {F, F, S}},
      {{{R, 2}, {R, 5}, {B, 6}}, 1, -1, {F, S, B}},   // a building slot is never taken
      {{{S, 2}, {B, 4}, {R, 3}}, 2, 0, {F, B, S}},
      {{{S, 3}, {R, 2}, {F, 1}}, 0, 0, {S, R, F}},    // nothing newer than the shown frame: kept
      {{{S, 4}, {F, 3}, {B, 5}}, 0, 0, {S, F, B}},
      {{{F, 7}, {R, 9}, {R, 8}}, 1, -1, {F, S, F}},
  };
  for (const present_case& c : cases) {
    set_pool(c.before);
    const presented_frame p = select_frame_for_presentation();
    EXPECT_EQ(p.newest, c.newest);
    EXPECT_EQ(p.shown, c.shown);
    for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
      EXPECT_EQ(frame_pool[i].state.load(), c.after[i]) << "slot " << i << " case newest " << c.newest;
      // Selection changes states only; even a freed slot keeps its order.
      EXPECT_EQ(frame_pool[i].frame_order, c.before[i].order);
    }
  }
}

TEST_F(FramePoolTest, FinishAndGiveUpRecordTheSlotOrder) {
  set_pool({{FRAME_BUILDING, 7}, {FRAME_READY, 6}, {FRAME_FREE, 0}});
  full_redraw_request = 1;
  frame_slot_give_up(1);  // not building: left alone
  EXPECT_EQ(frame_pool[1].state.load(), FRAME_READY);
  // Still 0 rather than 6, so the ignored call recorded nothing.
  EXPECT_EQ(last_finished_order.load(), 0);
  frame_slot_give_up(0);
  EXPECT_EQ(frame_pool[0].state.load(), FRAME_FREE);
  // An abandoned frame advances this counter just as a finished one does.
  EXPECT_EQ(last_finished_order.load(), 7);
  EXPECT_EQ(full_redraw_request.load(), 1);  // only a finished frame clears it

  frame_pool[2].state = FRAME_BUILDING;
  frame_pool[2].frame_order = 8;
  frame_slot_finish(2);
  EXPECT_EQ(frame_pool[2].state.load(), FRAME_READY);
  EXPECT_EQ(last_finished_order.load(), 8);
  EXPECT_EQ(full_redraw_request.load(), 0);
  EXPECT_EQ(newest_finished_slot(), 2);
}

TEST_F(FramePoolTest, NewestFinishedSlotIgnoresFreeAndBuildingSlots) {
  // The free and building slots carry higher orders, 9 and 10, yet the shown slot with 4 is the
  // answer.
  set_pool({{FRAME_FREE, 9}, {FRAME_SHOWN, 4}, {FRAME_BUILDING, 10}});
  EXPECT_EQ(newest_finished_slot(), 1);
  set_pool({{FRAME_READY, 5}, {FRAME_SHOWN, 4}, {FRAME_FREE, 0}});
  EXPECT_EQ(newest_finished_slot(), 0);
  set_pool({{FRAME_FREE, 3}, {FRAME_FREE, 2}, {FRAME_BUILDING, 4}});
  EXPECT_EQ(newest_finished_slot(), -1);
}

}  // namespace
