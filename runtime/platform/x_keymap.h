// Which modifier keys are physically down, read from the X server's key map
// (XQueryKeymap), for start-up and for focus changes.
#pragma once

struct _XDisplay;  // Xlib's Display

constexpr int X_KEYMAP_BYTES = 32;  // one bit per key code 0..255

struct x_modifier_keys {
  bool left_shift;
  bool right_shift;
  bool left_ctrl;
  bool right_ctrl;
  bool left_alt;
  bool right_alt;
};

// True when the key with this key code is down in keys.
bool x_keycode_down(const char keys[X_KEYMAP_BYTES], int keycode);
// True when a key that carries the keysym (in its first level) is down in keys.
bool x_keysym_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES], unsigned long keysym);
// The six Shift, Ctrl and Alt keys as down in keys.
x_modifier_keys x_modifier_keys_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES]);
