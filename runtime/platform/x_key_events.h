// The program window's keys, its focus changes and its destruction, read on a
// connection of their own in the X server's order and handed to the window
// layer's calls that the host fills in.
#pragma once

#include "runtime/platform/keyboard_state.h"
#include "runtime/platform/x_keymap.h"

// down of the character and special calls: a repeat that is now another key
// (Shift went down or up while the key repeated) moves the key: first the
// call with X_KEY_MOVED for what it was, which leaves the held keys without
// a release, then the presses, and at last the release, as what it is now.
constexpr int X_KEY_MOVED = 2;

struct x_key_callbacks {
  // A key with a character: the key's own character, with Shift, Caps Lock
  // and Num Lock applied but not Ctrl (Ctrl+2 is "2", Ctrl+Backspace is 8).
  // down: 1 press or repeat, 0 release, X_KEY_MOVED.
  void (*character)(unsigned char character, int down);
  // A key without a character, as freeglut's special-key number (GLUT_KEY_*,
  // the six modifier keys included).
  void (*special)(int key, int down);
  // Pause, or Break (Ctrl+Pause) when is_break is 1.
  void (*pause)(int is_break, int down);
  // The focus came (focused 1) or went (0): the modifier keys down at that
  // moment. Keys seen going down that were up by then are released first;
  // keys pressed or released after it change at their own events.
  void (*focus)(const x_modifier_keys& down, int focused);
  // Caps Lock, Num Lock and Scroll Lock as they are when the window is first
  // watched and after each change, in order with the keys (the lock keys
  // themselves go out as no key).
  void (*locks)(const lock_key_state& state);
};

// Window thread. Reads the window's key, focus and structure events on a
// new connection (every call opens one) and releases what is no longer down.
// A held key comes as repeated presses: the server is asked for that
// (XkbSetDetectableAutoRepeat) unless detectable_repeat is false, and where
// it cannot, a release followed at once by a press of the same key with the
// same time is taken for a repeat. Returns what it could do.
enum class x_key_watch {
  failed,                // no connection (or no window): no key is read
  repeats_as_releases,   // a repeat comes as a release and a press
  detectable_repeat,     // the server reports repeats without releases
};
x_key_watch watch_x_key_events(unsigned long window, const x_key_callbacks& callbacks, bool detectable_repeat = true);
// Window thread: delivers every event waiting, in order; the window's
// destruction goes to x_window_destroyed. Presses and repeats typed while a
// message box is open (message_box_state.h), before the server time of its
// answer, type nothing (the modifier keys still go down and up); a press
// that comes while a box is open waits, with every event after it, until the
// answer says whether it came before it.
void poll_x_key_events();
