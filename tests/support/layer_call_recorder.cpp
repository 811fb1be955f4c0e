/*
 * Turns each callback of the window layer into one entry of a shared list, which the tests then
 * compare or search. The callbacks are expected to run during poll_x_key_events, so both waits
 * poll before they look at the list.
 */
#include "tests/support/layer_call_recorder.h"

#include <algorithm>

#include "tests/support/wait_until.h"

namespace {
// Left Shift with left Ctrl, for example, gives 1 + 4 = 5.
int modifier_bits(const x_modifier_keys& d) {
  return (d.left_shift ? 1 : 0) | (d.right_shift ? 2 : 0) | (d.left_ctrl ? LEFT_CTRL_BIT : 0) |
         (d.right_ctrl ? 8 : 0) | (d.left_alt ? 16 : 0) | (d.right_alt ? 32 : 0);
}
void character(unsigned char c, int down) { calls.push_back({'c', c, down}); }
void special(int key, int down) { calls.push_back({'s', key, down}); }
void pause(int is_break, int down) { calls.push_back({is_break != 0 ? 'b' : 'p', 0, down}); }
void focus(const x_modifier_keys& down, int focused) { calls.push_back({'f', modifier_bits(down), focused}); }
void locks(const lock_key_state& state) {
  calls.push_back({'l', (state.caps_lock ? 1 : 0) | (state.num_lock ? 2 : 0) | (state.scroll_lock ? 4 : 0), 0});
}
}  // namespace

std::vector<layer_call> calls;
// The initialisers are positional, so their order must follow the fields of x_key_callbacks.
const x_key_callbacks RECORDED = {character, special, pause, focus, locks};

std::ostream& operator<<(std::ostream& os, const layer_call& c) {
  return os << c.kind << "(" << c.value << "," << c.down << ")";
}

std::vector<layer_call> key_calls() {
  std::vector<layer_call> keys;
  for (const layer_call& c : calls)
    if (c.kind != 'f' && c.kind != 'l') keys.push_back(c);
  return keys;
}

std::vector<layer_call> calls_until(const layer_call& last, bool with_focus) {
  const auto is_key = [](const layer_call& c) { return c.kind != 'f' && c.kind != 'l'; };
  wait_until(
      [&] {
        // The search runs from the newest entry back. For a key call it passes over focus and lock
        // calls, so a trailing 'f' does not hide the awaited key.
        poll_x_key_events();
        // A key call is looked for among the key calls, focus and lock calls aside.
        const auto found = std::find_if(calls.rbegin(), calls.rend(),
                                        [&](const layer_call& c) { return !is_key(last) || is_key(c); });
        return found != calls.rend() && *found == last;
      },
      CALL_WAIT_MS);
  // Copied before the list is cleared, and also after a timeout, so the caller's comparison shows
  // what did arrive.
  std::vector<layer_call> taken = with_focus ? calls : key_calls();
  calls.clear();
  return taken;
}

bool wait_for_calls(const layer_call& call, size_t count) {
  return wait_until(
      [&] {
        poll_x_key_events();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call)) >= count;
      },
      CALL_WAIT_MS);
}
