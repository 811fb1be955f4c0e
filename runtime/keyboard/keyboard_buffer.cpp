// The BIOS-style keyboard buffer in emulated_low_memory: 16 two-byte slots at
// offsets 30..60 from 0x400, with head (0x41A) and tail (0x41C) bytes.
//
// One producer (keyboard_buffer_push, window thread) and one consumer
// (read_key_string, program thread), without a lock. Each side owns one index
// byte: the producer writes both slot bytes, then publishes them with a
// release store of the tail; the consumer reads the tail with acquire, reads
// both slot bytes, then hands the slot back with a release store of the head,
// which the producer reads with acquire before it reuses the slot.
#include <atomic>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"

namespace {
std::atomic_ref<uint8_t> index_byte(uint32_t offset) { return std::atomic_ref<uint8_t>(emulated_low_memory[offset]); }

uint8_t next_slot(uint8_t offset) {
  const uint8_t next = static_cast<uint8_t>(offset + 2);
  return next == KEYBOARD_BUFFER_END ? KEYBOARD_BUFFER_FIRST : next;
}
}  // namespace

void keyboard_buffer_push(uint8_t character, uint8_t scan) {
  const uint8_t tail = index_byte(KEYBOARD_TAIL_OFFSET).load(std::memory_order_relaxed);
  const uint8_t next = next_slot(tail);
  if (next == index_byte(KEYBOARD_HEAD_OFFSET).load(std::memory_order_acquire)) return;  // full
  emulated_low_memory[KEYBOARD_AREA_BASE + tail] = character;
  emulated_low_memory[KEYBOARD_AREA_BASE + tail + 1] = scan;
  index_byte(KEYBOARD_TAIL_OFFSET).store(next, std::memory_order_release);
}

string_descriptor* read_key_string() {
  if (pending_error.load() != 0) return string_new(0, 1);
  sleep_ms(0);
  string_descriptor* s = string_new(2, 1);
  if (s == nullptr) return nullptr;
  const uint8_t head = index_byte(KEYBOARD_HEAD_OFFSET).load(std::memory_order_relaxed);
  if (head == index_byte(KEYBOARD_TAIL_OFFSET).load(std::memory_order_acquire)) {
    s->length = 0;
    return s;
  }
  const uint8_t character = emulated_low_memory[KEYBOARD_AREA_BASE + head];
  const uint8_t scan = emulated_low_memory[KEYBOARD_AREA_BASE + head + 1];
  s->data[0] = character;
  s->data[1] = scan;
  // (0, scan) is an extended key: character 0 followed by the scan code.
  s->length = character != 0 || scan == 0 ? 1 : 2;
  index_byte(KEYBOARD_HEAD_OFFSET).store(next_slot(head), std::memory_order_release);
  return s;
}
