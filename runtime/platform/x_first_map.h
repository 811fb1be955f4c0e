// The moment a new window is first mapped. freeglut creates its window and
// maps it in one call, before the program can name it or give its size
// hints; a window manager takes a window on at its map request and reads
// them then. XMapWindow is defined here, ahead of Xlib's in the link, so
// that a routine armed before that call runs on the window just before its
// map request goes out, on the same connection: whoever sees the map sees
// everything set before it.
#pragma once

struct _XDisplay;  // Xlib's Display

// Runs once, on the next window mapped with XMapWindow (window thread).
using before_first_map_fn = void (*)(_XDisplay* display, unsigned long window);

// Arms the routine for the next map (null disarms it).
void call_before_next_map(before_first_map_fn routine);
// True once the armed routine ran (it is disarmed then).
bool next_map_was_prepared();
