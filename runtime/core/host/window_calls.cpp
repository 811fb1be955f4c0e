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
// The program's own fullscreen places the window over the screen itself:
// freeglut's glutFullScreen without a manager would move it by the negative
// of its position, leaving a column and a row off the screen.
x_fullscreen_state fullscreen = {x_fullscreen_source::none, 0, 0};  // window thread only

Display* window_display() { return glXGetCurrentDisplay(); }
Window window_handle() { return static_cast<Window>(glXGetCurrentDrawable()); }

void glut_window_place(int32_t* x, int32_t* y) {
  *x = glutGet(GLUT_WINDOW_X);
  *y = glutGet(GLUT_WINDOW_Y);
}
void glut_cover_screen() {
  glutPositionWindow(0, 0);
  glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}
void glut_resize(int32_t width, int32_t height) { glutReshapeWindow(width, height); }
void glut_move(int32_t x, int32_t y) { glutPositionWindow(x, y); }
constexpr x_window_placing GLUT_PLACING = {glut_window_place, glut_cover_screen, glut_resize, glut_move};

void glut_reshape_window(int32_t width, int32_t height) {
  x_resize_leaving_fullscreen(&fullscreen, window_display(), window_handle(), width, height, GLUT_PLACING);
}

void glut_full_screen() { x_enter_fullscreen(&fullscreen, window_display(), window_handle(), GLUT_PLACING); }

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

x_window_place place_the_new_window(_XDisplay* display, int width, int height) {
  return x_new_window_place(display, x_window_manager_running(display), width, height);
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
