// The presentation without OpenGL, end to end, on each kind of server that
// takes it: one without GLX, an 8-bit PseudoColor one, one that offers only
// indirect GLX over TCP (no MIT-SHM there), and an ordinary one with the
// path forced by -software. On each: the window as on the GL path (place,
// title, class, one size, the prompt and the count exact, the blinking
// cursor), Pause holding a whole picture that an Expose shows again, the
// five Alt+Enter modes, the snap-back, and each end with its code and line.
// On an ordinary server the fullscreen modes are compared with the GL path's
// pixels: exact for the sharp ones.
#include <gtest/gtest.h>
// After gtest: Xlib's None would stand for one of its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_end.h"
#include "tests/support/program_on_x.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"

namespace {

constexpr int POLL_MS = 20;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
constexpr uint32_t TEXT_GREY = 0xAAAAAA;
constexpr int RGB_SHIFTS[] = {0, 8, 16};
constexpr int XCOLOR_TO_BYTE = 8;
constexpr unsigned COLORMAP_CELLS = 256;
// 2560 x 1200: stretched, each frame pixel is 4 x 3; with square pixels 3 x 3
// in the middle 1920 columns, black bars of 320 either side.
constexpr int SCREEN_WIDTH = 2560;
constexpr int SCREEN_HEIGHT = 1200;
// The prompt's glyph edges give thousands of in-between pixels when smoothed.
constexpr int MIN_SMOOTHED_PIXELS = 500;
constexpr int DRAGGED_WIDTH = 900;
constexpr int DRAGGED_HEIGHT = 700;
// The CPU's bilinear filter and GL's may round a channel differently.
constexpr int SMOOTH_CHANNEL_SLACK = 3;
constexpr char ENV_PATH[] = "/usr/bin/env";
constexpr char SOFTWARE_OPTION[] = "-software";
constexpr char LOST_LINE[] = "lost the connection to the X server";
// Counting to this never ends: above 16777216 a single no longer grows by 1.
constexpr char ENDLESS_COUNT[] = "type 16777218";
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

// The window's client pixels as 0x00RRGGBB whatever the server's visual:
// a colormapped window's pixels are looked up in its colormap.
screenshot grab_rgb(x_session& session, Window window) {
  screenshot shot = grab_window(session, window);
  XWindowAttributes attributes{};
  if (shot.width == 0 || XGetWindowAttributes(session.display, window, &attributes) == 0) return shot;
  const int visual_class = attributes.visual->c_class;
  if (visual_class == TrueColor || visual_class == DirectColor) return shot;
  std::map<uint32_t, uint32_t> colours;
  for (uint32_t pixel : shot.pixels) colours[pixel] = 0;
  for (auto& [pixel, rgb] : colours) {
    XColor colour{};
    colour.pixel = pixel;
    XQueryColor(session.display, attributes.colormap, &colour);
    rgb = (static_cast<uint32_t>(colour.red >> XCOLOR_TO_BYTE) << 16) |
          (static_cast<uint32_t>(colour.green >> XCOLOR_TO_BYTE) << 8) | (colour.blue >> XCOLOR_TO_BYTE);
  }
  for (uint32_t& pixel : shot.pixels) pixel = colours[pixel];
  return shot;
}

// Polls the window's pixels until accept takes a picture; false at the deadline.
bool wait_for_picture(x_session& session, Window window, const std::function<bool(const screenshot&)>& accept,
                      int wait_ms = PICTURE_WAIT_MS) {
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    if (accept(grab_rgb(session, window))) return true;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return false;
}


// A smoothed prompt: black outside the placement; inside, greys between
// black and the text's grey (r = g = b), and many of them in between.
bool smoothed_prompt(const screenshot& shot, placement at, std::string* why) {
  if (shot.width != SCREEN_WIDTH || shot.height != SCREEN_HEIGHT) {
    *why = "size " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    return false;
  }
  int in_between = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t pixel = shot.at(x, y);
      const bool inside = x >= at.x1 && x < at.x1 + at.width && y >= at.y1 && y < at.y1 + at.height;
      const int red = channel(pixel, 16);
      const bool grey = red == channel(pixel, 8) && red == channel(pixel, 0) && red <= channel(TEXT_GREY, 0);
      if ((!inside && pixel != 0) || (inside && !grey)) {
        *why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel);
        return false;
      }
      if (pixel != 0 && pixel != TEXT_GREY) ++in_between;
    }
  if (in_between >= MIN_SMOOTHED_PIXELS) return true;
  *why = std::to_string(in_between) + " pixels between black and grey: not smoothed";
  return false;
}

