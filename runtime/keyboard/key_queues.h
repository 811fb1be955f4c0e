// Queues between key intake (window thread) and the program thread. The lock
// and the shared stores are listed in runtime/core/shared_state.h.
//
// held_keys, key_hit_ring, scan_code_buffer, suppressed_releases and the
// keyboard status bytes have writers on two threads: the window thread (key
// callbacks) and the main-loop thread (Caps Lock and Num Lock through
// sync_lock_keys_with). One mutex, keyboard_state_lock, serialises them:
// key_press, key_release, update_keyboard_status, keyboard_startup and
// sync_lock_keys_with take it, and the routines of this header that change or
// search those stores expect their caller to hold it (tests that run on one
// thread may call them bare). key_hit_read and scan_code_read take it
// themselves. Nothing holds it while waiting for anything else, and no routine
// that takes it is called with it held, so it cannot deadlock.
//
// keyboard_buffer is not covered by the lock: it is a single-producer
// (key_press, window thread), single-consumer (read_key_string, program
// thread) ring in emulated_low_memory whose head and tail bytes are stored
// with release and loaded with acquire ordering.
#pragma once
#include <pthread.h>

#include <cstdint>

#include "runtime/strings/string_store.h"

// The keyboard buffer in low memory: head and tail run through 30..60.
constexpr uint8_t KEYBOARD_BUFFER_FIRST = 30;
constexpr uint8_t KEYBOARD_BUFFER_END = 62;
constexpr uint32_t KEYBOARD_AREA_BASE = 0x400;  // head, tail and slots are offsets from here
constexpr uint32_t KEYBOARD_HEAD_OFFSET = 0x41A;
constexpr uint32_t KEYBOARD_TAIL_OFFSET = 0x41C;

constexpr int32_t KEY_HIT_RING_SIZE = 8192;
constexpr int32_t SCAN_CODE_BUFFER_SIZE = 256;
constexpr int32_t SUPPRESSED_RELEASES_SIZE = 256;
constexpr uint8_t SCAN_BREAK_BIT = 128;  // break code = make code + 128

extern pthread_mutex_t keyboard_state_lock;  // see above and shared_state.h

// Which keys are down now: each code at most once, in the order they went
// down. Starts with no storage and grows by one entry when full.
struct held_key_list {
  uint32_t* codes;
  uint32_t count;
  uint32_t capacity;
};
extern held_key_list held_keys;

// Every press (value) and release (-value) in order, with the keypad flag.
struct key_hit_entry {
  int32_t value;
  int32_t keypad;
};
struct key_hit_store {
  key_hit_entry entries[KEY_HIT_RING_SIZE];
  int32_t write_index;
  int32_t read_index;  // empty when equal to write_index
};
extern key_hit_store key_hit_ring;

// Make and break codes of the keyboard port, oldest first.
struct scan_code_store {
  uint8_t bytes[SCAN_CODE_BUFFER_SIZE];
  int32_t count;
};
extern scan_code_store scan_code_buffer;
// Called with each byte the scan-code buffer takes, in order, by whoever
// adds it, with keyboard_state_lock held (a make code left out as equal to
// the newest byte is no byte taken); none (the default): nothing is called.
// A full buffer drops its oldest byte, so only this sees every byte when
// more come between two looks than the buffer holds.
using scan_code_observer = void (*)(uint8_t byte);
extern scan_code_observer scan_code_hook;

// Codes whose next release is swallowed (key traps and soft-key strings).
struct suppressed_release_list {
  uint32_t codes[SUPPRESSED_RELEASES_SIZE];  // a cleared entry holds 0
  int32_t last_index;                        // -1 when empty
};
extern suppressed_release_list suppressed_releases;

// Start-up: the key-hit ring and the keyboard buffer are emptied, so that the
// program starts with no pending keys. Takes keyboard_state_lock.
void key_queues_reset();

// Caller holds keyboard_state_lock.
void held_add(uint32_t code);
void held_remove(uint32_t code);
// 1 when exactly this code is held.
int32_t held_contains(uint32_t code);
// 1 when the code, or its keypad counterpart, is held.
int32_t is_key_down(uint32_t code);

// Caller holds keyboard_state_lock. A full ring loses its oldest entry.
void key_hit_push(int32_t value, int32_t keypad);
// The key-hit function: the oldest entry's value, removed; 0 when empty.
int32_t key_hit_read();

// Caller holds keyboard_state_lock. A make code equal to the newest byte is
// not added again; a full buffer loses its oldest byte.
void scan_code_push_make(uint8_t scan);
void scan_code_push_break(uint8_t scan);
// A read of the keyboard port: the oldest byte, removed unless it is the last.
uint8_t scan_code_read();

// Caller holds keyboard_state_lock.
void suppressed_release_add(uint32_t code);
// 1 (and the entry cleared) when the code's release is to be swallowed.
int32_t suppressed_release_take(uint32_t code);

// The typed keys as (character, scan) pairs; a full buffer drops the pair.
// Producer side only (window thread).
void keyboard_buffer_push(uint8_t character, uint8_t scan);

// One typed key as a temporary string of 0, 1 or 2 characters. Consumer side
// only (program thread).
string_descriptor* read_key_string();

// --- Shared by the intake routines (key_*.cpp, keyboard_*.cpp) ---

// Row of key_translation_table for a key code, -1 for codes without a row.
// Extended codes may carry a "high byte" above 255 (the keypad rows).
constexpr int32_t KEY_TRANSLATION_ROWS = 528;
constexpr int32_t KEY_TRANSLATION_COLUMNS = 10;
constexpr int32_t KEY_COLUMN_LABEL = 0;
constexpr int32_t KEY_COLUMN_SCAN = 1;
constexpr int32_t KEY_COLUMN_STATE_0 = 2;  // state n is column 2 + n

constexpr int32_t KEY_STATE_PLAIN = 0;
constexpr int32_t KEY_STATE_SHIFT = 1;
constexpr int32_t KEY_STATE_CTRL = 2;
constexpr int32_t KEY_STATE_ALT = 3;
constexpr int32_t KEY_STATE_KEYPAD_DIGIT = 4;
constexpr int32_t KEY_STATE_KEYPAD_DIGIT_SHIFT = 7;

struct key_translation_rows {
  int32_t row[KEY_TRANSLATION_ROWS][KEY_TRANSLATION_COLUMNS];
};
extern const key_translation_rows key_translation_table;

// Where a press came from. A user's press may be Break or Pause or end a
// pause. A press that only records a key found down (at start-up, or when
// the focus comes with a modifier held) does none of that.
constexpr int32_t KEY_FROM_USER = 0;
constexpr int32_t KEY_FOUND_DOWN = 1;

struct keyboard_pair {
  uint8_t character;
  uint8_t scan;
};

// key_press and key_release without taking keyboard_state_lock (the caller
// holds it). key_press_locked returns 1 and fills pair when the press gives a
// pair for the keyboard buffer, which the caller pushes after unlocking.
int32_t key_press_locked(uint32_t code, int32_t origin, keyboard_pair* pair);
void key_release_locked(uint32_t code);
// update_keyboard_status without taking keyboard_state_lock. (A name ending
// in _locked: the caller holds the lock; the same name without it takes it.)
void update_keyboard_status_locked();
// The main loop follows the lock states again (keyboard_state_reset); caller
// holds keyboard_state_lock.
void forget_window_lock_states_locked();
