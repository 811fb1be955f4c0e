// The window's size end to end: a window squeezed to one pixel comes back,
// and a window manager that keeps its own size for the window is asked once
// per change, not on every redraw.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"
#include "tests/support/window_manager_thread.h"

namespace {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
constexpr int POLL_MS = 5;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

// The window sizes the server reports for `window` from now on, read on a
// connection of the test's own.
class configure_watch {
 public:
  configure_watch(x_session& session, Window window) : window_(window) {
    display_ = XOpenDisplay(session.display_name.c_str());
    if (display_ != nullptr) {
      XSelectInput(display_, window, StructureNotifyMask);
      XSync(display_, False);
    }
  }
  ~configure_watch() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  configure_watch(const configure_watch&) = delete;
  configure_watch& operator=(const configure_watch&) = delete;

  bool open() const { return display_ != nullptr; }

  // Waits up to wait_ms for a report of width x height; true when it came.
  bool wait_for_size(int width, int height, int wait_ms) {
    return wait_for([=](const XConfigureEvent& e) { return e.width == width && e.height == height; }, wait_ms);
  }
  bool wait_for_position(int x, int y, int wait_ms) {
    return wait_for([=](const XConfigureEvent& e) { return e.x == x && e.y == y; }, wait_ms);
  }

 private:
  template <typename Match>
  bool wait_for(Match match, int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != ConfigureNotify || event.xconfigure.window != window_) continue;
        if (match(event.xconfigure)) return true;
      }
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }

  Display* display_ = nullptr;
  Window window_;
};

class WindowSizeTest : public program_on_x<> {
 protected:
  void SetUp() override {
    program_on_x::SetUp();
    if (!started()) return;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, GEOMETRY_WAIT_MS, &difference)) << difference;
  }
  std::string difference;
};

// A window one pixel high or wide at (-1, -1), where a window opens without
// a window manager, is wholly off the screen: freeglut then calls the
// display callback no more. The size comes back all the same, and the
// picture with it.
TEST_F(WindowSizeTest, WindowSqueezedToOnePixelComesBack) {
  const std::pair<int, int> squeezed[] = {{640, 1}, {1, 400}, {300, 1}};
  for (const auto& size : squeezed) {
    const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
    SCOPED_TRACE(name);
    configure_watch watch(session, window);
    ASSERT_TRUE(watch.open());
    const window_geometry placed = geometry_of(session, window);
    XMoveWindow(session.display, window, -1, -1);
    XSync(session.display, False);
    ASSERT_TRUE(watch.wait_for_position(-1, -1, GEOMETRY_WAIT_MS)) << "the window was not moved to (-1, -1)";
    ASSERT_TRUE(xdotool(session, "windowsize " + std::to_string(window) + " " + std::to_string(size.first) + " " +
                                     std::to_string(size.second)));
    ASSERT_TRUE(watch.wait_for_size(size.first, size.second, GEOMETRY_WAIT_MS)) << "the window never became " << name;
    ASSERT_TRUE(watch.wait_for_size(FRAME_WIDTH, FRAME_HEIGHT, GEOMETRY_WAIT_MS)) << "the window stayed " << name;
    const window_geometry g = geometry_of(session, window);
    EXPECT_EQ(g.width, FRAME_WIDTH);
    EXPECT_EQ(g.height, FRAME_HEIGHT);
    // Back where the program put it, wholly on the screen, to read it there.
    XMoveWindow(session.display, window, placed.x, placed.y);
    XSync(session.display, False);
    ASSERT_TRUE(watch.wait_for_position(placed.x, placed.y, GEOMETRY_WAIT_MS)) << "the window was not moved back";
    EXPECT_TRUE(window_shows(session, window, PROMPT, 3, 2, GEOMETRY_WAIT_MS, &difference))
        << "no picture after " << name << ": " << difference;
  }
}

