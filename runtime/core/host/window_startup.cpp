#include "runtime/core/host/window_startup.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/host/window_close.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/host/software_window_startup.h"
#include "runtime/core/termination.h"
#include "runtime/display/presenter.h"
#include "runtime/display/renderer.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_first_map.h"
#include "runtime/platform/x_key_events.h"

// The keyboard takes freeglut's special-key numbers and modifier bits.
static_assert(SPECIAL_KEY_F1 == GLUT_KEY_F1 && SPECIAL_KEY_F10 == GLUT_KEY_F10 && SPECIAL_KEY_F11 == GLUT_KEY_F11 &&
              SPECIAL_KEY_F12 == GLUT_KEY_F12 && SPECIAL_KEY_LEFT == GLUT_KEY_LEFT && SPECIAL_KEY_UP == GLUT_KEY_UP &&
              SPECIAL_KEY_RIGHT == GLUT_KEY_RIGHT && SPECIAL_KEY_DOWN == GLUT_KEY_DOWN &&
              SPECIAL_KEY_PAGE_UP == GLUT_KEY_PAGE_UP && SPECIAL_KEY_PAGE_DOWN == GLUT_KEY_PAGE_DOWN &&
              SPECIAL_KEY_HOME == GLUT_KEY_HOME && SPECIAL_KEY_END == GLUT_KEY_END &&
              SPECIAL_KEY_INSERT == GLUT_KEY_INSERT && SPECIAL_KEY_SHIFT_L == GLUT_KEY_SHIFT_L &&
              SPECIAL_KEY_SHIFT_R == GLUT_KEY_SHIFT_R && SPECIAL_KEY_CTRL_L == GLUT_KEY_CTRL_L &&
              SPECIAL_KEY_CTRL_R == GLUT_KEY_CTRL_R && SPECIAL_KEY_ALT_L == GLUT_KEY_ALT_L &&
              SPECIAL_KEY_ALT_R == GLUT_KEY_ALT_R && KEY_MODIFIER_SHIFT == GLUT_ACTIVE_SHIFT &&
              KEY_MODIFIER_CTRL == GLUT_ACTIVE_CTRL && KEY_MODIFIER_ALT == GLUT_ACTIVE_ALT);

