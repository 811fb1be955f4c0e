// The moments a new window is made and first mapped. freeglut creates its
// window and maps it in one call, before the program can place it, name it
// or give its size hints; a window manager takes a window on at its map
// request and reads them then (a move asked after the creation goes to the
// manager, which may ignore it). XCreateWindow and XMapWindow are defined
// here, ahead of Xlib's in the link, so that routines armed before that call
// choose the new window's place as it is made and run on the window just
// before its map request goes out, on the same connection: whoever sees the
// map sees everything set before it.
#pragma once

#include "runtime/platform/x_desktop.h"

// Runs once, on the next window mapped with XMapWindow (window thread).
using before_first_map_fn = void (*)(_XDisplay* display, unsigned long window);

// Arms the routine for the next map (null disarms it).
void call_before_next_map(before_first_map_fn routine);
// True once the armed routine ran (it is disarmed then).
bool next_map_was_prepared();

// Chooses the place of the next top-level window made with XCreateWindow,
// from its size (window thread); the place asked is replaced.
using new_window_place_fn = x_window_place (*)(_XDisplay* display, int width, int height);

// Arms the routine for the next top-level window made (null disarms it).
void place_next_window(new_window_place_fn routine);
