// The held-keys list, the key-hit ring, the scan-code buffer and the list of
// suppressed releases. See key_queues.h for who holds keyboard_state_lock.
#include "runtime/keyboard/key_queues.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/keyboard/key_codes.h"

// Keeps four small stores behind one mutex and offers the operations that fill, search and drain
// them. key_queues_reset, key_hit_read and scan_code_read lock the mutex themselves, while the
// adding and searching routines rely on their caller holding it. The held list answers which keys
// are down now, whereas the hit ring and the scan-code buffer keep a history that loses its oldest
// entry when full. Codes noted by suppressed_release_add wait until suppressed_release_take finds
// and clears them.
pthread_mutex_t keyboard_state_lock = PTHREAD_MUTEX_INITIALIZER;
held_key_list held_keys = {nullptr, 0, 0};
key_hit_store key_hit_ring = {};
scan_code_store scan_code_buffer = {};
scan_code_observer scan_code_hook = nullptr;
// With last_index at -1 the search loops, which run up to and including it, make no pass.
suppressed_release_list suppressed_releases = {{}, -1};

// The mutex is not recursive, so a caller must unlock it first, as keyboard_startup does.
void key_queues_reset() {
  pthread_mutex_lock(&keyboard_state_lock);
  key_hit_ring.read_index = key_hit_ring.write_index;
  pthread_mutex_unlock(&keyboard_state_lock);
  uint8_t* area = emulated_low_memory;
  // Head and tail both end at 30, the empty state; their high bytes are cleared before the release
  // stores publish the low ones.
  std::atomic_ref<uint8_t>(area[KEYBOARD_HEAD_OFFSET + 1]).store(0, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(area[KEYBOARD_TAIL_OFFSET + 1]).store(0, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(area[KEYBOARD_TAIL_OFFSET]).store(KEYBOARD_BUFFER_FIRST, std::memory_order_release);
  std::atomic_ref<uint8_t>(area[KEYBOARD_HEAD_OFFSET]).store(KEYBOARD_BUFFER_FIRST, std::memory_order_release);
}

// --- held_keys ---

namespace {
int32_t held_index(uint32_t code) {
  for (uint32_t i = 0; i < held_keys.count; ++i) {
    if (held_keys.codes[i] == code) return static_cast<int32_t>(i);
  }
  return -1;
}

// The keypad key that stands for the same key as code; 0 when there is none.
uint32_t keypad_counterpart(uint32_t code) {
  switch (code) {
    case 13: return KEY_KEYPAD_FIRST + 15;  // keypad Enter
    case 42: return KEY_KEYPAD_FIRST + 12;  // keypad *
    case 43: return KEY_KEYPAD_FIRST + 14;  // keypad +
    case 45: return KEY_KEYPAD_FIRST + 13;  // keypad -
    case 46: return KEY_KEYPAD_FIRST + 10;  // keypad .
    case 47: return KEY_KEYPAD_FIRST + 11;  // keypad /
    default: break;
  }
  // '7' (55) gives KEY_KEYPAD_FIRST + 7.
  if (code >= '0' && code <= '9') return code - '0' + KEY_KEYPAD_FIRST;
  // Extended codes keep their scan code in the high byte and 0 in the low one: 0x4700 has high
  // byte 71, found at index 7. Keypad codes lie above 65535 and give 0, so the mapping runs one
  // way only.
  if (code < 256 || code > 65535 || (code & 0xFF) != 0) return 0;
  // Extended keys of the keypad with Num Lock off, in the order of 200000..200010.
  static constexpr uint8_t NUMLOCK_OFF_SCANS[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 83};
  const uint32_t high = code >> 8;
  for (uint32_t n = 0; n < sizeof NUMLOCK_OFF_SCANS; ++n) {
    if (NUMLOCK_OFF_SCANS[n] == high) return KEY_NUMLOCK_OFF_FIRST + n;
  }
  return 0;
}
}  // namespace

void held_add(uint32_t code) {
  // Keeps codes unique, which held_remove relies on, as it removes a single match.
  if (held_index(code) >= 0) return;
  if (held_keys.count == held_keys.capacity) {
    // The old block stays valid when realloc fails, so the pointer and capacity change only after
    // success.
    void* grown = std::realloc(held_keys.codes, (held_keys.capacity + 1) * sizeof(uint32_t));
    // No critical error is assigned to this list: without room the key is
    // simply not listed.
    if (grown == nullptr) return;
    held_keys.codes = static_cast<uint32_t*>(grown);
    held_keys.capacity += 1;
  }
  held_keys.codes[held_keys.count++] = code;
}

void held_remove(uint32_t code) {
  const int32_t i = held_index(code);
  if (i < 0) return;
  // Closes the gap and keeps the press order; removing index 0 of 3 moves 2 codes. Capacity stays
  // for reuse.
  std::memmove(held_keys.codes + i, held_keys.codes + i + 1, (held_keys.count - i - 1) * sizeof(uint32_t));
  held_keys.count -= 1;
}

int32_t held_contains(uint32_t code) { return held_index(code) >= 0 ? 1 : 0; }

int32_t is_key_down(uint32_t code) {
  if (held_index(code) >= 0) return 1;
  const uint32_t counterpart = keypad_counterpart(code);
  return counterpart != 0 && held_index(counterpart) >= 0 ? 1 : 0;
}

// --- key_hit_ring ---

void key_hit_push(int32_t value, int32_t keypad) {
  const int32_t next = (key_hit_ring.write_index + 1) % KEY_HIT_RING_SIZE;
  // One slot stays free to tell full from empty, so the ring holds at most 8191 entries.
  if (next == key_hit_ring.read_index) {
    key_hit_ring.read_index = (key_hit_ring.read_index + 1) % KEY_HIT_RING_SIZE;
  }
  key_hit_ring.entries[key_hit_ring.write_index] = key_hit_entry{value, keypad};
  key_hit_ring.write_index = next;
}

int32_t key_hit_read() {
  pthread_mutex_lock(&keyboard_state_lock);
  int32_t value = 0;
  if (key_hit_ring.read_index != key_hit_ring.write_index) {
    value = key_hit_ring.entries[key_hit_ring.read_index].value;
    key_hit_ring.read_index = (key_hit_ring.read_index + 1) % KEY_HIT_RING_SIZE;
  }
  pthread_mutex_unlock(&keyboard_state_lock);
  return value;
}

// --- scan_code_buffer ---

namespace {
void scan_code_append(uint8_t byte, bool suppress_repeat) {
  // Makes 30, 30 store one byte, but 30, 158, 30 store three.
  if (suppress_repeat && scan_code_buffer.count > 0 && scan_code_buffer.bytes[scan_code_buffer.count - 1] == byte) {
    return;
  }
  if (scan_code_buffer.count == SCAN_CODE_BUFFER_SIZE) {
    std::memmove(scan_code_buffer.bytes, scan_code_buffer.bytes + 1, SCAN_CODE_BUFFER_SIZE - 1);
    scan_code_buffer.count = SCAN_CODE_BUFFER_SIZE - 1;
  }
  scan_code_buffer.bytes[scan_code_buffer.count++] = byte;
  // Runs under the mutex, so the hook must not call scan_code_read, which would lock it again.
  if (scan_code_hook != nullptr) scan_code_hook(byte);
}
}  // namespace

void scan_code_push_make(uint8_t scan) { scan_code_append(scan, true); }

void scan_code_push_break(uint8_t scan) {
  scan_code_append(static_cast<uint8_t>(scan + SCAN_BREAK_BIT), true);
}

uint8_t scan_code_read() {
  pthread_mutex_lock(&keyboard_state_lock);
  // With one byte (or none) left it stays in place and is read again.
  const uint8_t byte = scan_code_buffer.bytes[0];
  // A lone byte is not moved: count drops to 0, yet bytes[0] keeps its value until the next append
  // overwrites it.
  if (scan_code_buffer.count > 1) {
    std::memmove(scan_code_buffer.bytes, scan_code_buffer.bytes + 1, scan_code_buffer.count - 1);
  }
  if (scan_code_buffer.count > 0) scan_code_buffer.count -= 1;
  pthread_mutex_unlock(&keyboard_state_lock);
  return byte;
}

// --- suppressed_releases ---

void suppressed_release_add(uint32_t code) {
  // Cleared entries are reused first, since last_index never goes down.
  for (int32_t i = 0; i <= suppressed_releases.last_index; ++i) {
    if (suppressed_releases.codes[i] == 0) {
      suppressed_releases.codes[i] = code;
      return;
    }
  }
  // With all 256 entries in use the code is dropped, and its release is not swallowed.
  if (suppressed_releases.last_index < SUPPRESSED_RELEASES_SIZE - 1) {
    suppressed_releases.codes[++suppressed_releases.last_index] = code;
  }
}

int32_t suppressed_release_take(uint32_t code) {
  if (code == 0) return 0;  // 0 marks a cleared entry
  for (int32_t i = 0; i <= suppressed_releases.last_index; ++i) {
    if (suppressed_releases.codes[i] == code) {
      // Clears one match only, so a code added twice swallows two releases.
      suppressed_releases.codes[i] = 0;
      return 1;
    }
  }
  return 0;
}
