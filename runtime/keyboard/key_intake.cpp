// Key presses and releases: the window layer's key calls, the keys the
// runtime acts on itself (Break, Pause, Alt+Enter), and the translation of each press into
// the key-hit ring, the scan-code buffer and the keyboard buffer.
//
// key_press and key_release take keyboard_state_lock for the stores they
// change (see key_queues.h); the pair for the keyboard buffer is pushed after
// the lock is given back, since that ring needs no lock.
#include <cstdlib>
#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/x_key_events.h"

static_assert(KEY_MOVED == X_KEY_MOVED, "the window layer's moved key");

namespace {

constexpr uint32_t KEY_BACKSPACE = 8;
constexpr uint32_t KEY_TAB = 9;
constexpr uint32_t KEY_LINE_FEED = 10;
constexpr uint32_t KEY_ENTER = 13;
constexpr int32_t ROW_EXTENDED_BASE = 256;

// Make codes of the keys without a character.
constexpr uint8_t SCAN_LEFT_SHIFT = 42;
constexpr uint8_t SCAN_RIGHT_SHIFT = 54;
constexpr uint8_t SCAN_ALT = 56;
constexpr uint8_t SCAN_CTRL = 29;
constexpr uint8_t SCAN_NUM_LOCK = 69;
constexpr uint8_t SCAN_CAPS_LOCK = 58;
constexpr uint8_t SCAN_SCROLL_LOCK = 70;

// Key-hit values of the keypad: keypad "." "/" "*" "-" "+" Enter, and the
// extended keys that the Num-Lock-off codes 200000..200010 stand for.
constexpr int32_t KEYPAD_SYMBOL_CHARACTERS[] = {46, 47, 42, 45, 43, 13};
constexpr int32_t NUMLOCK_OFF_KEY_CODES[] = {0x5200, 0x4F00, 0x5000, 0x5100, 0x4B00, 0x4C00,
                                             0x4D00, 0x4700, 0x4800, 0x4900, 0x5300};

int32_t shift_held() { return is_key_down(KEY_LEFT_SHIFT) | is_key_down(KEY_RIGHT_SHIFT); }
int32_t ctrl_held() { return is_key_down(KEY_LEFT_CTRL) | is_key_down(KEY_RIGHT_CTRL); }
int32_t alt_held() { return is_key_down(KEY_LEFT_ALT) | is_key_down(KEY_RIGHT_ALT); }

bool is_keypad_code(uint32_t code) { return code >= KEY_KEYPAD_FIRST && code <= KEY_KEYPAD_LAST; }
bool is_numlock_off_code(uint32_t code) { return code >= KEY_NUMLOCK_OFF_FIRST && code <= KEY_NUMLOCK_OFF_LAST; }

key_hit_entry key_hit_value_of(uint32_t code) {
  if (is_keypad_code(code)) {
    const uint32_t n = code - KEY_KEYPAD_FIRST;
    const int32_t value = n <= 9 ? static_cast<int32_t>('0' + n) : KEYPAD_SYMBOL_CHARACTERS[n - 10];
    return {value, 1};
  }
  if (is_numlock_off_code(code)) return {NUMLOCK_OFF_KEY_CODES[code - KEY_NUMLOCK_OFF_FIRST], 1};
  return {static_cast<int32_t>(code), 0};
}

// The translation row of an extended, keypad or Num-Lock-off code, given by
// its "high byte" (256 + n for the keypad rows).
uint32_t extended_high_byte(uint32_t code) {
  if (is_keypad_code(code)) return 256 + (code - KEY_KEYPAD_FIRST);
  if (is_numlock_off_code(code)) return 256 + (code - KEY_NUMLOCK_OFF_FIRST);
  return code >> 8;
}

void toggle_held(uint32_t code) {
  if (held_contains(code) != 0) {
    held_remove(code);
  } else {
    held_add(code);
  }
}

// The pair for a translated value; 0 when the value gives nothing.
int32_t pair_from_value(int32_t value, int32_t scan, keyboard_pair* pair) {
  if (value == 0) return 0;
  if ((value & 0xFF00) != 0) {
    *pair = {0, static_cast<uint8_t>(value >> 8)};
  } else {
    *pair = {static_cast<uint8_t>(value), static_cast<uint8_t>(scan)};
  }
  return 1;
}

void break_key() {
  if (program_handles_close.load() != 0) {
    close_request.fetch_or(CLOSE_BY_BREAK);
  } else {
    exit_now = 1;
  }
}

void pause_key() {
  pause_request.fetch_or(PAUSE_BIT);
  event_pending = 1;
}

// Alt+Enter: windowed -> stretched -> stretched smooth -> square pixels ->
// square pixels smooth -> windowed. The step starts from a request the
// presenter has not carried out yet, and always writes the next mode: a
// request left pending from an earlier press must not outlive this one.
void step_fullscreen_cycle() {
  int32_t next = fullscreen_request.load();
  if (next == FULLSCREEN_NONE_REQUESTED) next = fullscreen_mode.load();
  if (next == FULLSCREEN_SQUARE_PIXELS && fullscreen_smooth.load() == 1) {
    next = FULLSCREEN_WINDOWED;
  } else if (fullscreen_smooth.load() == 0 && next != FULLSCREEN_WINDOWED) {
    fullscreen_smooth = 1;
  } else {
    next += 1;
    fullscreen_smooth = 0;
  }
  fullscreen_request = next;
  full_redraw_request = 1;
}

int32_t character_press(uint32_t code, keyboard_pair* pair) {
  const int32_t* row = key_translation_table.row[code];
  const int32_t scan = row[KEY_COLUMN_SCAN];
  if (scan == 0) {
    *pair = {static_cast<uint8_t>(code), 0};
    return 1;
  }
  scan_code_push_make(static_cast<uint8_t>(scan));
  int32_t state = KEY_STATE_PLAIN;
  if (shift_held() != 0) state = KEY_STATE_SHIFT;
  if (ctrl_held() != 0) state = KEY_STATE_CTRL;
  if (alt_held() != 0) state = KEY_STATE_ALT;
  return pair_from_value(row[KEY_COLUMN_STATE_0 + state], scan, pair);
}

int32_t extended_press(uint32_t code, int32_t insert_was_held, keyboard_pair* pair) {
  const uint32_t high = extended_high_byte(code);
  const int32_t* row = key_translation_table.row[ROW_EXTENDED_BASE + high];
  if (row[KEY_COLUMN_STATE_0] == 0) {
    *pair = {0, static_cast<uint8_t>(high)};
    return 1;
  }
  scan_code_push_make(static_cast<uint8_t>(row[KEY_COLUMN_SCAN]));
  const int32_t shift = shift_held();
  const int32_t ctrl = ctrl_held();
  const int32_t alt = alt_held();
  if (code == KEY_INSERT && insert_was_held == 0 && alt == 0 && shift == 0 && ctrl == 0) {
    toggle_held(KEY_INSERT_MODE_ON);
    update_keyboard_status_locked();
  }
  // Keypad 0-9 and "." with Num Lock on read the keypad-digit states.
  const bool keypad_digit = code >= KEY_KEYPAD_FIRST && code <= KEY_KEYPAD_FIRST + 10;
  int32_t state = KEY_STATE_PLAIN;
  if (shift != 0) state = KEY_STATE_SHIFT;
  if (keypad_digit) state = shift != 0 ? KEY_STATE_KEYPAD_DIGIT_SHIFT : KEY_STATE_KEYPAD_DIGIT;
  if (ctrl != 0) state = KEY_STATE_CTRL;
  if (alt != 0) state = KEY_STATE_ALT;
  return pair_from_value(row[KEY_COLUMN_STATE_0 + state], row[KEY_COLUMN_SCAN], pair);
}

// Make code of a modifier or lock key; 0 for any other code.
uint8_t modifier_scan_code(uint32_t code) {
  switch (code) {
    case KEY_LEFT_SHIFT: return SCAN_LEFT_SHIFT;
    case KEY_RIGHT_SHIFT: return SCAN_RIGHT_SHIFT;
    case KEY_LEFT_ALT:
    case KEY_RIGHT_ALT: return SCAN_ALT;
    case KEY_LEFT_CTRL:
    case KEY_RIGHT_CTRL: return SCAN_CTRL;
    case KEY_NUM_LOCK: return SCAN_NUM_LOCK;
    case KEY_CAPS_LOCK: return SCAN_CAPS_LOCK;
    case KEY_SCROLL_LOCK: return SCAN_SCROLL_LOCK;
    default: return 0;
  }
}

// Modifier and lock keys: make codes and the status bytes; no pair.
void other_key_press(uint32_t code, int32_t scroll_lock_was_held) {
  const uint8_t scan = modifier_scan_code(code);
  if (scan == 0) return;
  scan_code_push_make(scan);
  if (code == KEY_SCROLL_LOCK && scroll_lock_was_held == 0) toggle_held(KEY_SCROLL_LOCK_ON);
  update_keyboard_status_locked();
}

void other_key_release(uint32_t code) {
  const uint8_t scan = modifier_scan_code(code);
  if (scan == 0) return;
  scan_code_push_break(scan);
  update_keyboard_status_locked();
}

}  // namespace

