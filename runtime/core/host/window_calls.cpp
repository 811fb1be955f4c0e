// The presenter's window-system calls, through freeglut, and its clock.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>

#include "runtime/core/host/window_startup.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_desktop.h"

namespace {
// Who made the window fullscreen, so that leaving it undoes the same thing.
// A window manager that offers it is asked (EWMH _NET_WM_STATE) and gives the
// window its place and size back itself; the program does not move or size
// the window meanwhile, which would fight the manager's own restore. Without
// such a manager the program places the window over the screen and puts it
// back where it was (freeglut's own fallback would move it by the negative
// of its position, leaving a column and a row off the screen).
enum class fullscreen_source { none, manager, program };
fullscreen_source fullscreen_by = fullscreen_source::none;  // window thread only
int windowed_x = 0;
int windowed_y = 0;

Display* window_display() { return glXGetCurrentDisplay(); }
Window window_handle() { return static_cast<Window>(glXGetCurrentDrawable()); }

void glut_reshape_window(int32_t width, int32_t height) {
  const fullscreen_source source = fullscreen_by;
  fullscreen_by = fullscreen_source::none;
  Display* display = window_display();
  if (source == fullscreen_source::manager && display != nullptr && x_window_manager_running(display)) {
    x_ask_manager_fullscreen(display, window_handle(), false);
    return;
  }
  glutReshapeWindow(width, height);
  if (source == fullscreen_source::program) glutPositionWindow(windowed_x, windowed_y);
}

void glut_full_screen() {
  Display* display = window_display();
  if (display != nullptr && x_manager_offers_fullscreen(display)) {
    x_ask_manager_fullscreen(display, window_handle(), true);
    fullscreen_by = fullscreen_source::manager;
    return;
  }
  if (fullscreen_by != fullscreen_source::program) {
    windowed_x = glutGet(GLUT_WINDOW_X);
    windowed_y = glutGet(GLUT_WINDOW_Y);
  }
  fullscreen_by = fullscreen_source::program;
  glutPositionWindow(0, 0);
  glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}

void glut_post_redisplay() { glutPostRedisplay(); }
void glut_swap_buffers() { glutSwapBuffers(); }

// The window's one size (set_x_window_one_size) on freeglut's window (the
// current GLX drawable).
void x_fix_window_size(int32_t width, int32_t height) {
  if (glutGetWindow() == 0) return;
  Display* display = window_display();
  const Window window = window_handle();
  if (display == nullptr || window == 0) return;
  set_x_window_one_size(display, window, width, height);
  XFlush(display);
}

// ICCCM input hint: the window takes the keyboard focus when the manager
// gives it (freeglut's hints say only the initial state).
void take_the_focus_when_given(Display* display, Window window) {
  XWMHints* hints = XGetWMHints(display, window);
  XWMHints fresh{};
  XWMHints* set = hints != nullptr ? hints : &fresh;
  set->flags |= InputHint;
  set->input = True;
  XSetWMHints(display, window, set);
  if (hints != nullptr) XFree(hints);
}
}  // namespace

void prepare_window_for_its_map(_XDisplay* display, unsigned long window) {
  set_x_window_one_size(display, window, WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT);
  take_the_focus_when_given(display, window);
  set_x_window_title(display, window, WINDOW_TITLE_DEFAULT);
  set_x_window_identity(display, window, program_invocation_short_name, WINDOW_CLASS_NAME);
}

void place_the_new_window(_XDisplay* display, int width, int height, int* x, int* y) {
  const x_window_place place = x_new_window_place(display, x_window_manager_running(display), width, height);
  *x = place.x;
  *y = place.y;
}

void present_at_the_window_size() {
  Display* display = window_display();
  const Window window = window_handle();
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (display != nullptr && window != 0 && XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0 &&
      (static_cast<int32_t>(width) != window_width || static_cast<int32_t>(height) != window_height))
    window_reshaped(static_cast<int>(width), static_cast<int>(height));
  present_frame();
}

void use_glut_window_calls() {
  window_calls = {glut_reshape_window, glut_full_screen, glut_post_redisplay, glut_swap_buffers, clock_ms,
                  x_fix_window_size};
}
