#include "runtime/core/window_startup.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/display/presenter.h"
#include "runtime/display/renderer.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/keyboard_state.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"

int window_created = 0;

namespace {
constexpr int MS_PER_SECOND = 1000;
constexpr uint32_t PARKED_WAIT_MS = 100;
}  // namespace

namespace {
void character_down(unsigned char character, int, int) { on_character_key(character, 1); }
void character_up(unsigned char character, int, int) { on_character_key(character, 0); }
void special_down(int key, int, int) { on_special_key(key, 1); }
void special_up(int key, int, int) { on_special_key(key, 0); }

constexpr size_t FREEGLUT_MESSAGE_LENGTH = 512;

// freeglut's fatal errors (no display, a call without a window) would end the
// process with exit() after closing its connection; they end it as a lost
// server does instead. Its warnings are printed the same way, and it goes on.
void freeglut_error(const char* format, va_list arguments) {
  char text[FREEGLUT_MESSAGE_LENGTH];
  std::vsnprintf(text, sizeof text, format, arguments);
  end_for_x_failure(text);
}
void freeglut_warning(const char* format, va_list arguments) {
  char text[FREEGLUT_MESSAGE_LENGTH];
  std::vsnprintf(text, sizeof text, format, arguments);
  print_x_message(text);
}
}  // namespace

unsigned redisplay_interval_ms(double rate) {
  int interval = static_cast<int>(MS_PER_SECOND / rate);
  interval -= static_cast<int>(REDISPLAY_SLEEP_MS);
  return interval > 0 ? static_cast<unsigned>(interval) : 1u;
}

void redisplay_timer(int /*value*/) {
  // After the close button the window is gone while freeglut's loop ends;
  // asking it for a redisplay then would be an error that ends the process.
  if (glutGetWindow() == 0) return;
  poll_pause_keys();
  // While paused the window keeps its picture: no redraws at this rate (each
  // a swap under a software renderer), only those of exposes and reshapes.
  if (pause_request.load() == 0) glutPostRedisplay();
  sleep_ms(REDISPLAY_SLEEP_MS);
  glutTimerFunc(redisplay_interval_ms(redisplay_rate), redisplay_timer, 0);
}

void run_window(int argc, char** argv) {
  glutInitErrorFunc(freeglut_error);
  glutInitWarningFunc(freeglut_warning);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) end_process(EXIT_CODE_NO_DISPLAY_MODE);
  glutCreateWindow(WINDOW_TITLE_DEFAULT);
  window_created = 1;
  const GLenum glew_status = glewInit();
  if (glew_status != GLEW_OK) alert_text(reinterpret_cast<const char*>(glewGetErrorString(glew_status)));
  framebuffer_objects_supported = glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0;
  // The close button cannot be refused on this window system: freeglut
  // destroys the window and leaves its loop, and the close hook asks the main
  // loop for the orderly end.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutCloseFunc(window_close_hook);
  // freeglut reports neither Pause nor Break, nor the window's destruction
  // by another client: they are read from the window on a connection of our
  // own. A destroyed window ends the program as the close button does.
  const unsigned long window = static_cast<unsigned long>(glXGetCurrentDrawable());
  watch_x_window(window, window_close_hook);
  watch_pause_keys(window);
  glutDisplayFunc(present_frame);
  glutTimerFunc(FIRST_REDISPLAY_MS, redisplay_timer, 0);
  glutKeyboardFunc(character_down);
  glutKeyboardUpFunc(character_up);
  glutSpecialFunc(special_down);
  glutSpecialUpFunc(special_up);
  glutReshapeFunc(window_reshaped);
  glutMainLoop();
  // The window is gone; the main loop parks the program and ends the process.
  for (;;) sleep_ms(PARKED_WAIT_MS);
}
