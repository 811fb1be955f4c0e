// The presenter's window-system calls, through freeglut, and its clock.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "runtime/core/host/window_startup.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_desktop.h"

bool window_manager_absent = false;

namespace {
constexpr int64_t WITHDRAW_WAIT_MS = 1000;
constexpr uint32_t WITHDRAW_POLL_MS = 5;
}  // namespace

namespace {
// Fullscreen without a window manager: freeglut's own fallback moves the
// window by the negative of its position (from (-1, -1) to (1, 1), from
// (100, 50) to (-100, -50)), leaving a column and a row off the screen. The
// window is instead placed over the screen here, and put back where it was
// when the presenter leaves fullscreen (its resize to the frame size).
bool placed_over_screen = false;
int windowed_x = 0;
int windowed_y = 0;

void glut_reshape_window(int32_t width, int32_t height) {
  glutReshapeWindow(width, height);
  if (!placed_over_screen) return;
  placed_over_screen = false;
  glutPositionWindow(windowed_x, windowed_y);
}

void glut_full_screen() {
  if (!window_manager_absent) {
    glutFullScreen();
    return;
  }
  if (!placed_over_screen) {
    windowed_x = glutGet(GLUT_WINDOW_X);
    windowed_y = glutGet(GLUT_WINDOW_Y);
  }
  placed_over_screen = true;
  glutPositionWindow(0, 0);
  glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}

void glut_post_redisplay() { glutPostRedisplay(); }
void glut_swap_buffers() { glutSwapBuffers(); }

// ICCCM size hints on freeglut's window (the current GLX drawable):
// minimum = maximum = width x height, or neither for 0 x 0. The window's
// other hints (freeglut's position and size) stay as they are.
void x_fix_window_size(int32_t width, int32_t height) {
  if (glutGetWindow() == 0) return;
  Display* display = glXGetCurrentDisplay();
  const Window window = static_cast<Window>(glXGetCurrentDrawable());
  if (display == nullptr || window == 0) return;
  set_x_window_one_size(display, window, width, height);
  XFlush(display);
}
}  // namespace

void take_window_on_again() {
  Display* display = glXGetCurrentDisplay();
  const Window window = static_cast<Window>(glXGetCurrentDrawable());
  if (display == nullptr || window == 0) return;
  XWithdrawWindow(display, window, DefaultScreen(display));
  XSync(display, False);
  // Mapped again only once the window manager let it go (its WM_STATE gone),
  // as a client must; a manager that never answers gets it back anyway.
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  const int64_t deadline = clock_ms() + WITHDRAW_WAIT_MS;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool held = XGetWindowProperty(display, window, wm_state, 0, 2, False, AnyPropertyType, &type, &format,
                                         &items, &left, &data) == Success &&
                      type != None;
    if (data != nullptr) XFree(data);
    if (!held || clock_ms() >= deadline) break;
    sleep_ms(WITHDRAW_POLL_MS);
  }
  XMapWindow(display, window);
  XFlush(display);
}

void use_glut_window_calls() {
  window_calls = {glut_reshape_window, glut_full_screen, glut_post_redisplay, glut_swap_buffers, clock_ms,
                  x_fix_window_size};
  // At once, so that a window manager placing the new window sees its one size.
  x_fix_window_size(WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT);
}
