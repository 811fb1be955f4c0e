// Whether a presenter has something new to put in the window. A presenter
// draws and swaps only then, or when the window system tells it the window
// lost its picture (an exposure, a map): an unchanged picture is never drawn
// again, so a program waiting at its prompt costs the blink's few frames a
// second, not a redraw on every builder pass.
#pragma once

// True when one of these holds (window thread; takes frame_pool_lock):
// - window_changed: the presenter's own news of the window (a reshape
//   reported since its last draw, damage it was told of);
// - a fullscreen request waits;
// - not paused: a finished frame newer than the one on screen waits;
// - paused: the first frame built inside the program thread's current hold
//   waits (the held picture); every other frame waits for the pause's end.
bool presenter_has_something_new(bool window_changed);
