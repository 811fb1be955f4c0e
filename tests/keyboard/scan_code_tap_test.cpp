// What the key probe reports as scan codes: every byte the keys add to the
// scan-code buffer, in order, with nothing looked at between the keys, also
// when they add more than the buffer holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "tests/support/scan_code_tap.h"
#include "tests/support/scripted_modifiers.h"

namespace {

class ScanCodeTapTest : public scripted_modifiers_test {};

// A key as the window layer reports it: down 1 a press or repeat, 0 a release.
struct window_key {
  bool special;  // a SPECIAL_KEY_* number, else a character
  int key;
  int down;
};

struct tap_case {
  std::string what;
  std::vector<window_key> keys;
  std::vector<uint8_t> bytes;
};

std::vector<window_key> typed_a(int times) {
  std::vector<window_key> keys;
  for (int i = 0; i < times; ++i) {
    keys.push_back({false, 'a', 1});
    keys.push_back({false, 'a', 0});
  }
  return keys;
}

std::vector<uint8_t> make_and_break(uint8_t make, int times) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < times; ++i) {
    bytes.push_back(make);
    bytes.push_back(static_cast<uint8_t>(make + 128));
  }
  return bytes;
}

TEST_F(ScanCodeTapTest, EveryByteTheKeysAddIsRecordedOnceInOrder) {
  const int more_than_the_buffer = SCAN_CODE_BUFFER_SIZE / 2 + 12;
  const tap_case cases[] = {
      {"one key typed", typed_a(1), {30, 158}},
      {"more make and break codes than the buffer holds", typed_a(more_than_the_buffer),
       make_and_break(30, more_than_the_buffer)},
      {"a held key's repeats add no make code",
       {{false, 'a', 1}, {false, 'a', 1}, {false, 'a', 1}, {false, 'a', 0}},
       {30, 158}},
      {"Shift held across a key",
       {{true, SPECIAL_KEY_SHIFT_L, 1}, {false, 'A', 1}, {false, 'A', 0}, {true, SPECIAL_KEY_SHIFT_L, 0}},
       {42, 30, 158, 170}},
      {"two keys overlapping",
       {{false, 'a', 1}, {false, 's', 1}, {false, 'a', 0}, {false, 's', 0}},
       {30, 31, 158, 159}},
  };
  for (const tap_case& c : cases) {
    keyboard_state_reset();
    start_scan_code_tap();
    for (const window_key& key : c.keys) {
      if (key.special) {
        on_special_key(key.key, key.down);
      } else {
        on_character_key(static_cast<unsigned char>(key.key), key.down);
      }
    }
    EXPECT_EQ(take_scan_code_tap(), c.bytes) << c.what;
    EXPECT_TRUE(take_scan_code_tap().empty()) << c.what << ": a take leaves nothing for the next";
  }
}

}  // namespace
