// The keyboard focus and the stacking of a message box where no window
// manager sees to them. Without one, X leaves the focus where it was (the
// program's window) when the box maps, so the box's keys (Return, Escape)
// would never reach it, and a window mapped after the box covers it.
#pragma once

struct _XDisplay;  // Xlib's Display

// Once the box has mapped: when no window manager runs (the root's
// _NET_SUPPORTING_WM_CHECK names no live window), gives the box the focus,
// stores where the focus was in before and returns true; else false.
bool take_focus_without_manager(_XDisplay* display, unsigned long box, unsigned long* before);
// Raises the box when no window manager runs (one keeps it above itself).
void raise_without_manager(_XDisplay* display, unsigned long box);
// After the answer, before the box goes: the focus back where it was when
// the box still has it (X would leave it on the root).
void give_focus_back(_XDisplay* display, unsigned long box, unsigned long before);
