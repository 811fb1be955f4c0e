// Preloaded into the program by the end-to-end tests (LD_PRELOAD): no colour
// can be allocated in any colormap, as on a colormapped screen whose cells
// are all taken and that has no room for a colormap of the window's own.
#include <X11/Xlib.h>

extern "C" Status XAllocColor(Display*, Colormap, XColor*) { return 0; }
