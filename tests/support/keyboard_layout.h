// Keyboard layouts for the key tests, set on a private server with
// setxkbmap. The session's own connection must stay open while a layout is
// in use: Xvfb puts back its own key map when its last client leaves.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/key_probe_session.h"
#include "tests/support/x_session.h"

struct keyboard_layout {
  const char* name;       // for test names: letters, digits and _
  const char* arguments;  // setxkbmap's; every option not named is cleared
};

// us alone; us,de switched with Ctrl+Shift, its group shown on the Num
// Lock, the Caps Lock or the Scroll Lock light; Caps Lock made a second left
// Ctrl.
constexpr keyboard_layout PLAIN_US = {"us", "-layout us"};
constexpr keyboard_layout GROUP_ON_NUM_LIGHT = {"us_de_group_on_num_light",
                                                "-layout us,de -option grp:ctrl_shift_toggle -option grp_led:num"};
constexpr keyboard_layout GROUP_ON_CAPS_LIGHT = {"us_de_group_on_caps_light",
                                                 "-layout us,de -option grp:ctrl_shift_toggle -option grp_led:caps"};
constexpr keyboard_layout GROUP_ON_SCROLL_LIGHT = {
    "us_de_group_on_scroll_light", "-layout us,de -option grp:ctrl_shift_toggle -option grp_led:scroll"};
constexpr keyboard_layout CAPS_AS_CTRL = {"caps_as_ctrl", "-layout us -option ctrl:nocaps"};

// The layout's name, in gtest's messages and as a test's parameter name.
inline void PrintTo(const keyboard_layout& layout, std::ostream* out) { *out << layout.name; }
inline std::string keyboard_layout_name(const ::testing::TestParamInfo<keyboard_layout>& info) {
  return info.param.name;
}

// True when setxkbmap is on the PATH.
bool setxkbmap_available();
// Sets the layout on the session's server; setxkbmap returns once the server
// has the new key map. False when it fails.
bool set_keyboard_layout(const x_session& session, const keyboard_layout& layout);
// Two keys by their key codes in the server's own key map, for xdotool:
// under a layout Caps_Lock may be on no key.
struct layout_key_codes {
  std::string caps;
  std::string left_ctrl;
};
// Reads the codes (unless codes is null), then sets the layout; skips the
// test (see IsSkipped) without setxkbmap, fails it when setxkbmap fails.
void use_keyboard_layout(x_session& session, const keyboard_layout& layout, layout_key_codes* codes = nullptr);
// Ctrl+Shift, the layouts' switch to the next group, typed through XTEST on
// the session's own connection (left Ctrl down, left Shift down, then both
// up): xdotool puts the group back after every key it types, so the switch
// would not last.
void switch_layout_group(x_session& session);

// The probe under a layout set before it starts. The test's own connection
// stays open all along, so the server keeps the layout.
class key_probe_under_layout : public key_probe_and_other_window,
                               public ::testing::WithParamInterface<keyboard_layout> {
 protected:
  void SetUp() override {
    key_probe_and_other_window::SetUp();
    if (!started()) return;
    use_keyboard_layout(session, GetParam(), &codes);
    if (!started()) return;
    ASSERT_NO_FATAL_FAILURE(start_probe());
  }
  layout_key_codes codes;
};
