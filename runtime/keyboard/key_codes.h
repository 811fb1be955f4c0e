// Key codes of the runtime and the intake of key presses and releases from
// the window system.
#pragma once
#include <cstdint>

#include "runtime/platform/keyboard_state.h"

// Extended keys: scan code x 256.
constexpr uint32_t KEY_F1 = 0x3B00;
constexpr uint32_t KEY_F11 = 0x8500;
constexpr uint32_t KEY_F12 = 0x8600;
constexpr uint32_t KEY_HOME = 0x4700;
constexpr uint32_t KEY_UP = 0x4800;
constexpr uint32_t KEY_PAGE_UP = 0x4900;
constexpr uint32_t KEY_LEFT = 0x4B00;
constexpr uint32_t KEY_RIGHT = 0x4D00;
constexpr uint32_t KEY_END = 0x4F00;
constexpr uint32_t KEY_DOWN = 0x5000;
constexpr uint32_t KEY_PAGE_DOWN = 0x5100;
constexpr uint32_t KEY_INSERT = 0x5200;
constexpr uint32_t KEY_DELETE = 0x5300;

// Keys without a character.
constexpr uint32_t KEY_PAUSE = 100019;
constexpr uint32_t KEY_KEYPAD_FIRST = 100256;  // keypad 0 .. keypad Enter (100271)
constexpr uint32_t KEY_KEYPAD_LAST = 100271;
constexpr uint32_t KEY_NUM_LOCK = 100300;
constexpr uint32_t KEY_CAPS_LOCK = 100301;
constexpr uint32_t KEY_SCROLL_LOCK = 100302;
constexpr uint32_t KEY_RIGHT_SHIFT = 100303;
constexpr uint32_t KEY_LEFT_SHIFT = 100304;
constexpr uint32_t KEY_RIGHT_CTRL = 100305;
constexpr uint32_t KEY_LEFT_CTRL = 100306;
constexpr uint32_t KEY_RIGHT_ALT = 100307;
constexpr uint32_t KEY_LEFT_ALT = 100308;
constexpr uint32_t KEY_SYSREQ = 100317;
constexpr uint32_t KEY_BREAK = 100318;
constexpr uint32_t KEY_NUMLOCK_OFF_FIRST = 200000;  // keypad keys with Num Lock off .. 200010
constexpr uint32_t KEY_NUMLOCK_OFF_LAST = 200010;
constexpr uint32_t KEY_SCROLL_LOCK_ON = 200011;     // pseudo key: Scroll Lock is on
constexpr uint32_t KEY_INSERT_MODE_ON = 200012;     // pseudo key: insert mode is on
constexpr uint32_t KEY_CODE_ZERO = 200013;          // stands for key code 0

// A press (or repeat) and a release of a key code (window thread, and the
// main-loop thread for Caps Lock and Num Lock).
void key_press(uint32_t code);
void key_release(uint32_t code);
// Rewrites the three keyboard status bytes from the held keys.
void update_keyboard_status();

// The window layer's special-key numbers (freeglut's, as the host passes
// them on) and its modifier bits.
constexpr int SPECIAL_KEY_F1 = 1;
constexpr int SPECIAL_KEY_F10 = 10;
constexpr int SPECIAL_KEY_F11 = 11;
constexpr int SPECIAL_KEY_F12 = 12;
constexpr int SPECIAL_KEY_LEFT = 100;
constexpr int SPECIAL_KEY_UP = 101;
constexpr int SPECIAL_KEY_RIGHT = 102;
constexpr int SPECIAL_KEY_DOWN = 103;
constexpr int SPECIAL_KEY_PAGE_UP = 104;
constexpr int SPECIAL_KEY_PAGE_DOWN = 105;
constexpr int SPECIAL_KEY_HOME = 106;
constexpr int SPECIAL_KEY_END = 107;
constexpr int SPECIAL_KEY_INSERT = 108;
constexpr int SPECIAL_KEY_SHIFT_L = 112;
constexpr int SPECIAL_KEY_SHIFT_R = 113;
constexpr int SPECIAL_KEY_CTRL_L = 114;
constexpr int SPECIAL_KEY_CTRL_R = 115;
constexpr int SPECIAL_KEY_ALT_L = 116;
constexpr int SPECIAL_KEY_ALT_R = 117;
constexpr int KEY_MOVED = 2;
constexpr int KEY_MODIFIER_SHIFT = 1;
constexpr int KEY_MODIFIER_CTRL = 2;
constexpr int KEY_MODIFIER_ALT = 4;

// The window layer's key calls (window thread). down is 1 for a press or a
// repeat, 0 for a release, KEY_MOVED when a repeat goes on as another key:
// this one leaves the held-keys list without a release (the presses and the
// release that follow are the other key's). The character is the key's own (Backspace 8,
// Ctrl+2 "2"); with Ctrl down, 10 is taken for Enter and the other control
// characters 1-26 for the letters that a window layer may turn them into.
// special is freeglut's special-key number.
void on_character_key(unsigned char character, int down);
void on_special_key(int key, int down);
// The Pause (100019) and Break (100318) keys: down 1 key down, -1 key up.
void window_key_hook(uint32_t code, int32_t down);
// The window gained (focused) or lost the keyboard focus; down holds the
// six Shift, Ctrl and Alt keys as they are down now. Each listed as held
// that is up gets a key_release; when focused, each down that is not held
// gets a press that records it, as start-up's do: it never ends a pause.
void sync_modifier_keys(const x_modifier_keys& down, bool focused);

// Start-up: the presses for the lock and modifier keys that are on or down,
// then empty queues.
void keyboard_startup(const lock_key_state& state);
// Brings Scroll Lock, Caps Lock and Num Lock into line with the given state
// (the main loop's periodic check), unless the window reports them.
void sync_lock_keys_with(const lock_key_state& state);
// Window thread: the lock states as they changed in the stream of the
// window's own events, in order with its keys. From then on only these move
// the locks.
void sync_window_lock_keys(const lock_key_state& state);

// The modifier state (KEY_MODIFIER_SHIFT / _CTRL / _ALT bits) read by
// on_character_key: held_key_modifiers unless a test replaces it.
using key_modifiers_function = int (*)();
extern key_modifiers_function read_key_modifiers;
// The Shift, Ctrl and Alt keys of the held-keys list as KEY_MODIFIER_* bits.
int held_key_modifiers();

// Every keyboard store back to its start: no held keys, empty queues, status
// bytes 0, read_key_modifiers = held_key_modifiers (tests). Needs
// emulated_low_memory for the buffer and the status bytes.
void keyboard_state_reset();
