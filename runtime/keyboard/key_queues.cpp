#include "runtime/keyboard/key_queues.h"

#include "runtime/core/low_memory.h"

void key_queues_reset() {
  emulated_low_memory[KEYBOARD_HEAD_OFFSET] = KEYBOARD_BUFFER_FIRST;
  emulated_low_memory[KEYBOARD_HEAD_OFFSET + 1] = 0;
  emulated_low_memory[KEYBOARD_TAIL_OFFSET] = KEYBOARD_BUFFER_FIRST;
  emulated_low_memory[KEYBOARD_TAIL_OFFSET + 1] = 0;
}
