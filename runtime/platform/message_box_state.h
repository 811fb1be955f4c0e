// Whether a message box is open, for the window's key intake: the box is
// modal, so the window's keys typed while it is open are dropped, and those
// typed after its answer are not.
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
// The X server's time of the event that answered the last box; 0 when it
// is not known (no box could be shown). Stored before BOX_ANSWERED_UNREAD.
extern std::atomic<uint32_t> box_answer_time;

// Around a box, on the thread that shows it; server_time as box_answer_time.
void message_box_opened();
void message_box_answered(uint32_t server_time);

// What becomes of a key pressed in the window at the server's time
// key_time: typed; dropped (it came while a box was open, before its
// answer); or held back until the answer tells which (a box is open).
enum class key_under_box { typed, dropped, wait_for_answer };
key_under_box key_under_box_at(uint32_t key_time);
