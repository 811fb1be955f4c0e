/*
 * Counts open boxes; the answered bit is set before the count drops, so no zero shows between.
 */
#include "runtime/platform/message_box_state.h"

std::atomic<int32_t> message_box_state{0};

void message_box_opened() { message_box_state.fetch_add(1); }

void message_box_answered() {
  message_box_state.fetch_or(BOX_ANSWERED_UNREAD);
  message_box_state.fetch_sub(1);
}