// A kind of server that takes the software path, and how the program is
// started on it.
struct software_way {
  const char* name;
  std::vector<std::string> server_arguments;
  std::vector<std::string> environment;  // NAME=value words for env
  std::vector<std::string> options;      // the program's own
  bool over_tcp;                         // -display 127.0.0.1:N
  // The test takes every free cell of the screen's colormap first: the
  // program's colours come from read-only cells the screen already holds
  // (Xvfb's hold the 16), or else from a colormap of its own.
  bool full_colormap = false;
};

void PrintTo(const software_way& w, std::ostream* os) { *os << w.name; }

const std::string SCREEN_8_BIT = std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x8";

const software_way WAYS[] = {
    {"no_glx", {"-extension", "GLX"}, {}, {}, false},
    {"eight_bit_pseudocolor", {"-screen", "0", SCREEN_8_BIT}, {}, {}, false},
    {"eight_bit_colormap_full", {"-screen", "0", SCREEN_8_BIT}, {}, {}, false, true},
    {"indirect_only_over_tcp", {"-listen", "tcp", "+iglx"}, {"LIBGL_ALWAYS_INDIRECT=1"}, {}, true},
    {"forced_on_ordinary_server", {}, {}, {SOFTWARE_OPTION}, false},
};

// The program started through env with the way's environment and options.
template <typename Base>
class program_on_a_way : public program_on_x<Base> {
 protected:
  using program_on_x<Base>::session;
  void start_on(const software_way& way) {
    this->screen_width = SCREEN_WIDTH;
    this->screen_height = SCREEN_HEIGHT;
    this->server_arguments = way.server_arguments;
    this->start_server();
    if (!this->started()) return;
    if (way.full_colormap) {
      ASSERT_GT(take_every_free_colour_cell(), 0) << "the colormap had no free cell";
    }
    this->executable = ENV_PATH;
    this->program_arguments = way.environment;
    this->program_arguments.push_back(COUNTING_EXECUTABLE);
    for (const std::string& option : way.options) this->program_arguments.push_back(option);
    if (way.over_tcp) {
      this->program_arguments.push_back("-display");
      this->program_arguments.push_back("127.0.0.1" + session.display_name);
    }
    this->read_errors = true;
    this->start_program();
  }

  void type(const std::string& arguments) { ASSERT_TRUE(type_keys(session, this->window, arguments)) << arguments; }

  // Private read-write cells, held by the test's connection (open until the
  // server stops) as long as the test runs; how many.
  int take_every_free_colour_cell() {
    const Colormap colormap = DefaultColormap(session.display, DefaultScreen(session.display));
    int taken = 0;
    unsigned long pixels[COLORMAP_CELLS];
    for (unsigned count = COLORMAP_CELLS; count > 0; --count)
      while (XAllocColorCells(session.display, colormap, False, nullptr, 0, pixels, count) != 0) taken += count;
    XSync(session.display, False);
    return taken;
  }

  // The window shows the rows exactly, the cursor at (column, row) in one
  // of its phases.
  bool shows(const std::vector<std::string>& rows, int column, int row, std::string* difference) {
    const screenshot on = expected_screen(rows, {column, row, true});
    const screenshot off = expected_screen(rows, {column, row, false});
    return wait_for_picture(session, this->window, [&](const screenshot& shot) {
      return count_differences(shot, on, difference) == 0 || count_differences(shot, off, difference) == 0;
    });
  }
  // Both cursor phases come, one after the other.
  bool cursor_blinks(const std::vector<std::string>& rows, int column, int row) {
    for (bool shown : {true, false, true}) {
      const screenshot phase = expected_screen(rows, {column, row, shown});
      if (!wait_for_picture(session, this->window,
                            [&](const screenshot& shot) { return count_differences(shot, phase, nullptr) == 0; }))
        return false;
    }
    return true;
  }
  std::string difference;
};

