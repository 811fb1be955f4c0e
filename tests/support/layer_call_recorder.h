// The window layer's key and focus calls as a test records them: callbacks
// for watch_x_key_events that append each call to one list, and waits on it.
#pragma once
#include <ostream>
#include <vector>

#include "runtime/platform/x_key_events.h"

// One call of the window layer: kind 'c' character, 's' special key, 'p'
// Pause, 'b' Break, 'f' focus (value: the modifier keys down as bits, down:
// focused), 'l' the lock states (value: Caps Lock 1, Num Lock 2, Scroll Lock
// 4).
struct layer_call {
  char kind;
  int value;
  int down;
  bool operator==(const layer_call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const layer_call& c);

constexpr int LEFT_CTRL_BIT = 4;  // in a focus call's value

// The calls recorded so far, in order; a test clears it as it likes.
extern std::vector<layer_call> calls;
// The callbacks that record into `calls`.
extern const x_key_callbacks RECORDED;

// Polls the window layer until the last call recorded is `last` (for a key
// call, the last key call, focus and lock calls aside) or the wait ends; the
// calls up to then, focus and lock calls left out unless asked for, and
// `calls` cleared.
std::vector<layer_call> calls_until(const layer_call& last, bool with_focus = false);
// The key calls recorded so far (focus and lock calls left out), without
// polling; `calls` is kept.
std::vector<layer_call> key_calls();
// Polls the window layer until `call` has been recorded `count` times (e.g.
// a held key's repeats); false at the end of the wait. `calls` is kept.
bool wait_for_calls(const layer_call& call, size_t count);