int32_t key_press_locked(uint32_t code, int32_t origin, keyboard_pair* pair) {
  if (code == 0) code = KEY_CODE_ZERO;
  // Repeats of Insert and Scroll Lock must not toggle their modes again.
  const int32_t insert_was_held = code == KEY_INSERT ? held_contains(KEY_INSERT) : 0;
  const int32_t scroll_lock_was_held = code == KEY_SCROLL_LOCK ? held_contains(KEY_SCROLL_LOCK) : 0;
  held_add(code);

  if (origin == KEY_FROM_USER) {
    if (code == KEY_BREAK || (code == KEY_SCROLL_LOCK && ctrl_held() != 0)) {
      break_key();
      return 0;
    }
    if (code == KEY_PAUSE || (code == KEY_NUM_LOCK && ctrl_held() != 0)) {
      pause_key();
      return 0;
    }
  }
  if (origin == KEY_FROM_USER && (pause_request.load() & PAUSE_BIT) != 0) {
    pause_request.fetch_and(static_cast<uint8_t>(~PAUSE_BIT));  // this press only ends the pause
    return 0;
  }
  if (code == KEY_ENTER && alt_held() != 0) {
    step_fullscreen_cycle();
    return 0;
  }

  const key_hit_entry hit = key_hit_value_of(code);
  // Key traps and soft-key strings would take the press here; none exist.
  key_hit_push(hit.value, hit.keypad);

  const uint32_t translated = code == KEY_CODE_ZERO ? 0 : code;
  if (translated < ROW_EXTENDED_BASE) return character_press(translated, pair);
  if (translated <= 65535 || is_keypad_code(translated) || is_numlock_off_code(translated)) {
    return extended_press(translated, insert_was_held, pair);
  }
  other_key_press(translated, scroll_lock_was_held);
  return 0;
}