// A test window manager, on a connection and a thread of its own: it takes
// the root's substructure redirect, so that every size the program asks for
// comes to it as a request. It puts the program's window at (0, 0) in
// forced_width x forced_height, answers every request with a synthetic
// configure of that size (what a tiling window manager does), and counts the
// requests that ask for a size.
class refusing_window_manager {
 public:
  refusing_window_manager(x_session& session, Window window, int forced_width, int forced_height)
      : window_(window), width_(forced_width), height_(forced_height) {
    if (!manager_.open(session, false)) return;
    display_ = manager_.display;
    XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    XSync(display_, False);
    manager_.start([this](XEvent& event) {
      if (event.type == MapRequest) XMapWindow(display_, event.xmaprequest.window);
      if (event.type == ConfigureRequest) answer(event.xconfigurerequest);
    });
  }
  refusing_window_manager(const refusing_window_manager&) = delete;
  refusing_window_manager& operator=(const refusing_window_manager&) = delete;

  bool running() const { return display_ != nullptr; }
  int size_requests() const { return size_requests_.load(); }

 private:
  void answer(const XConfigureRequestEvent& request) {
    if (request.window != window_) return;
    if ((request.value_mask & (CWWidth | CWHeight)) != 0) size_requests_.fetch_add(1);
    XEvent reply{};
    reply.xconfigure.type = ConfigureNotify;
    reply.xconfigure.display = display_;
    reply.xconfigure.event = window_;
    reply.xconfigure.window = window_;
    reply.xconfigure.x = 0;
    reply.xconfigure.y = 0;
    reply.xconfigure.width = width_;
    reply.xconfigure.height = height_;
    reply.xconfigure.above = None;
    reply.xconfigure.override_redirect = False;
    XSendEvent(display_, window_, False, StructureNotifyMask, &reply);
  }

  Display* display_ = nullptr;
  Window window_;
  int width_;
  int height_;
  std::atomic<int> size_requests_{0};
  window_manager_thread manager_;  // last: its thread ends first
};

// The window's pixels at its top left, frame-sized, read without moving it.
std::vector<uint32_t> frame_area(x_session& session, Window window) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(session.display, window, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT);
  for (int y = 0; y < FRAME_HEIGHT; ++y)
    for (int x = 0; x < FRAME_WIDTH; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return pixels;
}

// The window's size hints as the window manager reads them.
TEST_F(WindowSizeTest, WindowedWindowSaysItHasOneSize) {
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(session.display, window, &hints, &supplied), 0) << "no size hints";
  ASSERT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, FRAME_WIDTH);
  EXPECT_EQ(hints.min_height, FRAME_HEIGHT);
  EXPECT_EQ(hints.max_width, FRAME_WIDTH);
  EXPECT_EQ(hints.max_height, FRAME_HEIGHT);
}

// The program redraws on every builder pass; each cursor blink shows that
// several passed. However many, the refused size is asked for once.
TEST_F(WindowSizeTest, SizeRefusedByTheWindowManagerIsAskedForOnce) {
  constexpr int BLINKS = 6;
  refusing_window_manager manager(session, window, 900, 600);
  ASSERT_TRUE(manager.running());
  const int64_t deadline = clock_ms() + GEOMETRY_WAIT_MS;
  while (manager.size_requests() == 0 && clock_ms() < deadline) sleep_ms(POLL_MS);
  ASSERT_EQ(manager.size_requests(), 1) << "the program never asked for its size back";

  std::vector<uint32_t> last = frame_area(session, window);
  ASSERT_FALSE(last.empty());
  int blinks = 0;
  const int64_t blink_deadline = clock_ms() + GEOMETRY_WAIT_MS;
  while (blinks < BLINKS && clock_ms() < blink_deadline) {
    sleep_ms(POLL_MS);
    std::vector<uint32_t> now = frame_area(session, window);
    if (!now.empty() && now != last) {
      ++blinks;
      last = std::move(now);
    }
  }
  ASSERT_EQ(blinks, BLINKS) << "the picture stopped changing";
  EXPECT_EQ(manager.size_requests(), 1) << "the refused size was asked for again and again";
  const window_geometry g = geometry_of(session, window);
  EXPECT_EQ(g.width, 900);
  EXPECT_EQ(g.height, 600);
}

}  // namespace