class SoftwarePathTest : public program_on_a_way<::testing::TestWithParam<software_way>> {
 protected:
  void SetUp() override {
    start_on(GetParam());
    if (!started()) return;
    ASSERT_TRUE(shows(PROMPT, 3, 2, &difference)) << "no prompt: " << difference;
  }
};

std::string text_property(Display* display, Window window, Atom property) {
  XTextProperty text{};
  if (XGetTextProperty(display, window, &text, property) == 0 || text.value == nullptr) return "";
  std::string value(reinterpret_cast<const char*>(text.value), text.nitems);
  XFree(text.value);
  return value;
}

TEST_P(SoftwarePathTest, WindowPromptCountAndCursorAreTheGlPaths) {
  const window_geometry place = geometry_on_screen(session, window);
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, FRAME_WIDTH);
  EXPECT_EQ(place.height, FRAME_HEIGHT);
  EXPECT_EQ(text_property(session.display, window, XA_WM_NAME), "Untitled");
  EXPECT_EQ(text_property(session.display, window, XInternAtom(session.display, "_NET_WM_NAME", False)), "Untitled");
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(session.display, window, &hint), 0);
  EXPECT_STREQ(hint.res_name, "counting");
  EXPECT_STREQ(hint.res_class, "Counting");
  XFree(hint.res_name);
  XFree(hint.res_class);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(session.display, window, &hints, &supplied), 0);
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, FRAME_WIDTH);
  EXPECT_EQ(hints.max_width, FRAME_WIDTH);
  EXPECT_EQ(hints.min_height, FRAME_HEIGHT);
  EXPECT_EQ(hints.max_height, FRAME_HEIGHT);
  EXPECT_TRUE(cursor_blinks(PROMPT, 3, 2)) << "the cursor does not blink";
  type("type 5");
  type("key Return");
  const std::vector<std::string> counted = {"how many to loop", "? 5", " 1", " 2", " 3", " 4", " 5",
                                            "how many to loop", "? "};
  EXPECT_TRUE(shows(counted, 3, 9, &difference)) << "after counting to 5: " << difference;
  // Nothing is said about the path taken.
  EXPECT_EQ(read_without_waiting(error_output), "");
}

TEST_P(SoftwarePathTest, PauseHoldsAWholePictureThatAnExposeShowsAgain) {
  const std::string program_thread = thread_named(program, "program");
  ASSERT_FALSE(program_thread.empty());
  type(ENDLESS_COUNT);
  type("key Return");
  ASSERT_TRUE(wait_for_picture(session, window, [](const screenshot& s) { return median_number(s) > 0; }))
      << "the count did not show";
  type("key Pause");
  ASSERT_TRUE(wait_until_thread_idle(program, program_thread)) << "the program kept running after Pause";
  // The held picture: two grabs a poll apart alike, one moment of the count
  // (every count line one more than the line above).
  screenshot held;
  screenshot last = grab_rgb(session, window);
  ASSERT_TRUE(wait_for_picture(session, window, [&](const screenshot& shot) {
    const bool same = count_differences(shot, last, nullptr) == 0;
    last = shot;
    if (same) held = shot;
    return same;
  })) << "the window kept changing while paused";
  const std::vector<std::string> rows = screen_text(held);
  double previous = -1;
  int lines = 0;
  for (const std::string& row : rows) {
    if (row.find_first_not_of(' ') == std::string::npos || row.find_first_not_of(" 0123456789") != std::string::npos)
      continue;
    const double value = std::strtod(row.c_str(), nullptr);
    if (previous >= 0) {
      EXPECT_EQ(value, previous + 1) << "a torn picture held: row \"" << row << "\"";
    }
    previous = value;
    ++lines;
  }
  EXPECT_GT(lines, 0) << "no count line in the held picture";

  // Covered by another client's window and uncovered: the same picture.
  const int screen = DefaultScreen(session.display);
  const Window cover = XCreateSimpleWindow(session.display, DefaultRootWindow(session.display), 0, 0, 700, 500, 0,
                                           BlackPixel(session.display, screen), WhitePixel(session.display, screen));
  XMapRaised(session.display, cover);
  XSync(session.display, False);
  const bool covered = wait_for_picture(
      session, window, [&](const screenshot& shot) { return count_differences(shot, held, nullptr) != 0; });
  XDestroyWindow(session.display, cover);
  XSync(session.display, False);
  ASSERT_TRUE(covered) << "the cover did not reach the window's pixels";
  EXPECT_TRUE(wait_for_picture(session, window,
                               [&](const screenshot& shot) { return count_differences(shot, held, &difference) == 0; }))
      << "after the cover went: " << difference;
  EXPECT_TRUE(wait_until_thread_idle(program, program_thread)) << "the program ran while paused";

  type("key shift");
  EXPECT_TRUE(wait_for_picture(session, window,
                               [&](const screenshot& shot) { return count_differences(shot, held, nullptr) != 0; }))
      << "the picture stayed after the next key";
}

