// key_translation_table: for every key, its set-1 scan code (US keyboard) and
// the keyboard-buffer value in each of the eight shift states. Built at
// compile time from the key lists below.
//
// Rows: 0-255 character codes, 256 + high byte for extended codes, 512-527
// the keypad. Columns: 0 label, 1 scan code (0 = no translation), 2-9 the
// value in states 0-7 (0 plain, 1 Shift, 2 Ctrl, 3 Alt, 4 keypad digit with
// Num Lock, 5 and 6 unused, 7 keypad digit with Num Lock and Shift). A value
// with a nonzero high byte is the extended pair (0, value >> 8).
#include "runtime/keyboard/key_queues.h"

namespace {

// A US key with two characters (unshifted, shifted) that share one scan
// code, one Ctrl value and one Alt value.
struct character_key {
  char first;
  char second;
  int32_t scan;
  int32_t ctrl;
  int32_t alt;
};

constexpr character_key CHARACTER_KEYS[] = {
    {'1', '!', 2, 0, 0x7800},     {'2', '@', 3, 0x0300, 0x7900}, {'3', '#', 4, 0, 0x7A00},
    {'4', '$', 5, 0, 0x7B00},     {'5', '%', 6, 0, 0x7C00},      {'6', '^', 7, 30, 0x7D00},
    {'7', '&', 8, 0, 0x7E00},     {'8', '*', 9, 0, 0x7F00},      {'9', '(', 10, 0, 0x8000},
    {'0', ')', 11, 0, 0x8100},    {'-', '_', 12, 31, 0x8200},    {'=', '+', 13, 0, 0x8300},
    {'[', '{', 26, 27, 0x1A00},   {']', '}', 27, 29, 0x1B00},    {';', ':', 39, 0, 0x2700},
    {'\'', '"', 40, 0, 0x2800},   {'`', '~', 41, 0, 0x2900},     {'\\', '|', 43, 28, 0x2B00},
    {',', '<', 51, 0, 0x3300},    {'.', '>', 52, 0, 0x3400},     {'/', '?', 53, 0, 0x3500},
};

struct letter_key {
  char letter;
  int32_t scan;
};

constexpr letter_key LETTER_KEYS[] = {
    {'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21}, {'U', 22}, {'I', 23}, {'O', 24},
    {'P', 25}, {'A', 30}, {'S', 31}, {'D', 32}, {'F', 33}, {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37},
    {'L', 38}, {'Z', 44}, {'X', 45}, {'C', 46}, {'V', 47}, {'B', 48}, {'N', 49}, {'M', 50},
};

// A row given by its plain, Shift, Ctrl and Alt values.
struct four_state_key {
  int32_t row;
  int32_t scan;
  int32_t plain;
  int32_t shift;
  int32_t ctrl;
  int32_t alt;
};

// Control characters with a key of their own.
constexpr four_state_key CONTROL_KEYS[] = {
    {8, 14, 8, 8, 127, 0x0E00},    // Backspace
    {9, 15, 9, 0x0F00, 0x9400, 0}, // Tab
    {13, 28, 13, 13, 10, 0},       // Enter
    {27, 1, 27, 27, 27, 0},        // Esc
    {32, 57, 32, 32, 32, 32},      // space
};

// Extended keys other than F1-F10, by the high byte of their code.
constexpr four_state_key EXTENDED_KEYS[] = {
    {0x85, 87, 0x8500, 0x8500, 0x8900, 0x8B00},  // F11
    {0x86, 88, 0x8600, 0x8600, 0x8A00, 0x8C00},  // F12
    {71, 71, 0x4700, 0x4700, 0x7700, 0x9700},    // Home
    {72, 72, 0x4800, 0x4800, 0x8D00, 0x9800},    // Up
    {73, 73, 0x4900, 0x4900, 0x8400, 0x9900},    // Page Up
    {75, 75, 0x4B00, 0x4B00, 0x7300, 0x9B00},    // Left
    {77, 77, 0x4D00, 0x4D00, 0x7400, 0x9D00},    // Right
    {79, 79, 0x4F00, 0x4F00, 0x7500, 0x9F00},    // End
    {80, 80, 0x5000, 0x5000, 0x9100, 0xA000},    // Down
    {81, 81, 0x5100, 0x5100, 0x7600, 0xA100},    // Page Down
    {82, 82, 0x5200, 0x5200, 0x9200, 0xA200},    // Insert
    {83, 83, 0x5300, 0x5300, 0x9300, 0xA300},    // Delete
};

constexpr int32_t F1_SCAN = 59;
constexpr int32_t FUNCTION_KEY_COUNT = 10;  // F1-F10: every column steps by 0x100

// Keypad rows 512-527. State 4 is the Shift value and state 7 the plain one.
constexpr four_state_key KEYPAD_KEYS[] = {
    {512, 82, 0x5200, 48, 0x9200, 0},     // 0 / Insert
    {513, 79, 0x4F00, 49, 0x7500, 0},     // 1 / End
    {514, 80, 0x5000, 50, 0x9100, 0},     // 2 / Down
    {515, 81, 0x5100, 51, 0x7600, 0},     // 3 / Page Down
    {516, 75, 0x4B00, 52, 0x7300, 0},     // 4 / Left
    {517, 76, 0x4C00, 53, 0x8F00, 0},     // 5
    {518, 77, 0x4D00, 54, 0x7400, 0},     // 6 / Right
    {519, 71, 0x4700, 55, 0x7700, 0},     // 7 / Home
    {520, 72, 0x4800, 56, 0x8D00, 0},     // 8 / Up
    {521, 73, 0x4900, 57, 0x8400, 0},     // 9 / Page Up
    {522, 83, 0x5300, 46, 0x9300, 0},     // . / Delete
    {523, 53, 47, 47, 0x9500, 0xA400},    // /
    {524, 55, 42, 42, 0x9600, 0x3700},    // *
    {525, 74, 45, 45, 0x8E00, 0x4A00},    // -
    {526, 78, 43, 43, 0x9000, 0x4E00},    // +
    {527, 28, 13, 13, 10, 0xA600},        // Enter
};

constexpr int32_t EXTENDED_ROW_BASE = 256;
constexpr int32_t KEYPAD_ROW_BASE = 512;

constexpr void set_row(key_translation_rows& t, int32_t row, int32_t label, int32_t scan, int32_t plain,
                       int32_t shift, int32_t ctrl, int32_t alt) {
  int32_t* r = t.row[row];
  r[KEY_COLUMN_LABEL] = label;
  r[KEY_COLUMN_SCAN] = scan;
  r[KEY_COLUMN_STATE_0 + KEY_STATE_PLAIN] = plain;
  r[KEY_COLUMN_STATE_0 + KEY_STATE_SHIFT] = shift;
  r[KEY_COLUMN_STATE_0 + KEY_STATE_CTRL] = ctrl;
  r[KEY_COLUMN_STATE_0 + KEY_STATE_ALT] = alt;
}

constexpr key_translation_rows build_key_translation_table() {
  key_translation_rows t{};
  // Character rows: each labelled with its code; letters with the lower case.
  for (int32_t code = 0; code < EXTENDED_ROW_BASE; ++code) t.row[code][KEY_COLUMN_LABEL] = code;
  for (const four_state_key& k : CONTROL_KEYS) set_row(t, k.row, k.row, k.scan, k.plain, k.shift, k.ctrl, k.alt);
  // The window layer has already applied Shift and Caps Lock, so a printable
  // character gives itself both plain and shifted.
  for (const character_key& k : CHARACTER_KEYS) {
    set_row(t, k.first, k.first, k.scan, k.first, k.first, k.ctrl, k.alt);
    set_row(t, k.second, k.second, k.scan, k.second, k.second, k.ctrl, k.alt);
  }
  for (const letter_key& k : LETTER_KEYS) {
    const int32_t upper = k.letter;
    const int32_t lower = upper - 'A' + 'a';
    const int32_t ctrl = upper - 'A' + 1;
    set_row(t, upper, lower, k.scan, upper, upper, ctrl, k.scan << 8);
    set_row(t, lower, lower, k.scan, lower, lower, ctrl, k.scan << 8);
  }
  // Extended rows; rows of no key stay all 0.
  for (int32_t n = 0; n < FUNCTION_KEY_COUNT; ++n) {
    const int32_t scan = F1_SCAN + n;
    const int32_t step = n << 8;
    set_row(t, EXTENDED_ROW_BASE + scan, scan << 8, scan, 0x3B00 + step, 0x5400 + step, 0x5E00 + step,
            0x6800 + step);
  }
  for (const four_state_key& k : EXTENDED_KEYS) {
    set_row(t, EXTENDED_ROW_BASE + k.row, k.row << 8, k.scan, k.plain, k.shift, k.ctrl, k.alt);
  }
  // Keypad rows, labelled with the keypad key codes 100256-100271.
  for (const four_state_key& k : KEYPAD_KEYS) {
    set_row(t, k.row, 100256 + (k.row - KEYPAD_ROW_BASE), k.scan, k.plain, k.shift, k.ctrl, k.alt);
    t.row[k.row][KEY_COLUMN_STATE_0 + KEY_STATE_KEYPAD_DIGIT] = k.shift;
    t.row[k.row][KEY_COLUMN_STATE_0 + KEY_STATE_KEYPAD_DIGIT_SHIFT] = k.plain;
  }
  return t;
}

}  // namespace

constexpr key_translation_rows key_translation_table = build_key_translation_table();
