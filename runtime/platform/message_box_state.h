// Whether a message box is open, for the window's key intake: the box is
// modal, so the window's keys typed while it is open are dropped.
#pragma once
#include <atomic>
#include <cstdint>

// The boxes open (low bits, counted: a critical error's box may come up on
// another thread while one is open) and BOX_ANSWERED_UNREAD: a box was
// answered and the window's key events up to then are not read yet. Written
// by whichever thread shows a box (fetch_add, fetch_or, fetch_sub), and by
// the window thread once it read those events (fetch_and); read by the
// window thread. See runtime/core/shared_state.h.
extern std::atomic<int32_t> message_box_state;
constexpr int32_t BOXES_OPEN_MASK = 0xFFFF;
constexpr int32_t BOX_ANSWERED_UNREAD = 1 << 16;

// Around a box, on the thread that shows it.
void message_box_opened();
void message_box_answered();
