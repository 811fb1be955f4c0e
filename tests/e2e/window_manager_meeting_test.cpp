// The window as a window manager meets it: everything the manager reads when
// it takes the window on is there at the first map request, the window is
// mapped once (a taskbar lists it once), and fullscreen is asked of a
// manager that offers it, also of one started after the program, and left
// without the program moving or sizing the window against the manager; on
// both ways of presenting the window.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/expected_screen.h"
#include "tests/support/presentation_paths.h"
#include "tests/support/program_on_x.h"
#include "tests/support/window_manager_thread.h"
#include "tests/support/x_session.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
constexpr int FULLSCREEN_PRESSES = 5;  // four modes, then the window again
constexpr long NORMAL_STATE = 1;
constexpr int PLACE_X = 100;
constexpr int PLACE_Y = 50;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

// What the window carried when its map request came.
struct seen_at_map {
  bool hints_one_size = false;  // PMinSize | PMaxSize, both FRAME_WIDTH x FRAME_HEIGHT
  bool takes_focus = false;     // WM_HINTS: InputHint, input True
  std::string instance, class_name;
  std::string net_wm_name, net_wm_icon_name;  // read as UTF8_STRING
  long pid = 0;
  std::string client_machine;
  int x = INT_MIN, y = INT_MIN;  // where the window was made (its place at the map request)
  bool place_hinted = false;     // USPosition or PPosition: the manager would have to keep that place
};

// A small EWMH window manager on a connection and a thread of its own. It
// maps what asks to be mapped and lists it in _NET_CLIENT_LIST, honours
// configure requests (counting them), and makes a window fullscreen and
// back at a _NET_WM_STATE message, as a stacking manager does. Every change
// of the client list is kept, to see a window come and go.
class recording_manager {
 public:
  explicit recording_manager(const x_session& session) {
    if (!manager_.open(session, true)) return;
    display_ = manager_.display;
    root_ = manager_.root;
    Atom supported[] = {atom("_NET_WM_STATE"), atom("_NET_WM_STATE_FULLSCREEN"), atom("_NET_CLIENT_LIST"),
                        atom("_NET_SUPPORTING_WM_CHECK")};
    XChangeProperty(display_, root_, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 4);
    publish_client_list();
    XSync(display_, False);
    manager_.start([this](XEvent& event) {
      if (event.type == MapRequest) map(event.xmaprequest.window);
      if (event.type == UnmapNotify && event.xunmap.event == root_) unmapped(event.xunmap.window);
      if (event.type == ConfigureRequest) configure(event.xconfigurerequest);
      if (event.type == ClientMessage) state_message(event.xclient);
    });
  }
  recording_manager(const recording_manager&) = delete;
  recording_manager& operator=(const recording_manager&) = delete;

