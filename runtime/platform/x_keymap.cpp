/*
 * Works on a key map of one bit per key code: tests a bit, sets bits back to an earlier moment,
 * and scans the keys that are down for a keysym or for the modifiers. The scans test the bit
 * first, so a keysym is looked up only for a key that is down. Nothing is kept between calls; the
 * map belongs to the caller.
 */
#include "runtime/platform/x_keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {
constexpr int KEYMAP_BITS_PER_BYTE = 8;
constexpr int KEYCODE_LIMIT = X_KEYMAP_BYTES * KEYMAP_BITS_PER_BYTE;
// The loops index the bits and the per-key arrays with the same key code, so both must have the
// same length.
static_assert(KEYCODE_LIMIT == X_KEYMAP_KEYS);
}  // namespace

bool x_keycode_down(const char keys[X_KEYMAP_BYTES], int keycode) {
  // Key code 50 is bit 2 of byte 6 (50 / 8 and 50 % 8). The & 1 also drops the sign bits that
  // shifting a negative char brings in. keycode must be in 0..255.
  return (keys[keycode / KEYMAP_BITS_PER_BYTE] >> (keycode % KEYMAP_BITS_PER_BYTE) & 1) != 0;
}

void x_keymap_at_event(char keys[X_KEYMAP_BYTES], const x_key_event_after after[X_KEYMAP_KEYS],
                       const bool held[X_KEYMAP_KEYS]) {
  for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode) {
    if (after[keycode] == x_key_event_after::none) continue;
    const bool down = after[keycode] == x_key_event_after::release || held[keycode];
    const char bit = static_cast<char>(1 << (keycode % KEYMAP_BITS_PER_BYTE));
    char& byte = keys[keycode / KEYMAP_BITS_PER_BYTE];
    byte = static_cast<char>(down ? byte | bit : byte & ~bit);
  }
}

unsigned long x_first_keysym(_XDisplay* display, int keycode) {
  return XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
}

bool x_keysym_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES], unsigned long keysym) {
  for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode)
    if (x_keycode_down(keys, keycode) && x_first_keysym(display, keycode) == keysym) return true;
  return false;
}

x_modifier_keys x_modifier_keys_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES]) {
  x_modifier_keys down{};
  for (int keycode = 0; keycode < KEYCODE_LIMIT; ++keycode) {
    if (!x_keycode_down(keys, keycode)) continue;
    switch (x_first_keysym(display, keycode)) {
      case XK_Shift_L: down.left_shift = true; break;
      case XK_Shift_R: down.right_shift = true; break;
      case XK_Control_L: down.left_ctrl = true; break;
      case XK_Control_R: down.right_ctrl = true; break;
      case XK_Alt_L: down.left_alt = true; break;
      case XK_Alt_R: down.right_alt = true; break;
      default: break;
    }
  }
  return down;
}