namespace {
constexpr int MS_PER_SECOND = 1000;
constexpr uint32_t PARKED_WAIT_MS = 100;

// Every key event of the window is read, in the server's order, on the
// connection of x_key_events. freeglut receives the same events on its own
// connection: its key callbacks only say that keys are waiting there, so
// that they are taken at once rather than at the next redisplay tick.
void keys_waiting(unsigned char, int, int) { poll_x_key_events(); }
void special_keys_waiting(int, int, int) { poll_x_key_events(); }

void pause_key(int is_break, int down) { window_key_hook(is_break != 0 ? KEY_BREAK : KEY_PAUSE, down != 0 ? 1 : -1); }

void keyboard_focus(const x_modifier_keys& down, int focused) { sync_modifier_keys(down, focused != 0); }

constexpr x_key_callbacks WINDOW_KEY_CALLS = {on_character_key, on_special_key, pause_key, keyboard_focus,
                                              sync_window_lock_keys};

constexpr size_t FREEGLUT_MESSAGE_LENGTH = 512;

constexpr size_t STARTUP_MESSAGE_LENGTH = 768;

// Set on the window thread while glutCreateWindow makes the window and its
// GL context: a fatal error of freeglut's then means no usable context.
bool creating_context = false;
bool window_made = false;  // set on the window thread once the window exists

bool termination_asked() { return close_request.load() != 0; }

// Ends with code 1 for a display the window cannot use. The end is decided
// at once (the program runs no statement after its box's answer), but a box
// already open (an error raised while the window was being made) is answered
// first: ending now would take the box process and the box with it. A
// termination signal meanwhile ends it without waiting longer.
[[noreturn]] void end_for_unusable_display(const char* text) {
  process_end end;
  end.code = EXIT_CODE_X_FAILURE;
  end.line = text;
  end.wait_for_open_box_unless = termination_asked;
  end_process(end);
}

// One line about the display at start-up (format names the display, then
// the detail if it has a second %s), then the end with code 1.
[[noreturn]] void end_for_startup_failure(const char* format, const char* detail) {
  char text[STARTUP_MESSAGE_LENGTH];
  std::snprintf(text, sizeof text, format, x_display_name(), detail);
  end_for_unusable_display(text);
}

constexpr char NO_CONTEXT_TEXT[] =
    "no usable OpenGL on display '%s': no GL context could be made (%s); the program needs direct rendering, "
    "which a remote display or a server that offers only indirect GLX does not give";
constexpr char INDIRECT_TEXT[] =
    "no usable OpenGL on display '%s': only indirect rendering is offered; the program needs direct rendering "
    "(a remote display gives none: run it on the machine that shows it)";
constexpr char NO_DISPLAY_MODE_TEXT[] =
    "no usable OpenGL on display '%s': it offers no RGBA visual with double buffering and a depth buffer";

// freeglut's fatal errors (no display, a call without a window) would end the
// process with exit() after closing its connection; they end it as a lost
// server does instead, naming the lost server when that was the cause. Its
// warnings are printed the same way, and it goes on.
void freeglut_error(const char* format, va_list arguments) {
  char text[FREEGLUT_MESSAGE_LENGTH];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (x_server_gone()) end_for_x_failure(LOST_X_SERVER_TEXT);
  if (creating_context) end_for_startup_failure(NO_CONTEXT_TEXT, text);
  if (!window_made) end_for_unusable_display(text);
  end_for_x_failure(text);
}
void freeglut_warning(const char* format, va_list arguments) {
  char text[FREEGLUT_MESSAGE_LENGTH];
  std::vsnprintf(text, sizeof text, format, arguments);
  write_program_line(text);
}

// A server that dies while the window is made can leave GLX (Mesa, under
// freeglut) reading a reply that never came: a fault in glutInit or
// glutCreateWindow. Whether the server went can only be known where the
// fault lands, not checked before each call (the server can go between the
// check and the call), so window creation runs under these handlers. A fault
// with the server gone (asked afresh: the connection that faulted may be
// the only one to have seen the hang-up) ends as a lost server does. A real
// fault with the server there, or the same signal sent by another process,
// takes its course: the box process is ended first, then the action that was
// there is put back and the signal comes again under it.
constexpr int GUARDED_FAULTS[] = {SIGSEGV, SIGBUS};
constexpr int GUARDED_FAULT_COUNT = sizeof GUARDED_FAULTS / sizeof GUARDED_FAULTS[0];
struct sigaction actions_before_guard[GUARDED_FAULT_COUNT];

void on_fault_while_creating_window(int signal, siginfo_t* info, void*) {
  const bool sent = info == nullptr || info->si_code <= 0;  // kill, tgkill, sigqueue
  if (!sent && x_server_gone()) {
    process_end end;
    end.code = EXIT_CODE_X_FAILURE;
    end.line = LOST_X_SERVER_TEXT;
    end.in_signal_handler = true;
    end_process(end);
  }
  end_message_box_process();
  for (int i = 0; i < GUARDED_FAULT_COUNT; ++i)
    if (GUARDED_FAULTS[i] == signal) sigaction(signal, &actions_before_guard[i], nullptr);
  // A fault runs its instruction again on return, under the old action; a
  // sent signal is sent again, to come when this handler returns.
  if (sent) raise(signal);
}

void guard_window_creation() {
  struct sigaction action {};
  action.sa_sigaction = on_fault_while_creating_window;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < GUARDED_FAULT_COUNT; ++i) sigaction(GUARDED_FAULTS[i], &action, &actions_before_guard[i]);
}

void end_window_creation_guard() {
  for (int i = 0; i < GUARDED_FAULT_COUNT; ++i) sigaction(GUARDED_FAULTS[i], &actions_before_guard[i], nullptr);
}

// A context that draws through the server (indirect GLX) gives no usable
// picture here: GLEW finds no GL version and the window stays black.
void require_direct_rendering() {
  if (glXIsDirect(glXGetCurrentDisplay(), glXGetCurrentContext())) return;
  end_for_startup_failure(INDIRECT_TEXT, nullptr);
}
}  // namespace

