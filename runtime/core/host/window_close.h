// The window's close message, taken off freeglut's connection as it is
// read, and the reads of that connection asked for after a box's answer.
#pragma once

struct _XDisplay;  // Xlib's Display

// From now on a WM_DELETE_WINDOW message for the window, read on freeglut's
// connection (display), calls window_close_hook and is dropped before
// freeglut sees it: freeglut would destroy the window, which stays until
// the process ends. Window thread, once the window exists.
void take_close_messages(_XDisplay* display, unsigned long window);

// Serves the program thread's asks to read the window's connection (one
// round trip, acting on every close message read). window_reads_served is
// set by the first; the redisplay timer calls the second on every tick.
void serve_window_reads();
void read_window_connection_if_asked();