TEST_P(SoftwarePathTest, FiveAltEnterPressesShowEachModeThenTheWindowAgain) {
  const screenshot frame_on = expected_screen(PROMPT, {3, 2, true});
  const screenshot frame_off = expected_screen(PROMPT, {3, 2, false});
  const placement whole = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  const placement centred = {320, 0, 1920, SCREEN_HEIGHT};
  auto shows_blocks = [&](placement at) {
    const screenshot on = in_blocks(frame_on, SCREEN_WIDTH, SCREEN_HEIGHT, at);
    const screenshot off = in_blocks(frame_off, SCREEN_WIDTH, SCREEN_HEIGHT, at);
    return wait_for_picture(session, window, [&](const screenshot& shot) {
      return count_differences(shot, on, &difference) == 0 || count_differences(shot, off, &difference) == 0;
    });
  };
  auto shows_smoothed = [&](placement at) {
    return wait_for_picture(session, window,
                            [&](const screenshot& shot) { return smoothed_prompt(shot, at, &difference); });
  };
  type("key alt+Return");
  EXPECT_TRUE(shows_blocks(whole)) << "stretched: " << difference;
  type("key alt+Return");
  EXPECT_TRUE(shows_smoothed(whole)) << "stretched smoothly: " << difference;
  type("key alt+Return");
  EXPECT_TRUE(shows_blocks(centred)) << "square pixels: " << difference;
  type("key alt+Return");
  EXPECT_TRUE(shows_smoothed(centred)) << "square pixels smoothly: " << difference;
  type("key alt+Return");
  EXPECT_TRUE(shows(PROMPT, 3, 2, &difference)) << "windowed: " << difference;
  const window_geometry place = geometry_on_screen(session, window);
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, FRAME_WIDTH);
  EXPECT_EQ(place.height, FRAME_HEIGHT);
}

TEST_P(SoftwarePathTest, WindowDraggedToAnotherSizeComesBack) {
  // The window's size reports, read on a connection of the test's own.
  Display* watch = XOpenDisplay(session.display_name.c_str());
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, window, StructureNotifyMask);
  XSync(watch, False);
  resize_window(session, window, DRAGGED_WIDTH, DRAGGED_HEIGHT);
  bool dragged = false, back = false;
  const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
  while (!back && clock_ms() < deadline) {
    while (XPending(watch) > 0) {
      XEvent event{};
      XNextEvent(watch, &event);
      if (event.type != ConfigureNotify || event.xconfigure.window != window) continue;
      if (event.xconfigure.width == DRAGGED_WIDTH && event.xconfigure.height == DRAGGED_HEIGHT) dragged = true;
      if (dragged && event.xconfigure.width == FRAME_WIDTH && event.xconfigure.height == FRAME_HEIGHT) back = true;
    }
    sleep_ms(POLL_MS);
  }
  XCloseDisplay(watch);
  ASSERT_TRUE(dragged) << "the server never gave the window the dragged size";
  EXPECT_TRUE(back) << "the window stayed at the dragged size";
  EXPECT_TRUE(shows(PROMPT, 3, 2, &difference)) << "after the snap-back: " << difference;
}

