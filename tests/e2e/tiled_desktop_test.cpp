// A tiling desktop with a client already tiled: the program's window, of
// one size, floats wholly on the screen at 640 x 400 instead of taking a
// tile beside the other client.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

std::string describe(const window_geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" + std::to_string(g.x) + ", " +
         std::to_string(g.y) + ")";
}

class TiledDesktopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kill_process_group(program);
    kill_process_group(other);
    stop_desktop(desktop);
  }
  desktop_session desktop;
  pid_t program = -1;
  pid_t other = -1;
};

TEST_F(TiledDesktopTest, WindowFloatsWhollyOnScreenBesideAClientAlreadyTiled) {
  if (!start_desktop(desktop, desktop_kind::i3, SCREEN_WIDTH, SCREEN_HEIGHT)) {
    skip_or_fail_for_desktop(desktop, desktop.failure);
    return;
  }
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);  // xlogo warns of a missing icon
  other = start_executable_on(desktop.x, "/usr/bin/xlogo", {}, -1, quiet);
  if (quiet != -1) close(quiet);
  ASSERT_GT(other, 0);
  const Window logo = find_named_window(desktop.x, "xlogo", WINDOW_WAIT_MS);
  ASSERT_NE(logo, 0u) << "xlogo's window did not come";
  // Tiled: it fills the screen (i3 has no bar here) before the program comes.
  ASSERT_TRUE(wait_until([&] { return geometry_on_screen(desktop.x, logo).width > SCREEN_WIDTH / 2; }, WINDOW_WAIT_MS))
      << "xlogo was not tiled: " << describe(geometry_on_screen(desktop.x, logo));

  program = start_executable_on(desktop.x, COUNTING_EXECUTABLE, {});
  ASSERT_GT(program, 0);
  const Window window = find_named_window(desktop.x, "Untitled", WINDOW_WAIT_MS);
  ASSERT_NE(window, 0u) << "no window titled Untitled";
  const auto placed = [&] {
    const window_geometry g = geometry_on_screen(desktop.x, window);
    return g.width == FRAME_WIDTH && g.height == FRAME_HEIGHT && g.x >= 0 && g.y >= 0 &&
           g.x + g.width <= SCREEN_WIDTH && g.y + g.height <= SCREEN_HEIGHT;
  };
  EXPECT_TRUE(wait_until(placed, WINDOW_WAIT_MS)) << "the window is " << describe(geometry_on_screen(desktop.x, window))
                                           << " on a " << SCREEN_WIDTH << "x" << SCREEN_HEIGHT << " screen";
  std::string difference;
  EXPECT_TRUE(window_shows(desktop.x, window, PROMPT, 3, 2, WINDOW_WAIT_MS, &difference)) << difference;
  // The other client keeps its tile: the program's window took none.
  EXPECT_GT(geometry_on_screen(desktop.x, logo).width, SCREEN_WIDTH / 2) << "xlogo gave up half its tile";
}

}  // namespace
