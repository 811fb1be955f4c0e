// The presenter's window-system calls, through freeglut, and its clock.
#include <GL/freeglut.h>

#include "runtime/core/host/window_startup.h"
#include "runtime/display/presenter.h"
#include "runtime/platform/platform.h"

namespace {
void glut_reshape_window(int32_t width, int32_t height) { glutReshapeWindow(width, height); }
void glut_full_screen() { glutFullScreen(); }
void glut_post_redisplay() { glutPostRedisplay(); }
void glut_swap_buffers() { glutSwapBuffers(); }
}  // namespace

void use_glut_window_calls() {
  window_calls = {glut_reshape_window, glut_full_screen, glut_post_redisplay, glut_swap_buffers, clock_ms};
}