  bool running() const { return display_ != nullptr; }
  int map_requests() const { return map_requests_.load(); }
  int unmaps() const { return unmaps_.load(); }
  int configure_requests() const { return configure_requests_.load(); }
  int fullscreen_adds() const { return fullscreen_adds_.load(); }
  int fullscreen_removes() const { return fullscreen_removes_.load(); }
  seen_at_map first_map() {
    std::lock_guard<std::mutex> hold(lock_);
    return first_map_;
  }
  // Each value _NET_CLIENT_LIST had, in order, as counts of listed windows.
  std::vector<size_t> client_list_history() {
    std::lock_guard<std::mutex> hold(lock_);
    return history_;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  std::string text_property(Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, atom(name), 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      if (actual == type && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return text;
  }
  void publish_client_list() {
    XChangeProperty(display_, root_, atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(clients_.data()), static_cast<int>(clients_.size()));
    std::lock_guard<std::mutex> hold(lock_);
    history_.push_back(clients_.size());
  }

  void record_first_map(Window window) {
    seen_at_map seen;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, window, &hints, &supplied) != 0) {
      seen.place_hinted = (hints.flags & (USPosition | PPosition)) != 0;
      seen.hints_one_size = (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) &&
                            hints.min_width == FRAME_WIDTH && hints.max_width == FRAME_WIDTH &&
                            hints.min_height == FRAME_HEIGHT && hints.max_height == FRAME_HEIGHT;
    }
    Window root = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, window, &root, &seen.x, &seen.y, &width, &height, &border, &depth);
    if (XWMHints* wm_hints = XGetWMHints(display_, window)) {
      seen.takes_focus = (wm_hints->flags & InputHint) != 0 && wm_hints->input == True;
      XFree(wm_hints);
    }
    XClassHint class_hint{};
    if (XGetClassHint(display_, window, &class_hint) != 0) {
      if (class_hint.res_name != nullptr) seen.instance = class_hint.res_name;
      if (class_hint.res_class != nullptr) seen.class_name = class_hint.res_class;
      if (class_hint.res_name != nullptr) XFree(class_hint.res_name);
      if (class_hint.res_class != nullptr) XFree(class_hint.res_class);
    }
    const Atom utf8 = atom("UTF8_STRING");
    seen.net_wm_name = text_property(window, "_NET_WM_NAME", utf8);
    seen.net_wm_icon_name = text_property(window, "_NET_WM_ICON_NAME", utf8);
    seen.client_machine = text_property(window, "WM_CLIENT_MACHINE", XA_STRING);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      if (count == 1) seen.pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    std::lock_guard<std::mutex> hold(lock_);
    first_map_ = seen;
  }

  void map(Window window) {
    if (map_requests_.fetch_add(1) == 0) record_first_map(window);
    XMoveWindow(display_, window, PLACE_X, PLACE_Y);  // where this manager puts new windows
    XMapWindow(display_, window);
    long state[] = {NORMAL_STATE, static_cast<long>(None)};
    XChangeProperty(display_, window, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
    for (const Window listed : clients_)
      if (listed == window) return;
    clients_.push_back(window);
    publish_client_list();
  }

  void unmapped(Window window) {
    unmaps_.fetch_add(1);
    for (auto at = clients_.begin(); at != clients_.end(); ++at)
      if (*at == window) {
        clients_.erase(at);
        publish_client_list();
        return;
      }
  }

  void configure(const XConfigureRequestEvent& request) {
    configure_requests_.fetch_add(1);
    grant_configure_request(display_, request);
  }

  void state_message(const XClientMessageEvent& message) {
    if (message.message_type != atom("_NET_WM_STATE") ||
        static_cast<Atom>(message.data.l[1]) != atom("_NET_WM_STATE_FULLSCREEN"))
      return;
    const Window window = message.window;
    if (message.data.l[0] == 1 && !fullscreen_) {
      fullscreen_adds_.fetch_add(1);
      Window root = 0;
      unsigned border = 0, depth = 0;
      XGetGeometry(display_, window, &root, &saved_x_, &saved_y_, &saved_width_, &saved_height_, &border, &depth);
      fullscreen_ = true;
      Atom state = atom("_NET_WM_STATE_FULLSCREEN");
      XChangeProperty(display_, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
      XMoveResizeWindow(display_, window, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    } else if (message.data.l[0] == 0 && fullscreen_) {
      fullscreen_removes_.fetch_add(1);
      fullscreen_ = false;
      XChangeProperty(display_, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, nullptr, 0);
      XMoveResizeWindow(display_, window, saved_x_, saved_y_, saved_width_, saved_height_);
    }
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  std::vector<Window> clients_;  // manager thread only
  bool fullscreen_ = false;
  int saved_x_ = 0, saved_y_ = 0;
  unsigned saved_width_ = 0, saved_height_ = 0;
  std::atomic<int> map_requests_{0};
  std::atomic<int> unmaps_{0};
  std::atomic<int> configure_requests_{0};
  std::atomic<int> fullscreen_adds_{0};
  std::atomic<int> fullscreen_removes_{0};
  std::mutex lock_;
  seen_at_map first_map_;
  std::vector<size_t> history_;
  window_manager_thread manager_;  // last: its thread ends first
};

std::string describe(const window_geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at (" + std::to_string(g.x) + ", " +
         std::to_string(g.y) + ")";
}

class ManagerMeetingTest : public x_server_test<::testing::TestWithParam<presentation_path_case>> {
 protected:
  void SetUp() override {
    screen_width = SCREEN_WIDTH;
    screen_height = SCREEN_HEIGHT;
    x_server_test::SetUp();
  }
  void TearDown() override {
    kill_process_group(program);
    x_server_test::TearDown();
  }

  void start_program_and_wait_for_the_prompt() {
    program = start_executable_on(session, COUNTING_EXECUTABLE, GetParam().arguments);
    ASSERT_GT(program, 0);
    window = find_window(session, "Untitled", WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, WINDOW_WAIT_MS, &difference)) << difference;
  }

  bool geometry_becomes(const window_geometry& wanted) {
    const auto same = [&] {
      const window_geometry g = geometry_of(session, window);
      return g.x == wanted.x && g.y == wanted.y && g.width == wanted.width && g.height == wanted.height;
    };
    return wait_until(same, WINDOW_WAIT_MS);
  }

  void alt_enter() {
    ASSERT_TRUE(xdotool(session, "windowfocus --sync " + std::to_string(window) + " key alt+Return"));
  }

  // Five presses: fullscreen asked of the manager at the first, left at the
  // fifth; the window is back in its place and size without the program
  // asking for either.
  void toggle_fullscreen_round(recording_manager& manager, const window_geometry& windowed, int round) {
    alt_enter();
    ASSERT_TRUE(wait_until([&] { return manager.fullscreen_adds() == round; }, WINDOW_WAIT_MS))
        << "round " << round << ": the manager was not asked for fullscreen";
    ASSERT_TRUE(geometry_becomes({0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}))
        << "round " << round << ": not fullscreen but " << describe(geometry_of(session, window));
    for (int press = 2; press <= FULLSCREEN_PRESSES; ++press) alt_enter();
    ASSERT_TRUE(wait_until([&] { return manager.fullscreen_removes() == round; }, WINDOW_WAIT_MS))
        << "round " << round << ": fullscreen was not left through the manager";
    EXPECT_TRUE(geometry_becomes(windowed)) << "round " << round << ": the window is "
                                            << describe(geometry_of(session, window)) << ", not " << describe(windowed);
    EXPECT_TRUE(window_shows(session, window, PROMPT, 3, 2, WINDOW_WAIT_MS, &difference))
        << "round " << round << ": " << difference;
  }

  pid_t program = -1;
  Window window = 0;
  std::string difference;
};

TEST_P(ManagerMeetingTest, FindsTheWindowsSizeNamesAndProgramAtItsFirstMapAndListsItOnce) {
  recording_manager manager(session);
  ASSERT_TRUE(manager.running());
  start_program_and_wait_for_the_prompt();
  if (HasFatalFailure()) return;
  const seen_at_map seen = manager.first_map();
  EXPECT_TRUE(seen.hints_one_size) << "the map request came before the window said it has one size";
  EXPECT_TRUE(seen.takes_focus) << "the window does not say it takes the focus it is given";
  EXPECT_EQ(seen.instance, "counting");
  EXPECT_EQ(seen.class_name, "Counting");
  EXPECT_EQ(seen.net_wm_name, "Untitled");
  EXPECT_EQ(seen.net_wm_icon_name, "Untitled");
  EXPECT_EQ(seen.pid, static_cast<long>(program));
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(seen.client_machine, std::string(host));
  // Listed once: no withdraw and map again, which a taskbar shows as the
  // window going and coming back.
  EXPECT_EQ(manager.map_requests(), 1);
  EXPECT_EQ(manager.unmaps(), 0);
  EXPECT_EQ(manager.client_list_history(), (std::vector<size_t>{0, 1}));
}

// Made in the screen's middle, with no place hints: a manager with a
// placement of its own is free to use it, one that keeps the place a window
// is made at shows it whole.
TEST_P(ManagerMeetingTest, WindowIsMadeInTheScreensMiddleWithoutPlaceHints) {
  recording_manager manager(session);
  ASSERT_TRUE(manager.running());
  start_program_and_wait_for_the_prompt();
  if (HasFatalFailure()) return;
  const seen_at_map seen = manager.first_map();
  EXPECT_EQ(seen.x, (SCREEN_WIDTH - FRAME_WIDTH) / 2);
  EXPECT_EQ(seen.y, (SCREEN_HEIGHT - FRAME_HEIGHT) / 2);
  EXPECT_FALSE(seen.place_hinted) << "the window asks the manager to keep its place";
}

TEST_P(ManagerMeetingTest, FullscreenIsAskedOfTheManagerAndLeftWithoutMovingOrSizingTheWindow) {
  recording_manager manager(session);
  ASSERT_TRUE(manager.running());
  start_program_and_wait_for_the_prompt();
  if (HasFatalFailure()) return;
  const window_geometry windowed = geometry_of(session, window);
  ASSERT_EQ(windowed.width, FRAME_WIDTH);
  ASSERT_EQ(windowed.height, FRAME_HEIGHT);
  const int configures_before = manager.configure_requests();
  for (int round = 1; round <= 2; ++round) {
    toggle_fullscreen_round(manager, windowed, round);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(manager.configure_requests(), configures_before)
      << "the program moved or sized the window itself while the manager made it fullscreen and back";
}

// No manager at start: the window is placed at the corner by the program.
// A manager that comes later is asked for fullscreen like any other.
TEST_P(ManagerMeetingTest, ManagerStartedAfterTheProgramIsAskedForFullscreen) {
  start_program_and_wait_for_the_prompt();
  if (HasFatalFailure()) return;
  const window_geometry windowed = geometry_of(session, window);
  ASSERT_EQ(describe(windowed), describe({0, 0, FRAME_WIDTH, FRAME_HEIGHT}));
  recording_manager manager(session);
  ASSERT_TRUE(manager.running());
  toggle_fullscreen_round(manager, windowed, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(manager.configure_requests(), 0) << "the program placed the window itself under the manager";
}

// A manager that ended after placing the window: fullscreen is the
// program's own then, over the whole screen, and leaving it puts the window
// back where the manager had put it.
TEST_P(ManagerMeetingTest, ManagerGoneBeforeFullscreenLeavesItToTheProgram) {
  {
    recording_manager manager(session);
    ASSERT_TRUE(manager.running());
    start_program_and_wait_for_the_prompt();
    if (HasFatalFailure()) return;
  }
  const window_geometry windowed = geometry_of(session, window);
  ASSERT_EQ(describe(windowed), describe({PLACE_X, PLACE_Y, FRAME_WIDTH, FRAME_HEIGHT}));
  for (int round = 1; round <= 2; ++round) {
    alt_enter();
    EXPECT_TRUE(geometry_becomes({0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}))
        << "round " << round << ": not over the screen but " << describe(geometry_of(session, window));
    for (int press = 2; press <= FULLSCREEN_PRESSES; ++press) alt_enter();
    EXPECT_TRUE(geometry_becomes(windowed)) << "round " << round << ": the window is "
                                            << describe(geometry_of(session, window)) << ", not " << describe(windowed);
    EXPECT_TRUE(window_shows(session, window, PROMPT, 3, 2, WINDOW_WAIT_MS, &difference))
        << "round " << round << ": " << difference;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ManagerMeetingTest, ::testing::ValuesIn(PRESENTATION_PATHS), presentation_path_name);

}  // namespace
