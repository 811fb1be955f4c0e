// The program's own message box: a dialog window on an X server, drawn with
// the X core fonts, shown and answered on a connection the caller owns.
#pragma once
#include <cstdint>

struct _XDisplay;  // Xlib's Display

struct x_box_answer {
  int button;            // IDOK, IDYES or IDNO; 0 when no box could be shown
  uint32_t server_time;  // the server's time of the event that answered it; 0 none
};

// Shows a box titled caption with the text (its line breaks kept) and the
// buttons Yes and No (style with MB_YESNO) or OK, and waits for the answer:
// Enter answers the first button, Escape and the frame's close button the
// last, Space the one with the focus mark (Tab and the arrow keys move it),
// a click the button clicked. Keys already held when the box gets the focus
// answer nothing until they are released. Where no window manager runs the
// box takes the keyboard focus when it maps and gives it back after. The
// window is gone (and the server asked to confirm it) before this returns.
// Answers 0 at once when the server has none of the box's fonts.
x_box_answer show_x_message_box(_XDisplay* display, const char* text, const char* caption, uint32_t style);