void key_release_locked(uint32_t code) {
  if (code == 0) code = KEY_CODE_ZERO;
  held_remove(code);
  const key_hit_entry hit = key_hit_value_of(code);
  if (suppressed_release_take(code) != 0) return;
  key_hit_push(-hit.value, hit.keypad);

  const uint32_t translated = code == KEY_CODE_ZERO ? 0 : code;
  if (translated < ROW_EXTENDED_BASE) {
    const int32_t* row = key_translation_table.row[translated];
    if (row[KEY_COLUMN_STATE_0] != 0) scan_code_push_break(static_cast<uint8_t>(row[KEY_COLUMN_SCAN]));
    return;
  }
  if (translated <= 65535 || is_keypad_code(translated) || is_numlock_off_code(translated)) {
    const int32_t* row = key_translation_table.row[ROW_EXTENDED_BASE + extended_high_byte(translated)];
    if (row[KEY_COLUMN_STATE_0] != 0) scan_code_push_break(static_cast<uint8_t>(row[KEY_COLUMN_SCAN]));
    if (translated == KEY_INSERT) update_keyboard_status_locked();
    return;
  }
  other_key_release(translated);
}

void key_press(uint32_t code) {
  keyboard_pair pair = {0, 0};
  pthread_mutex_lock(&keyboard_state_lock);
  const int32_t store = key_press_locked(code, KEY_FROM_USER, &pair);
  pthread_mutex_unlock(&keyboard_state_lock);
  if (store != 0) keyboard_buffer_push(pair.character, pair.scan);
}

void key_release(uint32_t code) {
  pthread_mutex_lock(&keyboard_state_lock);
  key_release_locked(code);
  pthread_mutex_unlock(&keyboard_state_lock);
}

namespace {
// A key whose repeat goes on as another key: no longer held, no release.
void key_moved(uint32_t code) {
  if (code == 0) code = KEY_CODE_ZERO;
  pthread_mutex_lock(&keyboard_state_lock);
  held_remove(code);
  update_keyboard_status_locked();
  pthread_mutex_unlock(&keyboard_state_lock);
}

void key_event(uint32_t code, int down) {
  if (down == KEY_MOVED) {
    key_moved(code);
  } else if (down != 0) {
    key_press(code);
  } else {
    key_release(code);
  }
}
}  // namespace

