// The one rule for entering and leaving fullscreen, against a private Xvfb:
// which of the window's own calls it makes and which _NET_WM_STATE messages
// reach a window manager, with no manager, a manager that does not offer
// fullscreen, one that does, one that leaves half-way and one that comes.
#include "runtime/platform/x_desktop.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/program_on_x.h"
#include "tests/support/x_session.h"

namespace {

constexpr int32_t WINDOWED_WIDTH = 640;
constexpr int32_t WINDOWED_HEIGHT = 400;
// The place the window reports at the n-th look: each look another place,
// so a second look (after covering the screen) is seen in the move back.
constexpr int32_t FIRST_PLACE_X = 30;
constexpr int32_t FIRST_PLACE_Y = 20;
constexpr int32_t PLACE_STEP = 100;
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;

// What the window's own calls were asked, in order.
std::vector<std::string> calls_made;
int places_read = 0;

void record_place(int32_t* x, int32_t* y) {
  *x = FIRST_PLACE_X + PLACE_STEP * places_read;
  *y = FIRST_PLACE_Y + PLACE_STEP * places_read;
  ++places_read;
  calls_made.push_back("place");
}
void record_cover() { calls_made.push_back("cover"); }
void record_resize(int32_t width, int32_t height) {
  calls_made.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
}
void record_move(int32_t x, int32_t y) { calls_made.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
constexpr x_window_placing RECORDING = {record_place, record_cover, record_resize, record_move};

// A window manager as far as the rule sees one: a client that redirects the
// root's requests and lists what it supports. It keeps the _NET_WM_STATE
// messages sent to the root.
struct stand_in_manager {
  Display* display = nullptr;

  bool start(const std::string& display_name, bool offers_fullscreen) {
    display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    Atom supported[] = {XInternAtom(display, "_NET_WM_STATE", False),
                        XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
    const int count = offers_fullscreen ? 2 : 1;
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), count);
    XSync(display, False);
    return true;
  }
  void stop() {
    if (display == nullptr) return;
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False));
    XCloseDisplay(display);
    display = nullptr;
  }
  // The fullscreen messages for window that reached the root so far (the
  // sender's requests already done): STATE_ADD or STATE_REMOVE each.
  void collect(Window window, std::vector<long>* actions) {
    if (display == nullptr) return;
    XSync(display, False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XEvent event{};
    while (XCheckTypedEvent(display, ClientMessage, &event)) {
      const XClientMessageEvent& message = event.xclient;
      if (message.message_type == state && message.window == window && message.format == 32 &&
          static_cast<Atom>(message.data.l[1]) == fullscreen)
        actions->push_back(message.data.l[0]);
    }
  }
};

enum class step { enter, resize, manager_comes, manager_goes };
enum class manager_kind { none, without_fullscreen, offering };

struct fullscreen_case {
  const char* name;
  manager_kind manager;  // at the start
  bool null_display;     // the rule is given no connection
  std::vector<step> steps;
  std::vector<std::string> calls;
  std::vector<long> messages;
};

void PrintTo(const fullscreen_case& c, std::ostream* out) { *out << c.name; }

const std::string RESIZE_BACK = "resize 640x400";
const std::string MOVE_TO_FIRST_PLACE = "move 30,20";

const fullscreen_case CASES[] = {
    {"no_manager", manager_kind::none, false, {step::enter, step::resize},
     {"place", "cover", RESIZE_BACK, MOVE_TO_FIRST_PLACE}, {}},
    {"no_manager_second_enter_keeps_the_first_place", manager_kind::none, false,
     {step::enter, step::enter, step::resize}, {"place", "cover", "cover", RESIZE_BACK, MOVE_TO_FIRST_PLACE}, {}},
    {"no_connection", manager_kind::none, true, {step::enter, step::resize},
     {"place", "cover", RESIZE_BACK, MOVE_TO_FIRST_PLACE}, {}},
    {"manager_without_fullscreen", manager_kind::without_fullscreen, false, {step::enter, step::resize},
     {"place", "cover", RESIZE_BACK, MOVE_TO_FIRST_PLACE}, {}},
    {"manager_offering_it", manager_kind::offering, false, {step::enter, step::resize, step::enter, step::resize},
     {}, {STATE_ADD, STATE_REMOVE, STATE_ADD, STATE_REMOVE}},
    {"manager_gone_before_leaving", manager_kind::offering, false,
     {step::enter, step::manager_goes, step::resize}, {RESIZE_BACK}, {STATE_ADD}},
    {"manager_comes_after_the_programs_fullscreen", manager_kind::none, false,
     {step::enter, step::manager_comes, step::resize, step::enter},
     {"place", "cover", RESIZE_BACK, MOVE_TO_FIRST_PLACE}, {STATE_ADD}},
    {"resize_without_fullscreen", manager_kind::offering, false, {step::resize, step::resize},
     {RESIZE_BACK, RESIZE_BACK}, {}},
};

class XFullscreenTest : public x_server_test<::testing::TestWithParam<fullscreen_case>> {
 protected:
  void SetUp() override {
    needs_xdotool = false;
    start_server();
    if (!started()) return;
    calls_made.clear();
    places_read = 0;
  }
  void TearDown() override {
    manager.stop();
    x_server_test::TearDown();
  }

  // True once the server sees a manager (or none) as the rule asks it.
  bool manager_seen(bool running) {
    return wait_until([&] { return x_window_manager_running(session.display) == running; }, SERVER_STOP_MS);
  }

  stand_in_manager manager;
};

TEST_P(XFullscreenTest, CallsTheWindowOrAsksTheManagerAsWhoeverMadeItFullscreen) {
  const fullscreen_case& c = GetParam();
  if (c.manager != manager_kind::none) {
    ASSERT_TRUE(manager.start(session.display_name, c.manager == manager_kind::offering));
    ASSERT_TRUE(manager_seen(true));
  }
  const Window window = XCreateSimpleWindow(session.display, DefaultRootWindow(session.display), 0, 0,
                                            WINDOWED_WIDTH, WINDOWED_HEIGHT, 0, 0, 0);
  Display* given = c.null_display ? nullptr : session.display;
  x_fullscreen_state state = {x_fullscreen_source::none, 0, 0};
  std::vector<long> messages;
  for (const step s : c.steps) {
    switch (s) {
      case step::enter:
        x_enter_fullscreen(&state, given, window, RECORDING);
        break;
      case step::resize:
        x_resize_leaving_fullscreen(&state, given, window, WINDOWED_WIDTH, WINDOWED_HEIGHT, RECORDING);
        break;
      case step::manager_comes:
        ASSERT_TRUE(manager.start(session.display_name, true));
        ASSERT_TRUE(manager_seen(true));
        break;
      case step::manager_goes:
        XSync(session.display, False);
        manager.collect(window, &messages);
        manager.stop();
        ASSERT_TRUE(manager_seen(false));
        break;
    }
    XSync(session.display, False);
  }
  manager.collect(window, &messages);
  EXPECT_EQ(calls_made, c.calls);
  EXPECT_EQ(messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Managers, XFullscreenTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<fullscreen_case>& info) { return info.param.name; });

}  // namespace
