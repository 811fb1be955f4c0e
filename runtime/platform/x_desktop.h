// The program's window among the desktop's other clients: whether a window
// manager places windows, and the properties that name the window's program.
#pragma once

struct _XDisplay;  // Xlib's Display

// True when a client redirects the root window's map and configure requests
// (what makes it the window manager); a bare server has none.
bool x_window_manager_running(_XDisplay* display);

// Names the window's program for taskbars and xkill-style tools: WM_CLASS
// (instance, class), _NET_WM_PID (this process) and WM_CLIENT_MACHINE (this
// host, which the pid belongs to).
void set_x_window_identity(_XDisplay* display, unsigned long window, const char* instance, const char* class_name);

// ICCCM size hints of one size, minimum = maximum = width x height, or
// neither for 0 x 0; the window's other hints stay as they are.
void set_x_window_one_size(_XDisplay* display, unsigned long window, int width, int height);
