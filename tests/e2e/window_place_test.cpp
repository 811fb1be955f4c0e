// The window on a server without a window manager: the program places it at
// the screen's corner itself, fullscreen covers the screen exactly, and the
// window comes back at the corner at 640 x 400. And the properties that let
// taskbars and xkill-style tools know the window's program; on both ways of
// presenting the window.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/presentation_paths.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {
constexpr int POLL_MS = 20;
constexpr int SCREEN_WIDTH = 1024;
constexpr int SCREEN_HEIGHT = 768;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
// Alt+Enter steps: windowed -> stretched -> smooth -> square -> square
// smooth -> windowed.
constexpr int PRESSES_BACK_TO_WINDOWED = 4;
constexpr int MOVED_X = 100;
constexpr int MOVED_Y = 50;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

bool same(const window_geometry& a, const window_geometry& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string text(const window_geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" + std::to_string(g.x) + ", " +
         std::to_string(g.y) + ")";
}

class WindowPlaceTest : public program_on_x<::testing::TestWithParam<presentation_path_case>> {
 protected:
  void SetUp() override {
    screen_width = SCREEN_WIDTH;
    screen_height = SCREEN_HEIGHT;
    program_arguments = GetParam().arguments;
    program_on_x::SetUp();
  }

  // Waits until the window's place on the screen is the wanted one.
  ::testing::AssertionResult settles_at(const window_geometry& wanted) {
    window_geometry seen{};
    const int64_t deadline = clock_ms() + GEOMETRY_WAIT_MS;
    do {
      seen = geometry_on_screen(session, window);
      if (same(seen, wanted)) return ::testing::AssertionSuccess();
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return ::testing::AssertionFailure() << "window " << text(seen) << ", wanted " << text(wanted);
  }

  // From the windowed place given, once the prompt is up: fullscreen covers
  // the screen exactly, then the window is back there at 640 x 400.
  void fullscreen_and_back(const window_geometry& windowed) {
    std::string difference;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, GEOMETRY_WAIT_MS, &difference)) << difference;
    ASSERT_TRUE(type_keys(session, window, "key alt+Return"));
    ASSERT_TRUE(settles_at({0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}));
    // The picture is read where the program put it: the whole screen.
    const screenshot shot = grab_window(session, window);
    EXPECT_EQ(shot.width, SCREEN_WIDTH);
    EXPECT_EQ(shot.height, SCREEN_HEIGHT);
    for (int i = 0; i < PRESSES_BACK_TO_WINDOWED; ++i) ASSERT_TRUE(type_keys(session, window, "key alt+Return"));
    ASSERT_TRUE(settles_at(windowed));
  }
};

TEST_P(WindowPlaceTest, AtTheCornerWithoutAWindowManagerAndFullscreenCoversTheScreen) {
  if (!started()) return;
  ASSERT_TRUE(settles_at({0, 0, FRAME_WIDTH, FRAME_HEIGHT}));
  fullscreen_and_back({0, 0, FRAME_WIDTH, FRAME_HEIGHT});
}

// Moved by another client (no window manager to do it): fullscreen still
// covers the screen exactly, and the window comes back where it was.
TEST_P(WindowPlaceTest, FullscreenCoversTheScreenFromAnyPlaceAndReturnsThere) {
  if (!started()) return;
  ASSERT_TRUE(settles_at({0, 0, FRAME_WIDTH, FRAME_HEIGHT}));
  XMoveWindow(session.display, window, MOVED_X, MOVED_Y);
  XSync(session.display, False);
  ASSERT_TRUE(settles_at({MOVED_X, MOVED_Y, FRAME_WIDTH, FRAME_HEIGHT}));
  fullscreen_and_back({MOVED_X, MOVED_Y, FRAME_WIDTH, FRAME_HEIGHT});
}

// A property of the window as bytes, or "" when it is missing or of another type.
std::string property(x_session& session, Window window, const char* name, Atom type, int* format) {
  Atom actual_type = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  *format = 0;
  if (XGetWindowProperty(session.display, window, XInternAtom(session.display, name, False), 0, 1024, False, type,
                         &actual_type, format, &count, &after, &data) != Success ||
      data == nullptr)
    return "";
  const size_t unit = *format == 32 ? sizeof(long) : static_cast<size_t>(*format / 8);
  std::string bytes(reinterpret_cast<const char*>(data), count * unit);
  XFree(data);
  return actual_type == type ? bytes : "";
}

TEST_P(WindowPlaceTest, NamesItsProgramProcessAndHostToTheDesktop) {
  if (!started()) return;
  // Set right after the window was made (and mapped): wait for them.
  XClassHint hint{};
  const int64_t deadline = clock_ms() + GEOMETRY_WAIT_MS;
  while (XGetClassHint(session.display, window, &hint) == 0 && clock_ms() < deadline) sleep_ms(POLL_MS);
  ASSERT_NE(hint.res_class, nullptr) << "no WM_CLASS";
  const std::string instance = hint.res_name != nullptr ? hint.res_name : "";
  const std::string class_name = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  EXPECT_EQ(instance, "counting");
  EXPECT_EQ(class_name, "Counting");

  int format = 0;
  const std::string pid = property(session, window, "_NET_WM_PID", XA_CARDINAL, &format);
  ASSERT_EQ(format, 32);
  ASSERT_EQ(pid.size(), sizeof(long));
  long pid_value = 0;
  std::memcpy(&pid_value, pid.data(), sizeof pid_value);
  EXPECT_EQ(pid_value, static_cast<long>(program));

  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(property(session, window, "WM_CLIENT_MACHINE", XA_STRING, &format), std::string(host));

  char* title = nullptr;
  ASSERT_NE(XFetchName(session.display, window, &title), 0);
  EXPECT_STREQ(title, "Untitled");
  XFree(title);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPlaceTest, ::testing::ValuesIn(PRESENTATION_PATHS), presentation_path_name);

}  // namespace
