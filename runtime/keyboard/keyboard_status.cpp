// The keyboard status bytes of the BIOS data area (0x417, 0x418, 0x496),
// recomputed from the held-keys list.
#include <atomic>

#include "runtime/core/low_memory.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"

namespace {
constexpr uint8_t STATUS_3_ALWAYS = 0x10;  // bit 4 of 0x496 is always set

// Turns a nonzero lookup result into one mask bit, so two results can be ORed before the call:
// bit_if(1, 7) is 0x80.
uint8_t bit_if(int32_t held, int bit) { return held != 0 ? static_cast<uint8_t>(1u << bit) : 0; }

// Readers of the bytes (PEEK) may run on another thread: whole-byte atomic stores.
void store_status_byte(size_t offset, uint8_t value) {
  // Relaxed order keeps each byte whole but does not tie the three together: a reader without the
  // lock may see a new first byte beside an old second.
  std::atomic_ref<uint8_t>(emulated_low_memory[offset]).store(value, std::memory_order_relaxed);
}
}  // namespace

// Rebuilds all three bytes from held_keys, keeping no earlier bits; the lock stops the list
// changing between lookups.
void update_keyboard_status_locked() {
  const int32_t right_shift = held_contains(KEY_RIGHT_SHIFT);
  const int32_t left_shift = held_contains(KEY_LEFT_SHIFT);
  const int32_t right_ctrl = held_contains(KEY_RIGHT_CTRL);
  const int32_t left_ctrl = held_contains(KEY_LEFT_CTRL);
  const int32_t right_alt = held_contains(KEY_RIGHT_ALT);
  const int32_t left_alt = held_contains(KEY_LEFT_ALT);

  // Either Ctrl sets bit 2 and either Alt bit 3. Left Shift with right Ctrl gives 0x06 here, 0 in
  // status_2 and 0x11 in status_3.
  const uint8_t status_1 = bit_if(right_shift, 0) | bit_if(left_shift, 1) | bit_if(right_ctrl | left_ctrl, 2) |
                           bit_if(right_alt | left_alt, 3) | bit_if(held_contains(KEY_SCROLL_LOCK_ON), 4) |
                           bit_if(held_contains(KEY_NUM_LOCK), 5) | bit_if(held_contains(KEY_CAPS_LOCK), 6) |
                           bit_if(held_contains(KEY_INSERT_MODE_ON), 7);
  const uint8_t status_2 = bit_if(left_ctrl, 0) | bit_if(left_alt, 1) | bit_if(held_contains(KEY_SYSREQ), 2) |
                           bit_if(held_contains(KEY_PAUSE), 3) | bit_if(held_contains(KEY_SCROLL_LOCK), 4) |
                           bit_if(held_contains(KEY_INSERT), 7);
  const uint8_t status_3 = bit_if(right_ctrl, 0) | bit_if(right_alt, 1) | STATUS_3_ALWAYS;

  store_status_byte(KEYBOARD_STATUS_OFFSET_1, status_1);
  store_status_byte(KEYBOARD_STATUS_OFFSET_2, status_2);
  store_status_byte(KEYBOARD_STATUS_OFFSET_3, status_3);
}

// For callers not holding the lock; a default mutex would block its own holder here.
void update_keyboard_status() {
  pthread_mutex_lock(&keyboard_state_lock);
  update_keyboard_status_locked();
  pthread_mutex_unlock(&keyboard_state_lock);
}
