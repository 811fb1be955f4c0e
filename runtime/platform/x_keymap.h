// Which keys are physically down, read from the X server's key map
// (XQueryKeymap), for start-up and for focus changes. A key code is known by
// its first keysym (group 1, level 1), the rule key presses use too, so a
// second key that carries a modifier (Caps Lock made a Ctrl, say) counts as
// that modifier.
#pragma once

struct _XDisplay;  // Xlib's Display

constexpr int X_KEYMAP_BYTES = 32;  // one bit per key code 0..255
constexpr int X_KEYMAP_KEYS = 256;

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

// A key code's first key event after an event (a focus change) that the
// server sent before it answered a key map read.
enum class x_key_event_after : unsigned char { none, press, release };
// Turns keys, as read after an event, back into the key map at that event,
// from each key code's first key event since: a key first released since
// was down then; a key first pressed since was up then, unless held says
// it was down already (a held key's press is a repeat). Key codes with no
// event since keep their state.
void x_keymap_at_event(char keys[X_KEYMAP_BYTES], const x_key_event_after after[X_KEYMAP_KEYS],
                       const bool held[X_KEYMAP_KEYS]);
// The key code's first keysym; NoSymbol (0) when it has none.
unsigned long x_first_keysym(_XDisplay* display, int keycode);
// True when a key whose first keysym is keysym is down in keys.
bool x_keysym_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES], unsigned long keysym);
// The six Shift, Ctrl and Alt keys as down in keys: each key code down
// whose first keysym is that modifier's.
x_modifier_keys x_modifier_keys_down(_XDisplay* display, const char keys[X_KEYMAP_BYTES]);
