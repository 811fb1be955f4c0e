// The lock and modifier keys that the window layer does not report as key
// events: their start-up state, and Scroll Lock, Caps Lock and Num Lock kept
// in line with the window system while the program runs.
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"

namespace {
// Lock and modifier keys give no keyboard-buffer pair, so the pair of these
// presses is never filled and nothing needs pushing.
void press_without_pair(uint32_t code, int32_t origin) {
  keyboard_pair unused = {0, 0};
  key_press_locked(code, origin, &unused);
}

void sync_lock(bool on, uint32_t code) {
  const bool held = held_contains(code) != 0;
  if (on == held) return;
  if (held) {
    key_release_locked(code);
  } else {
    press_without_pair(code, KEY_FROM_USER);
  }
  write_keyboard_status();
}
}  // namespace

void keyboard_startup(const lock_key_state& state) {
  struct startup_key {
    bool down;
    uint32_t code;
  };
  const startup_key keys[] = {
      {state.scroll_lock_key_down, KEY_SCROLL_LOCK}, {state.left_shift, KEY_LEFT_SHIFT},
      {state.right_shift, KEY_RIGHT_SHIFT},          {state.left_ctrl, KEY_LEFT_CTRL},
      {state.right_ctrl, KEY_RIGHT_CTRL},            {state.left_alt, KEY_LEFT_ALT},
      {state.right_alt, KEY_RIGHT_ALT},              {state.caps_lock, KEY_CAPS_LOCK},
      {state.num_lock, KEY_NUM_LOCK},
  };
  pthread_mutex_lock(&keyboard_state_lock);
  if (state.scroll_lock) held_add(KEY_SCROLL_LOCK_ON);
  for (const startup_key& key : keys) {
    if (key.down) press_without_pair(key.code, KEY_FROM_STARTUP);
  }
  write_keyboard_status();
  pthread_mutex_unlock(&keyboard_state_lock);
  // The presses leave only the held keys and the status bytes behind.
  key_queues_reset();
}

void sync_lock_keys_with(const lock_key_state& state) {
  pthread_mutex_lock(&keyboard_state_lock);
  if (state.scroll_lock != (held_contains(KEY_SCROLL_LOCK_ON) != 0)) {
    if (state.scroll_lock) {
      held_add(KEY_SCROLL_LOCK_ON);
    } else {
      held_remove(KEY_SCROLL_LOCK_ON);
    }
    write_keyboard_status();
  }
  sync_lock(state.caps_lock, KEY_CAPS_LOCK);
  sync_lock(state.num_lock, KEY_NUM_LOCK);
  pthread_mutex_unlock(&keyboard_state_lock);
}
