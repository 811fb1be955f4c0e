// The program's window among the desktop's other clients: whether a window
// manager places windows, what it offers, and the properties that name the
// window and its program.
#pragma once
#include <cstdint>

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

// Who made a window fullscreen, so that leaving it undoes the same thing. A
// manager that offers it is asked and gives the window its place and size
// back itself: the program then neither moves nor sizes the window, which
// would fight the manager's own restore. Without such a manager the program
// places the window over the screen and puts it back where it was.
enum class x_fullscreen_source { none, manager, program };
struct x_fullscreen_state {
  x_fullscreen_source by;
  int32_t windowed_x, windowed_y;  // where the program puts the window back
};

// The window's own calls for the program's fullscreen, made through the
// toolkit that owns the window.
struct x_window_placing {
  void (*place)(int32_t* x, int32_t* y);  // the window's place on the screen now
  void (*cover_screen)();                 // at (0, 0), the size of the screen
  void (*resize)(int32_t width, int32_t height);
  void (*move)(int32_t x, int32_t y);
};

// Makes the window fullscreen: asks a manager that offers it, else covers
// the screen, keeping the windowed place of the first such step. A null
// display counts as a server without a manager.
void x_enter_fullscreen(x_fullscreen_state* state, _XDisplay* display, unsigned long window,
                        const x_window_placing& calls);
// Gives the window a client size of width x height, leaving fullscreen as it
// was entered: through the manager while it still runs, else by sizing the
// window and, after the program's own fullscreen, putting it back in place.
void x_resize_leaving_fullscreen(x_fullscreen_state* state, _XDisplay* display, unsigned long window, int32_t width,
                                 int32_t height, const x_window_placing& calls);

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

// Waits until a window's first map request, just sent, is answered: the
// window mapped, or taken on by a window manager (WM_STATE; one that keeps
// it iconic decides when it shows). A manager may lose the request (openbox
// does in the first tens of milliseconds after it announces itself) and the
// window would never show: unanswered for a while, it is asked again, a few
// times at most, then left to the manager.
void x_wait_for_first_map(_XDisplay* display, unsigned long window);
