// The window's behaviour on the desktops users run: no window manager,
// stacking ones (GNOME's, KDE's and Xfce's among them), tiling ones, a
// compositor, the Xwayland of Wayland desktops, a kiosk. The window is
// always read where the desktop put it, never moved; a desktop that cannot
// start here is skipped with its reason.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/desktop_session.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"

// The desktop by its name in test names and messages.
void PrintTo(desktop_kind kind, std::ostream* out) { *out << desktop_name(kind); }

namespace {

constexpr int SCREEN_WIDTH = 1280;  // twice the frame: fullscreen shows 2 x 2 blocks
constexpr int SCREEN_HEIGHT = 800;  // asked for; a kiosk's headless output may keep its own size
constexpr int FULLSCREEN_ROUNDS = 2;
constexpr int EXIT_CODE_LOST_SERVER = 1;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
constexpr int FULLSCREEN_SCALE = 2;
constexpr int FULLSCREEN_MODES = 4;  // Alt+Enter goes through four, then back to the window
constexpr int POLL_MS = 15;
// A window that keeps its size hears of no configure while nothing changes;
// a presenter that asks again on every redraw makes one about 31 times a second.
constexpr int QUIET_MEASURE_MS = 1000;
constexpr int MOST_CONFIGURES_WHEN_QUIET = 2;
constexpr int QUIET_MEASURES_AGAIN = 2;
constexpr char ENDLESS_COUNT[] = "type 16777218";  // above 2^24 a single stops growing by 1
constexpr char OTHER_CLIENT[] = "xlogo";
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

std::string describe(const window_geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" + std::to_string(g.x) + ", " +
         std::to_string(g.y) + ")";
}

// A kiosk gives every window the whole output, whatever size it asks for.
bool desktop_is_kiosk(desktop_kind kind) { return kind == desktop_kind::cage; }

std::string case_name(const ::testing::TestParamInfo<desktop_kind>& info) { return desktop_name(info.param); }

class DesktopWindowTest : public ::testing::TestWithParam<desktop_kind> {
 protected:
  void SetUp() override {
    // A desktop that cannot start on this machine (refused by it) is
    // skipped with its reason, one not installed fails; a second try rides out a
    // display number taken by another server at the same moment.
    if (!start_desktop(desktop, GetParam(), SCREEN_WIDTH, SCREEN_HEIGHT)) {
      const std::string first_failure = desktop.failure;
      stop_desktop(desktop);
      if (!start_desktop(desktop, GetParam(), SCREEN_WIDTH, SCREEN_HEIGHT)) {
        skip_or_fail_for_desktop(desktop, first_failure + "; again: " + desktop.failure);
        return;
      }
    }
    program = start_executable_on(desktop.x, COUNTING_EXECUTABLE, {});
    ASSERT_GT(program, 0);
    window = find_named_window(desktop.x, "Untitled", WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
    Display* display = desktop.x.display;
    screen_width = DisplayWidth(display, DefaultScreen(display));
    screen_height = DisplayHeight(display, DefaultScreen(display));
    if (desktop_is_kiosk(GetParam())) {
      prompt_on = in_corner_of(prompt_on, screen_width, screen_height);
      prompt_off = in_corner_of(prompt_off, screen_width, screen_height);
    }
  }
  void TearDown() override {
    if (cover != 0 && desktop.x.display != nullptr) XDestroyWindow(desktop.x.display, cover);
    kill_process_group(other);
    kill_process_group(program);
    stop_desktop(desktop);
  }

  // The window's picture of these rows and this cursor where this desktop
  // has the window.
  screenshot shown(const std::vector<std::string>& rows, expected_cursor cursor) const {
    const screenshot frame = expected_screen(rows, cursor);
    return desktop_is_kiosk(GetParam()) ? in_corner_of(frame, screen_width, screen_height) : frame;
  }

  bool wholly_on_screen(const window_geometry& g) const {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screen_width && g.y + g.height <= screen_height;
  }

  // Waits until the window is 640 x 400 (under a kiosk: the whole output),
  // wholly on the screen, and shows the prompt read where it is. False,
  // with `difference` saying why, if not.
  bool windowed_with_the_prompt() {
    const bool kiosk = desktop_is_kiosk(GetParam());
    const int width = kiosk ? screen_width : FRAME_WIDTH;
    const int height = kiosk ? screen_height : FRAME_HEIGHT;
    const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
    window_geometry g = geometry_on_screen(desktop.x, window);
    while (!(g.width == width && g.height == height && wholly_on_screen(g)) && clock_ms() < deadline) {
      sleep_ms(POLL_MS);
      g = geometry_on_screen(desktop.x, window);
    }
    if (g.width != width || g.height != height || !wholly_on_screen(g)) {
      difference = "the window is " + describe(g) + " on a " + std::to_string(screen_width) + "x" +
                   std::to_string(screen_height) + " screen";
      return false;
    }
    return shows_in_place(desktop.x, window, prompt_on, prompt_off, WINDOW_WAIT_MS, &difference);
  }

  void keys(const std::string& arguments) {
    ASSERT_TRUE(focus_on(desktop, window, WINDOW_WAIT_MS)) << "the window did not get the focus";
    ASSERT_TRUE(xdotool(keyboard_server(desktop), arguments)) << arguments;
  }

  // How many ConfigureNotify events the window gets over the next `ms`;
  // `resized` says whether one of them gave it another size than 640 x 400.
  int configures_over(int ms, bool* resized) {
    *resized = false;
    Display* display = desktop.x.display;
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    XEvent event;
    while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
    }
    int configures = 0;
    const int64_t end = clock_ms() + ms;
    while (clock_ms() < end) {
      while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
        if (event.type != ConfigureNotify) continue;
        ++configures;
        if (event.xconfigure.width != FRAME_WIDTH || event.xconfigure.height != FRAME_HEIGHT) *resized = true;
      }
      sleep_ms(POLL_MS);
    }
    XSelectInput(display, window, NoEventMask);
    return configures;
  }

