/*
 * Makes a trial GLX context on its own X connection and turns the first step that fails into a
 * result. The order is the extension, a matching frame-buffer configuration, the context, then
 * direct rendering; only passing them all gives usable.
 */
#include "runtime/core/host/gl_probe.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "runtime/platform/x_connection.h"

namespace {
// The frame-buffer configuration freeglut asks for with GLUT_DOUBLE | GLUT_DEPTH.
constexpr int WINDOW_CONFIG[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                 GLX_DOUBLEBUFFER,  True,           GLX_RED_SIZE,    1,
                                 GLX_GREEN_SIZE,    1,              GLX_BLUE_SIZE,   1,
                                 GLX_DEPTH_SIZE,    1,              None};

gl_probe_result probe_on(Display* display) {
  int error_base = 0, event_base = 0;
  if (!glXQueryExtension(display, &error_base, &event_base)) return gl_probe_result::no_glx;
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), WINDOW_CONFIG, &count);
  // An array that came back with a count of zero still has to be freed.
  if (configs == nullptr || count == 0) {
    if (configs != nullptr) XFree(configs);
    return gl_probe_result::no_config;
  }
  // A server that refuses the context answers with an error, counted here.
  count_x_errors(display);
  GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
  // A non-null context is not proof of success, since the refusal arrives as an X error; both are
  // tested below.
  const bool refused = x_errors_counted(display) != 0;
  gl_probe_result result = gl_probe_result::usable;
  if (context == nullptr || refused)
    result = gl_probe_result::no_context;
  else if (!glXIsDirect(display, context))
    result = gl_probe_result::indirect_only;
  // Tests the pointer, not the result, so a refused or indirect context is released too.
  if (context != nullptr) glXDestroyContext(display, context);
  stop_counting_x_errors(display);
  XFree(configs);
  return result;
}
}  // namespace

gl_probe_result probe_gl_window_support() {
  Display* display = open_x_display();
  // With no display to ask, the answer is the same as for a server without GLX.
  if (display == nullptr) return gl_probe_result::no_glx;
  return probe_on(display);
}
