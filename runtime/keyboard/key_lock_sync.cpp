// The lock and modifier keys as the window system has them, beyond the key
// events: their start-up state, Scroll Lock, Caps Lock and Num Lock kept in
// line while the program runs, and the Shift, Ctrl and Alt keys brought in
// line when the focus changes (a key released in another window sends this
// one no release).
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"

namespace {
// Set once the window thread reports the lock states from its key events'
// stream; from then on the main loop leaves them to it. Under
// keyboard_state_lock (see shared_state.h).
bool window_reports_locks = false;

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
  update_keyboard_status_locked();
}
}  // namespace

void keyboard_startup(const lock_key_state& state) {
  struct startup_key {
    bool down;
    uint32_t code;
  };
  const startup_key keys[] = {
      {state.scroll_lock_key_down, KEY_SCROLL_LOCK},        {state.modifiers.left_shift, KEY_LEFT_SHIFT},
      {state.modifiers.right_shift, KEY_RIGHT_SHIFT},       {state.modifiers.left_ctrl, KEY_LEFT_CTRL},
      {state.modifiers.right_ctrl, KEY_RIGHT_CTRL},         {state.modifiers.left_alt, KEY_LEFT_ALT},
      {state.modifiers.right_alt, KEY_RIGHT_ALT},           {state.caps_lock, KEY_CAPS_LOCK},
      {state.num_lock, KEY_NUM_LOCK},
  };
  pthread_mutex_lock(&keyboard_state_lock);
  if (state.scroll_lock) held_add(KEY_SCROLL_LOCK_ON);
  for (const startup_key& key : keys) {
    if (key.down) press_without_pair(key.code, KEY_FOUND_DOWN);
  }
  update_keyboard_status_locked();
  pthread_mutex_unlock(&keyboard_state_lock);
  // The presses leave only the held keys and the status bytes behind.
  key_queues_reset();
}

namespace {
void bring_locks_in_line(const lock_key_state& state) {
  if (state.scroll_lock != (held_contains(KEY_SCROLL_LOCK_ON) != 0)) {
    if (state.scroll_lock) {
      held_add(KEY_SCROLL_LOCK_ON);
    } else {
      held_remove(KEY_SCROLL_LOCK_ON);
    }
    update_keyboard_status_locked();
  }
  sync_lock(state.caps_lock, KEY_CAPS_LOCK);
  sync_lock(state.num_lock, KEY_NUM_LOCK);
}
}  // namespace

void forget_window_lock_states_locked() { window_reports_locks = false; }

// The main loop's connection learns of a change on its own schedule: its
// state may be older than what the window's events reported, and must not
// undo it, nor come before the keys typed before the change.
void sync_lock_keys_with(const lock_key_state& state) {
  pthread_mutex_lock(&keyboard_state_lock);
  if (!window_reports_locks) bring_locks_in_line(state);
  pthread_mutex_unlock(&keyboard_state_lock);
}

void sync_window_lock_keys(const lock_key_state& state) {
  pthread_mutex_lock(&keyboard_state_lock);
  window_reports_locks = true;
  bring_locks_in_line(state);
  pthread_mutex_unlock(&keyboard_state_lock);
}

void sync_modifier_keys(const x_modifier_keys& down, bool focused) {
  struct modifier_key {
    bool down;
    uint32_t code;
  };
  const modifier_key keys[] = {
      {down.left_shift, KEY_LEFT_SHIFT}, {down.right_shift, KEY_RIGHT_SHIFT}, {down.left_ctrl, KEY_LEFT_CTRL},
      {down.right_ctrl, KEY_RIGHT_CTRL}, {down.left_alt, KEY_LEFT_ALT},       {down.right_alt, KEY_RIGHT_ALT},
  };
  pthread_mutex_lock(&keyboard_state_lock);
  for (const modifier_key& key : keys) {
    const bool held = held_contains(key.code) != 0;
    if (held && !key.down) key_release_locked(key.code);
    if (!held && key.down && focused) press_without_pair(key.code, KEY_FOUND_DOWN);
  }
  pthread_mutex_unlock(&keyboard_state_lock);
}
