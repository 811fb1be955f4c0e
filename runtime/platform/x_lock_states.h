// Caps Lock, Num Lock and Scroll Lock as the X server's keyboard has them:
// from the locked modifiers of its Xkb state, not from the lights, which a
// layout option may give to the layout group (grp_led:num, grp_led:caps).
// Caps Lock is the locked Lock modifier; Num Lock the locked real modifiers
// the key map binds the virtual modifier NumLock to. Scroll Lock has no
// modifier of its own in the usual key maps: the virtual modifier
// ScrollLock's real modifiers when the map binds it, otherwise the "Scroll
// Lock" light, unless the layout group drives that light.
#pragma once

#include "runtime/platform/keyboard_state.h"

struct _XDisplay;  // Xlib's Display
union _XEvent;     // Xlib's XEvent

struct x_lock_watch {
  int xkb_event_base = -1;  // Xkb's event code; -1: the server has no Xkb
  unsigned num_mods = 0;     // the real modifiers of NumLock; 0 unbound
  unsigned scroll_mods = 0;  // of ScrollLock; 0 unbound
  int num_light = -1;        // the light that stands in for an unbound modifier; -1 none
  int scroll_light = -1;
  unsigned locked_mods = 0;  // as last heard
  unsigned lights = 0;
};

// Selects the events that change the lock states on the connection (the
// locked modifiers, the lights, a new key map) and reads the states as they
// are now. False when the server has no Xkb (every lock stays off).
bool x_watch_lock_states(_XDisplay* display, x_lock_watch* watch);
// Takes in an event of the connection; true when it was one of the lock
// states' (they may have changed).
bool x_lock_event(_XDisplay* display, x_lock_watch* watch, const _XEvent& event);
// The three lock fields of state from what the watch heard last.
void x_lock_states(const x_lock_watch& watch, lock_key_state* state);
