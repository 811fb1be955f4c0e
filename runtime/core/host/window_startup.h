// The window: created after the worker threads, then served by the first
// thread until the process ends.
#pragma once

#include "runtime/platform/x_desktop.h"

constexpr int WINDOW_INITIAL_WIDTH = 640;
constexpr int WINDOW_INITIAL_HEIGHT = 400;
constexpr unsigned FIRST_REDISPLAY_MS = 8;
constexpr unsigned REDISPLAY_SLEEP_MS = 4;
constexpr int EXIT_CODE_NO_DISPLAY_MODE = 1;  // the X failures' code
inline constexpr const char* WINDOW_TITLE_DEFAULT = "Untitled";
// The window's WM_CLASS class (its instance is the executable's name).
inline constexpr const char* WINDOW_CLASS_NAME = "Counting";

struct _XDisplay;  // Xlib's Display

// Gives the presenter freeglut's window calls (before the window's loop).
void use_glut_window_calls();
// What a window manager reads when it takes the window on, set on the new
// window just before its first map: its one size (ICCCM size hints), its
// title as UTF-8, its class, program and host.
void prepare_window_for_its_map(_XDisplay* display, unsigned long window);
// The new window's place as it is made (x_new_window_place), not freeglut's
// default (-1, -1), which a manager that keeps a window's own position shows
// with its frame off the screen's edge.
x_window_place place_the_new_window(_XDisplay* display, int width, int height);

// The display callback: the presenter, told first of a size the window
// already has on the server but freeglut has not reported yet (a manager
// that resizes the window at once, as a kiosk does), so that no frame is
// laid out for the old size.
void present_at_the_window_size();

// The keys, the focus changes and the window's destruction by another
// client are read from the window on connections of the runtime's own, on
// either path. A destroyed window ends the program as the close button does.
void watch_window_events(unsigned long window);
// A display the window cannot be shown on: the line, and the end with code 1
// (after a box already open is answered).
[[noreturn]] void end_for_unusable_window(const char* text);

// Creates the window and serves its events; does not return.
[[noreturn]] void run_window(int argc, char** argv);

// freeglut timer callback: asks for a redraw about every 16 ms.
void redisplay_timer(int value);
// The re-arm interval for a redisplay rate (after the 4 ms sleep).
unsigned redisplay_interval_ms(double rate);
