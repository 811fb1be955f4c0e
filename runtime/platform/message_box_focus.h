// The keyboard focus for a message box where no window manager gives it.
// Without one, X leaves the focus where it was (the program's window) when
// the box maps, so the box's keys (Return, Escape) would never reach it.
#pragma once
#include <sys/types.h>

// The helper that watches for the box; 0 when there is none.
struct box_focus_helper {
  pid_t process;
  int answered;  // write end: its closing says the box is answered
};

// Box process, before the box is shown: forks a helper with an X connection
// of its own (a process, so that the box process keeps one thread for SDL's
// own fork). It watches the screen for a new window titled caption; when
// that one maps and no window manager runs (_NET_SUPPORTING_WM_CHECK names no
// live window), it gives it the focus. Returns once the helper watches, so a
// box shown after this cannot be missed.
box_focus_helper start_box_focus_helper(const char* caption);
// After the box was answered: the helper puts the focus back where it was
// (when it moved it and the box took it along), and ends; waited for.
void end_box_focus_helper(const box_focus_helper& helper);
