#include "runtime/platform/x_keymap.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {
constexpr int KEYMAP_BITS_PER_BYTE = 8;
}  // namespace

bool x_keycode_down(const char keys[X_KEYMAP_BYTES], int keycode) {
  return (keys[keycode / KEYMAP_BITS_PER_BYTE] >> (keycode % KEYMAP_BITS_PER_BYTE) & 1) != 0;
}

bool x_keysym_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES], unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  return code != 0 && x_keycode_down(keys, code);
}

x_modifier_keys x_modifier_keys_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES]) {
  x_modifier_keys down{};
  down.left_shift = x_keysym_down(display, keys, XK_Shift_L);
  down.right_shift = x_keysym_down(display, keys, XK_Shift_R);
  down.left_ctrl = x_keysym_down(display, keys, XK_Control_L);
  down.right_ctrl = x_keysym_down(display, keys, XK_Control_R);
  down.left_alt = x_keysym_down(display, keys, XK_Alt_L);
  down.right_alt = x_keysym_down(display, keys, XK_Alt_R);
  return down;
}
