/*
 * Changes the server's key map by running setxkbmap through the shell, and types the group switch
 * as raw XTEST events.
 */
#include "tests/support/keyboard_layout.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

bool setxkbmap_available() { return std::system("command -v setxkbmap >/dev/null 2>&1") == 0; }

bool set_keyboard_layout(const x_session& session, const keyboard_layout& layout) {
  // A lone -option first clears the options the server had.
  const std::string command =
      "DISPLAY=" + session.display_name + " setxkbmap -option " + layout.arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void use_keyboard_layout(x_session& session, const keyboard_layout& layout, layout_key_codes* codes) {
  if (!setxkbmap_available()) GTEST_SKIP() << "needs setxkbmap";
  if (codes != nullptr) {
    // Read before the layout changes, while both keysyms can still be looked up in the server's
    // own key map.
    codes->caps = std::to_string(XKeysymToKeycode(session.display, XK_Caps_Lock));
    codes->left_ctrl = std::to_string(XKeysymToKeycode(session.display, XK_Control_L));
  }
  ASSERT_TRUE(set_keyboard_layout(session, layout)) << layout.arguments;
}

void switch_layout_group(x_session& session) {
  const unsigned ctrl = XKeysymToKeycode(session.display, XK_Control_L);
  const unsigned shift = XKeysymToKeycode(session.display, XK_Shift_L);
  // Shift goes down while Ctrl is held, and both are released so that no key stays pressed for
  // later input.
  XTestFakeKeyEvent(session.display, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(session.display, shift, True, CurrentTime);
  XTestFakeKeyEvent(session.display, shift, False, CurrentTime);
  XTestFakeKeyEvent(session.display, ctrl, False, CurrentTime);
  // Xlib buffers requests, so this sends the events and waits until the server has processed them.
  XSync(session.display, False);
}
