// The program's window among the desktop's other clients: whether a window
// manager places windows, what it offers, and the properties that name the
// window and its program.
#pragma once

struct _XDisplay;  // Xlib's Display

// True when a client redirects the root window's map and configure requests
// (what makes it the window manager); a bare server has none. Asked afresh
// at each step that depends on it: a manager may start or stop at any time.
bool x_window_manager_running(_XDisplay* display);

// True when a manager runs and says (EWMH: _NET_WM_STATE_FULLSCREEN in the
// root's _NET_SUPPORTED) that it makes windows fullscreen when asked.
bool x_manager_offers_fullscreen(_XDisplay* display);

// Asks the window manager to add (on) or remove the window's fullscreen
// state, as EWMH has a client do it: a _NET_WM_STATE client message to the
// root window. The manager then places and sizes the window itself.
void x_ask_manager_fullscreen(_XDisplay* display, unsigned long window, bool on);

// Names the window's program for taskbars and xkill-style tools: WM_CLASS
// (instance, class), _NET_WM_PID (this process) and WM_CLIENT_MACHINE (this
// host, which the pid belongs to).
void set_x_window_identity(_XDisplay* display, unsigned long window, const char* instance, const char* class_name);

// ICCCM size hints of one size, minimum = maximum = width x height, or
// neither for 0 x 0; the window's other hints stay as they are.
void set_x_window_one_size(_XDisplay* display, unsigned long window, int width, int height);

// The title as UTF-8 for EWMH managers and taskbars: _NET_WM_NAME and
// _NET_WM_ICON_NAME (WM_NAME and WM_ICON_NAME are the window toolkit's).
void set_x_window_title(_XDisplay* display, unsigned long window, const char* title);

// Where a new top-level window of this size is made: at the screen's corner
// where no window manager runs (nothing else places it there), else centred
// on the screen as its raw position, with no place hints. A manager with a
// placement of its own ignores that position; one that keeps the position a
// window is made at (Weston's) shows the window whole instead of at the
// corner under its panel, with room to spare should it move the window later.
struct x_window_place {
  int x;
  int y;
};
x_window_place x_new_window_place(_XDisplay* display, bool manager_runs, int width, int height);