INSTANTIATE_TEST_SUITE_P(Servers, SoftwarePathTest, ::testing::ValuesIn(WAYS),
                         [](const ::testing::TestParamInfo<software_way>& info) { return std::string(info.param.name); });

// Each end on each server: its code and its line, nothing of the group left.
struct end_case {
  const char* name;
  int code;
  const char* line;  // null: nothing on standard error
};
const end_case ENDS[] = {
    {"close_button", 0, nullptr},
    {"sigterm", 0, nullptr},
    {"division_fault_box", 0, nullptr},
    {"server_lost", 1, LOST_LINE},
};

class SoftwarePathEndsTest : public program_on_a_way<::testing::TestWithParam<std::tuple<software_way, end_case>>> {
 protected:
  void SetUp() override {
    start_on(std::get<0>(GetParam()));
    if (!started()) return;
    ASSERT_TRUE(shows(PROMPT, 3, 2, &difference)) << "no prompt: " << difference;
  }
};

TEST_P(SoftwarePathEndsTest, EndWithTheirCodeAndLine) {
  const end_case& end = std::get<1>(GetParam());
  const std::string name = end.name;
  if (name == "close_button") {
    send_delete_window(session, window);
  } else if (name == "sigterm") {
    ASSERT_EQ(kill(program, SIGTERM), 0);
  } else if (name == "division_fault_box") {
    ASSERT_EQ(kill(program, SIGFPE), 0);
    const Window box = find_window_in_tree(session, "Critical Error", BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled Critical Error";
    ASSERT_TRUE(type_keys(session, box, "key Return"));
  } else {
    kill_x_server(session);
  }
  expect_end(program, error_output, END_WAIT_MS, end.code, end.line);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoftwarePathEndsTest, ::testing::Combine(::testing::ValuesIn(WAYS), ::testing::ValuesIn(ENDS)),
                         [](const ::testing::TestParamInfo<std::tuple<software_way, end_case>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A screen with a fixed palette (StaticColor, StaticGray) has no cell to
// give: the picture is shown in its nearest colours, black staying black
// and the text not black, in the right places.
const software_way STATIC_SCREENS[] = {
    {"static_color", {"-screen", "0", SCREEN_8_BIT, "-cc", "2"}, {}, {SOFTWARE_OPTION}, false},
    {"static_gray", {"-screen", "0", SCREEN_8_BIT, "-cc", "0"}, {}, {SOFTWARE_OPTION}, false},
};

class StaticScreenTest : public program_on_a_way<::testing::TestWithParam<software_way>> {
 protected:
  void SetUp() override { start_on(GetParam()); }
};

// Black exactly where the expected picture is black.
bool same_shape(const screenshot& shot, const screenshot& expected) {
  if (shot.width != expected.width || shot.height != expected.height) return false;
  for (size_t i = 0; i < shot.pixels.size(); ++i)
    if ((shot.pixels[i] == 0) != (expected.pixels[i] == 0)) return false;
  return true;
}

TEST_P(StaticScreenTest, ShowsThePromptInItsNearestColours) {
  if (!started()) return;
  const screenshot on = expected_screen(PROMPT, {3, 2, true});
  const screenshot off = expected_screen(PROMPT, {3, 2, false});
  EXPECT_TRUE(wait_for_picture(session, window, [&](const screenshot& shot) {
    return same_shape(shot, on) || same_shape(shot, off);
  })) << "the prompt's shape is not in the window";
  EXPECT_EQ(read_without_waiting(error_output), "");
}

INSTANTIATE_TEST_SUITE_P(Palettes, StaticScreenTest, ::testing::ValuesIn(STATIC_SCREENS),
                         [](const ::testing::TestParamInfo<software_way>& info) { return std::string(info.param.name); });

// The same server, the GL path and then the software path: each fullscreen
// mode's pictures (both cursor phases) compared pixel by pixel. 1920 x 1080
// scales the frame by 3 x 2.7 (stretched) and 2.7 x 2.7 (square pixels), so
// where a window pixel samples is no whole-number matter.
class BothPathsTest : public program_on_a_way<::testing::Test> {
 protected:
  static constexpr int MODES = 4;  // stretched, smoothly, square pixels, smoothly
  static constexpr int WIDE_WIDTH = 1920;
  static constexpr int WIDE_HEIGHT = 1080;

  // Each path starts its own program on one server.
  void SetUp() override {}

  // The pictures of each mode: the cursor's two phases, told from a picture
  // on the way to the mode by coming back: each is seen, then another, then
  // it again (however slowly the window is read).
  std::vector<std::vector<screenshot>> mode_pictures() {
    std::vector<std::vector<screenshot>> modes;
    for (int mode = 0; mode < MODES; ++mode) {
      type("key alt+Return");
      std::vector<screenshot> seen;
      std::vector<int> runs;  // of each seen picture: how often it came anew
      int last = -1;
      wait_for_picture(session, window, [&](const screenshot& shot) {
        if (shot.width != WIDE_WIDTH || shot.height != WIDE_HEIGHT) return false;
        int index = 0;
        while (index < static_cast<int>(seen.size()) && count_differences(seen[index], shot, nullptr) != 0) ++index;
        if (index == static_cast<int>(seen.size())) {
          seen.push_back(shot);
          runs.push_back(0);
        }
        if (index != last) ++runs[index];
        last = index;
        return std::count_if(runs.begin(), runs.end(), [](int r) { return r >= 2; }) >= 2;
      });
      std::vector<screenshot> phases;
      for (size_t i = 0; i < seen.size(); ++i)
        if (runs[i] >= 2) phases.push_back(seen[i]);
      modes.push_back(phases);
    }
    return modes;
  }
};

// The largest channel difference between two pictures of one size.
int largest_channel_difference(const screenshot& a, const screenshot& b) {
  int largest = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : RGB_SHIFTS)
      largest = std::max(largest, std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift)));
  return largest;
}

