// The key map read after a focus change, turned back into the key map at
// the focus change through the key events that came after it: a fake
// sequence per case, no X server.
#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/x_keymap.h"

namespace {

constexpr int SHIFT = 50;   // key codes of a usual PC key map
constexpr int LETTER = 38;  // a

struct at_event_case {
  std::string what;
  bool down_when_read;      // the key map read after the events
  x_key_event_after after;  // the key's first event after the focus change
  bool held;                // pressed here before the focus change, not released
  bool down_at_event;
};

TEST(XKeymapAtEventTest, EachKeyIsAsItWasAtTheFocusChange) {
  using after = x_key_event_after;
  const at_event_case cases[] = {
      {"Shift pressed just after the focus came", true, after::press, false, false},
      {"Shift released just after the focus went", false, after::release, true, true},
      {"a key pressed and released after the focus came", false, after::press, false, false},
      {"a key held and repeating across the focus change", true, after::press, true, true},
      {"a held key repeating, then released after the focus change", false, after::press, true, true},
      {"a key released and pressed again after the focus change", true, after::release, true, true},
      {"a key held since before, no event since", true, after::none, false, true},
      {"a key released in another window, no event since", false, after::none, true, false},
  };
  for (const int keycode : {SHIFT, LETTER}) {
    for (const at_event_case& c : cases) {
      char keys[X_KEYMAP_BYTES] = {};
      x_key_event_after events[X_KEYMAP_KEYS] = {};
      bool held[X_KEYMAP_KEYS] = {};
      // Its neighbours are down and have no event since: they stay down.
      keys[keycode / 8] = static_cast<char>(c.down_when_read ? 0xFF : ~(1 << (keycode % 8)));
      events[keycode] = c.after;
      held[keycode] = c.held;
      x_keymap_at_event(keys, events, held);
      EXPECT_EQ(x_keycode_down(keys, keycode), c.down_at_event) << c.what << ", key code " << keycode;
      for (int other = keycode / 8 * 8; other < keycode / 8 * 8 + 8; ++other) {
        if (other == keycode) continue;
        EXPECT_TRUE(x_keycode_down(keys, other)) << c.what << ": key code " << other;
      }
    }
  }
}

}  // namespace
