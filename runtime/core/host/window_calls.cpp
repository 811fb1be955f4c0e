// The presenter's window-system calls, through freeglut, and its clock.
#include <GL/freeglut.h>

#include "runtime/core/host/window_startup.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/platform.h"

bool window_manager_absent = false;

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
}  // namespace

void use_glut_window_calls() {
  window_calls = {glut_reshape_window, glut_full_screen, glut_post_redisplay, glut_swap_buffers, clock_ms};
}