  // Waits until the program thread uses (almost) no processor time over a
  // whole sample: it is held.
  bool program_held() {
    const std::string tid = thread_named(program, "program", WINDOW_WAIT_MS);
    return !tid.empty() && wait_until_thread_idle(program, tid, WINDOW_WAIT_MS);
  }

  // The first picture read in place that differs from `from` (and from
  // `or_from`); empty when none came before the deadline.
  screenshot next_picture(const screenshot& from, const screenshot& or_from) {
    const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
    do {
      screenshot shot = grab_window(desktop.x, window);
      if (shot.width > 0 && count_differences(shot, from, nullptr) != 0 &&
          count_differences(shot, or_from, nullptr) != 0)
        return shot;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return {};
  }

  desktop_session desktop;
  pid_t program = -1;
  pid_t other = -1;
  Window window = 0;
  Window cover = 0;
  std::string difference;
  int screen_width = SCREEN_WIDTH;  // as the server has it
  int screen_height = SCREEN_HEIGHT;
  screenshot prompt_on = expected_screen(PROMPT, {3, 2, true});
  screenshot prompt_off = expected_screen(PROMPT, {3, 2, false});
};

// The behaviours that take keys.
class DesktopKeysTest : public DesktopWindowTest {};

TEST_P(DesktopWindowTest, SitsWhollyOnScreenWhereTheDesktopPutItAndShowsThePrompt) {
  EXPECT_TRUE(windowed_with_the_prompt()) << difference;
  const window_geometry g = geometry_on_screen(desktop.x, window);
  if (!desktop_has_window_manager(GetParam())) {
    EXPECT_EQ(g.x, 0) << "no window manager: the window belongs at the screen's corner, it is " << describe(g);
    EXPECT_EQ(g.y, 0) << "no window manager: the window belongs at the screen's corner, it is " << describe(g);
  }
}

TEST_P(DesktopKeysTest, AltEnterFillsTheScreenAndTheFifthPressGivesThe640x400WindowBack) {
  ASSERT_TRUE(windowed_with_the_prompt()) << difference;
  const bool kiosk = desktop_is_kiosk(GetParam());
  constexpr int FULL_WIDTH = FRAME_WIDTH * FULLSCREEN_SCALE;
  constexpr int FULL_HEIGHT = FRAME_HEIGHT * FULLSCREEN_SCALE;
  constexpr placement WHOLE = {0, 0, FULL_WIDTH, FULL_HEIGHT};
  const screenshot full_on = in_blocks(expected_screen(PROMPT, {3, 2, true}), FULL_WIDTH, FULL_HEIGHT, WHOLE);
  const screenshot full_off = in_blocks(expected_screen(PROMPT, {3, 2, false}), FULL_WIDTH, FULL_HEIGHT, WHOLE);
  for (int round = 1; round <= FULLSCREEN_ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    keys("key alt+Return");
    const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
    window_geometry g = geometry_on_screen(desktop.x, window);
    while ((g.x != 0 || g.y != 0 || g.width != screen_width || g.height != screen_height) && clock_ms() < deadline) {
      sleep_ms(POLL_MS);
      g = geometry_on_screen(desktop.x, window);
    }
    EXPECT_EQ(describe(g), describe({0, 0, screen_width, screen_height})) << "fullscreen is not exactly the screen";
    if (kiosk) {
      // The output is not twice the frame: the stretched picture replaces the 1:1 one.
      EXPECT_GT(next_picture(prompt_on, prompt_off).width, 0) << "fullscreen did not stretch the picture";
    } else {
      EXPECT_TRUE(shows_in_place(desktop.x, window, full_on, full_off, WINDOW_WAIT_MS, &difference))
          << "fullscreen picture: " << difference;
    }
    for (int press = 1; press < FULLSCREEN_MODES; ++press) keys("key alt+Return");
    if (HasFatalFailure()) return;
    keys("key alt+Return");
    ASSERT_TRUE(windowed_with_the_prompt()) << "after leaving fullscreen: " << difference;
  }
}

TEST_P(DesktopWindowTest, ComesBackTo640x400AfterAResizeAndThenAsksNoMore) {
  // Under i3 the window floats at its size; elsewhere the user drags it larger.
  if (GetParam() != desktop_kind::i3) {
    ASSERT_TRUE(windowed_with_the_prompt()) << difference;
    resize_window(desktop.x, window, 800, 600);
  }
  EXPECT_TRUE(windowed_with_the_prompt()) << difference;
  // A desktop may apply the resize only now (the window was read back at
  // 640 x 400 before it did): the quiet second is measured again, once the
  // window is back. A window that keeps asking for its size never is quiet.
  bool resized = false;
  int configures = configures_over(QUIET_MEASURE_MS, &resized);
  for (int again = 0; resized && again < QUIET_MEASURES_AGAIN; ++again) {
    EXPECT_TRUE(windowed_with_the_prompt()) << "after the late resize: " << difference;
    configures = configures_over(QUIET_MEASURE_MS, &resized);
  }
  EXPECT_FALSE(resized) << "the window's size kept changing";
  EXPECT_LE(configures, MOST_CONFIGURES_WHEN_QUIET)
      << configures << " configures in " << QUIET_MEASURE_MS << " ms with nothing changing: the size is asked for again and again";
}

TEST_P(DesktopWindowTest, ClosedAsTheDesktopClosesItEndsWithCodeZeroAndLeavesNoProcess) {
  ASSERT_TRUE(windowed_with_the_prompt()) << difference;
  ASSERT_TRUE(close_as_the_desktop_does(desktop, window));
  const int status = wait_for_exit(program, WINDOW_WAIT_MS);
  ASSERT_NE(status, -1) << "still running after the desktop closed the window";
  const pid_t group = program;
  program = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
  while (!process_group_gone(group) && clock_ms() < deadline) sleep_ms(POLL_MS);
  EXPECT_TRUE(process_group_gone(group)) << "a process of the program outlived it";
  kill_process_group(group);
}

TEST_P(DesktopWindowTest, LosingTheServerEndsItWithCodeOneAndLeavesNoProcess) {
  ASSERT_TRUE(windowed_with_the_prompt()) << difference;
  lose_the_server(desktop);
  const int status = wait_for_exit(program, WINDOW_WAIT_MS);
  ASSERT_NE(status, -1) << "still running after its X server went";
  const pid_t group = program;
  program = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), EXIT_CODE_LOST_SERVER);
  const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
  while (!process_group_gone(group) && clock_ms() < deadline) sleep_ms(POLL_MS);
  EXPECT_TRUE(process_group_gone(group)) << "a process of the program outlived it";
  kill_process_group(group);
}