TEST_F(BothPathsTest, SharpModesAreTheGlPathsPixelsAndSmoothOnesItsFilter) {
  // The GL path asked for: where GL cannot be had the program ends, not
  // compare the software path with itself.
  const software_way gl_way = {"opengl", {}, {}, {"-opengl"}, false};
  const software_way software_way_forced = {"software", {}, {}, {SOFTWARE_OPTION}, false};
  std::vector<std::vector<screenshot>> by_path[2];
  int path = 0;
  for (const software_way* way : {&gl_way, &software_way_forced}) {
    screen_width = WIDE_WIDTH;
    screen_height = WIDE_HEIGHT;
    server_arguments = way->server_arguments;
    if (path == 0) {
      start_server();
      if (!started()) return;
    }
    executable = ENV_PATH;
    program_arguments = {COUNTING_EXECUTABLE};
    for (const std::string& option : way->options) program_arguments.push_back(option);
    start_program();
    ASSERT_TRUE(shows(PROMPT, 3, 2, &difference)) << way->name << ": no prompt: " << difference;
    by_path[path++] = mode_pictures();
    end_program();
  }
  const char* names[MODES] = {"stretched", "stretched smoothly", "square pixels", "square pixels smoothly"};
  for (int mode = 0; mode < MODES; ++mode) {
    const std::vector<screenshot>& gl = by_path[0][mode];
    const std::vector<screenshot>& software = by_path[1][mode];
    ASSERT_EQ(gl.size(), 2u) << names[mode] << ": the GL path did not show both cursor phases";
    ASSERT_EQ(software.size(), 2u) << names[mode] << ": the software path did not show both cursor phases";
    const bool smooth = mode % 2 == 1;
    for (const screenshot& shot : software) {
      int best = INT_MAX;
      std::string first_difference;
      for (const screenshot& reference : gl) {
        best = std::min(best, smooth ? largest_channel_difference(shot, reference)
                                     : count_differences(shot, reference, &first_difference));
      }
      if (smooth)
        EXPECT_LE(best, SMOOTH_CHANNEL_SLACK) << names[mode] << ": a channel differs from GL's by " << best;
      else
        EXPECT_EQ(best, 0) << names[mode] << ": pixels differ from GL's, e.g. " << first_difference;
    }
  }
}

}  // namespace