void watch_window_events(unsigned long window) {
  watch_x_window(window, window_close_hook);
  if (watch_x_key_events(window, WINDOW_KEY_CALLS) == x_key_watch::failed)
    write_program_line("no second connection to the X server: the window's keys cannot be read");
}

void end_for_unusable_window(const char* text) { end_for_unusable_display(text); }

unsigned redisplay_interval_ms(double rate) {
  int interval = static_cast<int>(MS_PER_SECOND / rate);
  interval -= static_cast<int>(REDISPLAY_SLEEP_MS);
  return interval > 0 ? static_cast<unsigned>(interval) : 1u;
}

void redisplay_timer(int /*value*/) {
  read_window_connection_if_asked();
  // Should freeglut ever have closed the window (the close message never
  // reaches it), asking it for a redisplay would be an error that ends the
  // process.
  if (glutGetWindow() == 0) return;
  poll_x_key_events();
  // The window is drawn only when there is something new to show (each draw
  // a swap, under a software renderer a copy of the window): a new frame, a
  // fullscreen request, a reshape; the window system's exposures bring their
  // own draws. The software path's ticks follow the same rule.
  if (presenter_wants_redisplay()) glutPostRedisplay();
  sleep_ms(REDISPLAY_SLEEP_MS);
  glutTimerFunc(redisplay_interval_ms(redisplay_rate), redisplay_timer, 0);
}

void run_window(int argc, char** argv) {
  glutInitErrorFunc(freeglut_error);
  glutInitWarningFunc(freeglut_warning);
  guard_window_creation();
  if (software_presentation_chosen()) {
    end_window_creation_guard();
    run_software_presentation();
  }
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
    if (x_server_gone()) end_for_x_failure(LOST_X_SERVER_TEXT);
    static_assert(EXIT_CODE_NO_DISPLAY_MODE == EXIT_CODE_X_FAILURE);
    end_for_startup_failure(NO_DISPLAY_MODE_TEXT, nullptr);
  }
  // freeglut maps the window inside glutCreateWindow; a window manager reads
  // the window's size hints and class when it takes it on (i3, for one,
  // floats a window of one size and tiles any other), so they are set just
  // before that map.
  place_next_window(place_the_new_window);
  call_before_next_map(prepare_window_for_its_map);
  creating_context = true;
  glutCreateWindow(WINDOW_TITLE_DEFAULT);
  creating_context = false;
  const bool prepared = next_map_was_prepared();
  call_before_next_map(nullptr);
  place_next_window(nullptr);
  require_direct_rendering();
  take_close_messages(glXGetCurrentDisplay(), static_cast<unsigned long>(glXGetCurrentDrawable()));
  // A window mapped some other way than through XMapWindow gets them at once.
  if (!prepared) {
    prepare_window_for_its_map(glXGetCurrentDisplay(), static_cast<unsigned long>(glXGetCurrentDrawable()));
    XFlush(glXGetCurrentDisplay());
  }
  use_glut_window_calls();
  const GLenum glew_status = glewInit();
  if (glew_status != GLEW_OK) alert_text(reinterpret_cast<const char*>(glewGetErrorString(glew_status)));
  framebuffer_objects_supported = glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0;
  end_window_creation_guard();
  window_made = true;
  // The close message never reaches freeglut (take_close_messages): the
  // window stays and the close hook asks the main loop for the orderly end.
  // Should freeglut ever close the window all the same, it goes on, and the
  // hook asks for the same end.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutCloseFunc(window_close_hook);
  watch_window_events(static_cast<unsigned long>(glXGetCurrentDrawable()));
  glutDisplayFunc(present_at_the_window_size);
  glutTimerFunc(FIRST_REDISPLAY_MS, redisplay_timer, 0);
  glutKeyboardFunc(keys_waiting);
  glutKeyboardUpFunc(keys_waiting);
  glutSpecialFunc(special_keys_waiting);
  glutSpecialUpFunc(special_keys_waiting);
  glutReshapeFunc(window_reshaped);
  serve_window_reads();
  glutMainLoop();
  // The window is gone; the main loop parks the program and ends the process.
  for (;;) sleep_ms(PARKED_WAIT_MS);
}