TEST_P(DesktopKeysTest, CoveredWhilePausedShowsTheFrozenPictureAgain) {
  ASSERT_TRUE(windowed_with_the_prompt()) << difference;
  keys(ENDLESS_COUNT);
  const std::vector<std::string> typed = {"how many to loop", "? 16777218"};
  const screenshot typed_on = shown(typed, {11, 2, true});
  const screenshot typed_off = shown(typed, {11, 2, false});
  ASSERT_TRUE(shows_in_place(desktop.x, window, typed_on, typed_off, WINDOW_WAIT_MS, &difference)) << difference;
  keys("key Return");
  ASSERT_GT(next_picture(typed_on, typed_off).width, 0) << "the count did not start";
  keys("key Pause");
  ASSERT_TRUE(program_held()) << "the program thread kept running after Pause";
  // Held: the picture settles; two reads a poll apart agree.
  screenshot frozen = grab_window(desktop.x, window);
  const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
  for (;;) {
    sleep_ms(POLL_MS);
    screenshot shot = grab_window(desktop.x, window);
    if (shot.width > 0 && count_differences(shot, frozen, nullptr) == 0) break;
    ASSERT_LT(clock_ms(), deadline) << "the picture kept changing while paused";
    frozen = std::move(shot);
  }

  // Another client's window over the program's (white, larger than it),
  // override-redirect so that no window manager moves it away.
  Display* display = desktop.x.display;
  const window_geometry g = geometry_on_screen(desktop.x, window);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.event_mask = ExposureMask;
  cover = XCreateWindow(display, DefaultRootWindow(display), g.x - 20, g.y - 20, FRAME_WIDTH + 40,
                        FRAME_HEIGHT + 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  XEvent event;
  const int64_t shown_by = clock_ms() + WINDOW_WAIT_MS;
  while (!XCheckTypedWindowEvent(display, cover, Expose, &event)) {
    ASSERT_LT(clock_ms(), shown_by) << "the cover was never shown";
    sleep_ms(POLL_MS);
  }
  // Without a compositor the cover takes the window's own pixels.
  if (!desktop_composites(GetParam()) && !compositor_runs(desktop.x)) {
    ASSERT_GT(next_picture(frozen, frozen).width, 0) << "the cover did not reach the window's pixels";
  }
  XDestroyWindow(display, cover);
  cover = 0;
  XSync(display, False);

  EXPECT_TRUE(shows_in_place(desktop.x, window, frozen, frozen, WINDOW_WAIT_MS, &difference))
      << "after the cover went: " << difference;
  EXPECT_TRUE(program_held()) << "the program thread ran while paused";
  EXPECT_EQ(count_differences(grab_window(desktop.x, window), frozen, &difference), 0)
      << "a newer picture appeared while paused: " << difference;
  keys("key shift");
  EXPECT_GT(next_picture(frozen, frozen).width, 0) << "the window stayed frozen after the next key";
}

TEST_P(DesktopKeysTest, FocusGoesToAnotherClientAndBackAndAKeyStillTypes) {
  if (desktop_is_kiosk(GetParam()))
    GTEST_SKIP() << "a kiosk shows its newest window over the whole output and moves the focus to no other";
  ASSERT_TRUE(windowed_with_the_prompt()) << difference;
  // Weston activates a clicked window only while no modifier is held: there
  // the other client's window comes while Alt is down (Weston activates each
  // new window), elsewhere the focus moves to it as Alt+Tab would.
  const bool comes_while_alt_is_down = GetParam() == desktop_kind::weston;
  auto start_the_other_client = [&]() -> Window {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);  // xlogo warns of a missing icon
    other = start_executable_on(desktop.x, "/usr/bin/xlogo", {"-geometry", "200x200+1000+500"}, -1, quiet);
    if (quiet != -1) close(quiet);
    if (other <= 0) return 0;
    const Window found = find_named_window(desktop.x, OTHER_CLIENT, WINDOW_WAIT_MS);
    XSync(desktop.x.display, False);
    return found;
  };
  Window logo = comes_while_alt_is_down ? 0 : start_the_other_client();
  ASSERT_TRUE(comes_while_alt_is_down || logo != 0) << "xlogo's window did not come";
  // Alt goes down in the program's window and up in the other.
  keys("keydown Alt_L");
  if (comes_while_alt_is_down) {
    logo = start_the_other_client();
    ASSERT_NE(logo, 0u) << "xlogo's window did not come";
    ASSERT_TRUE(focus_comes_to(desktop, logo, WINDOW_WAIT_MS)) << "the focus did not move to xlogo";
  } else {
    ASSERT_TRUE(focus_on(desktop, logo, WINDOW_WAIT_MS)) << "the focus did not move to xlogo";
  }
  ASSERT_TRUE(xdotool(keyboard_server(desktop), "keyup Alt_L"));
  ASSERT_TRUE(xdotool(keyboard_server(desktop), "key 9"));  // typed into xlogo, not the program
  ASSERT_TRUE(focus_on(desktop, window, WINDOW_WAIT_MS)) << "the focus did not come back";
  ASSERT_TRUE(xdotool(keyboard_server(desktop), "type 3"));
  ASSERT_TRUE(xdotool(keyboard_server(desktop), "key Return"));
  const std::vector<std::string> counted = {"how many to loop", "? 3", " 1 ", " 2 ", " 3 ", "how many to loop", "? "};
  EXPECT_TRUE(shows_in_place(desktop.x, window, shown(counted, {3, 7, true}), shown(counted, {3, 7, false}),
                             WINDOW_WAIT_MS, &difference))
      << "the keys after the focus came back (lost, or taken with Alt still held): " << difference;
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowTest,
                         ::testing::Values(desktop_kind::bare, desktop_kind::openbox, desktop_kind::jwm,
                                           desktop_kind::i3, desktop_kind::picom, desktop_kind::weston,
                                           desktop_kind::xephyr, desktop_kind::mutter, desktop_kind::mutter_x11,
                                           desktop_kind::kwin, desktop_kind::kwin_x11, desktop_kind::sway,
                                           desktop_kind::xfwm4, desktop_kind::icewm, desktop_kind::fluxbox,
                                           desktop_kind::cage),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopKeysTest,
                         ::testing::Values(desktop_kind::bare, desktop_kind::openbox, desktop_kind::jwm,
                                           desktop_kind::i3, desktop_kind::picom, desktop_kind::weston,
                                           desktop_kind::xephyr,
                                           desktop_kind::mutter, desktop_kind::mutter_x11, desktop_kind::kwin,
                                           desktop_kind::kwin_x11, desktop_kind::sway, desktop_kind::xfwm4,
                                           desktop_kind::icewm, desktop_kind::fluxbox, desktop_kind::cage),
                         case_name);

}  // namespace
