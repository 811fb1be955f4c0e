#include "runtime/platform/message_box_state.h"

std::atomic<int32_t> message_box_state{0};
std::atomic<uint32_t> box_answer_time{0};

void message_box_opened() { message_box_state.fetch_add(1); }

void message_box_answered(uint32_t server_time) {
  box_answer_time.store(server_time);
  message_box_state.fetch_or(BOX_ANSWERED_UNREAD);
  message_box_state.fetch_sub(1);
}

key_under_box key_under_box_at(uint32_t key_time) {
  const int32_t state = message_box_state.load();
  if ((state & BOXES_OPEN_MASK) != 0) return key_under_box::wait_for_answer;
  if ((state & BOX_ANSWERED_UNREAD) == 0) return key_under_box::typed;
  const uint32_t answered = box_answer_time.load();
  // The server's millisecond clock wraps: ordered by the difference. A key
  // of the answer's own millisecond is not known to have come before it
  // (the digit typed at once after Enter answered the box): it is typed.
  const bool before = answered == 0 || static_cast<int32_t>(key_time - answered) < 0;
  return before ? key_under_box::dropped : key_under_box::typed;
}