int held_key_modifiers() {
  pthread_mutex_lock(&keyboard_state_lock);
  const int modifiers = (shift_held() != 0 ? KEY_MODIFIER_SHIFT : 0) | (ctrl_held() != 0 ? KEY_MODIFIER_CTRL : 0) |
                        (alt_held() != 0 ? KEY_MODIFIER_ALT : 0);
  pthread_mutex_unlock(&keyboard_state_lock);
  return modifiers;
}

key_modifiers_function read_key_modifiers = held_key_modifiers;

void on_character_key(unsigned char character, int down) {
  uint32_t code = character;
  if (code >= 1 && code <= 26) {
    const int modifiers = read_key_modifiers();
    if ((modifiers & KEY_MODIFIER_CTRL) != 0) {
      // A window layer that turns Ctrl+letter into a control character gives
      // the letter back; Backspace, Tab and Enter are keys of their own.
      if (code == KEY_LINE_FEED) {
        code = KEY_ENTER;
      } else if (code != KEY_BACKSPACE && code != KEY_TAB && code != KEY_ENTER) {
        code += (modifiers & KEY_MODIFIER_SHIFT) != 0 ? 64 : 96;
      }
    }
  }
  if (code == 127) code = KEY_DELETE;
  key_event(code, down);
}

void on_special_key(int key, int down) {
  uint32_t code = 0;
  if (key >= SPECIAL_KEY_F1 && key <= SPECIAL_KEY_F10) {
    code = KEY_F1 + static_cast<uint32_t>(key - SPECIAL_KEY_F1) * 0x100;
  } else {
    switch (key) {
      case SPECIAL_KEY_F11: code = KEY_F11; break;
      case SPECIAL_KEY_F12: code = KEY_F12; break;
      case SPECIAL_KEY_LEFT: code = KEY_LEFT; break;
      case SPECIAL_KEY_UP: code = KEY_UP; break;
      case SPECIAL_KEY_RIGHT: code = KEY_RIGHT; break;
      case SPECIAL_KEY_DOWN: code = KEY_DOWN; break;
      case SPECIAL_KEY_PAGE_UP: code = KEY_PAGE_UP; break;
      case SPECIAL_KEY_PAGE_DOWN: code = KEY_PAGE_DOWN; break;
      case SPECIAL_KEY_HOME: code = KEY_HOME; break;
      case SPECIAL_KEY_END: code = KEY_END; break;
      case SPECIAL_KEY_INSERT: code = KEY_INSERT; break;
      case SPECIAL_KEY_SHIFT_L: code = KEY_LEFT_SHIFT; break;
      case SPECIAL_KEY_SHIFT_R: code = KEY_RIGHT_SHIFT; break;
      case SPECIAL_KEY_CTRL_L: code = KEY_LEFT_CTRL; break;
      case SPECIAL_KEY_CTRL_R: code = KEY_RIGHT_CTRL; break;
      case SPECIAL_KEY_ALT_L: code = KEY_LEFT_ALT; break;
      case SPECIAL_KEY_ALT_R: code = KEY_RIGHT_ALT; break;
      default: return;
    }
  }
  key_event(code, down);
}

void window_key_hook(uint32_t code, int32_t down) {
  if (down > 0) {
    key_press(code);
  } else {
    key_release(code);
  }
}

void keyboard_state_reset() {
  pthread_mutex_lock(&keyboard_state_lock);
  std::free(held_keys.codes);
  held_keys = {nullptr, 0, 0};
  std::memset(&key_hit_ring, 0, sizeof key_hit_ring);
  std::memset(&scan_code_buffer, 0, sizeof scan_code_buffer);
  std::memset(&suppressed_releases, 0, sizeof suppressed_releases);
  suppressed_releases.last_index = -1;
  forget_window_lock_states_locked();
  pthread_mutex_unlock(&keyboard_state_lock);
  read_key_modifiers = held_key_modifiers;
  if (emulated_low_memory == nullptr) return;
  emulated_low_memory[KEYBOARD_STATUS_OFFSET_1] = 0;
  emulated_low_memory[KEYBOARD_STATUS_OFFSET_2] = 0;
  emulated_low_memory[KEYBOARD_STATUS_OFFSET_3] = 0;
  key_queues_reset();
}
