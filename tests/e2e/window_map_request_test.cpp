// The window, on both presentation paths, and a window manager's answer to
// its map request. A manager may lose the request (openbox does when it comes in the
// first tens of milliseconds after it announces itself): the window then asks
// again until it is mapped. A manager that took the window and keeps it
// unmapped (iconic) is not asked again, nor is one that mapped it.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/presentation_paths.h"
#include "tests/support/program_on_x.h"
#include "tests/support/window_manager_thread.h"
#include "tests/support/x_session.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;
constexpr int POLL_MS = 5;
constexpr long NORMAL_STATE = 1;
constexpr long ICONIC_STATE = 3;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

// How the manager answers a window's map requests.
enum class answer {
  map,             // maps it at once
  lose_the_first,  // ignores the first request, maps at the next
  keep_iconic,     // takes it on (WM_STATE Iconic) and leaves it unmapped
};

// A window manager on a connection and a thread of its own that answers map
// requests as told, counts them and honours configure requests.
class answering_manager {
 public:
  answering_manager(const x_session& session, answer how) : how_(how) {
    if (!manager_.open(session, true)) return;
    display_ = manager_.display;
    manager_.start([this](XEvent& event) {
      if (event.type == MapRequest) on_map_request(event.xmaprequest.window);
      if (event.type == ConfigureRequest) grant_configure_request(display_, event.xconfigurerequest);
    });
  }
  answering_manager(const answering_manager&) = delete;
  answering_manager& operator=(const answering_manager&) = delete;

  bool running() const { return display_ != nullptr; }
  int map_requests() const { return map_requests_.load(); }

 private:
  void set_state(Window window, long state) {
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    const long value[2] = {state, 0};
    XChangeProperty(display_, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
  }
  void on_map_request(Window window) {
    const int request = ++map_requests_;
    switch (how_) {
      case answer::lose_the_first:
        if (request == 1) return;
        [[fallthrough]];
      case answer::map:
        set_state(window, NORMAL_STATE);
        XMapWindow(display_, window);
        break;
      case answer::keep_iconic:
        set_state(window, ICONIC_STATE);
        break;
    }
  }
  answer how_;
  Display* display_ = nullptr;
  std::atomic<int> map_requests_{0};
  window_manager_thread manager_;  // last: its thread ends first
};

struct map_case {
  const char* name;
  answer how;
  int map_requests;  // all the manager ever hears
  bool shown;        // the window ends mapped, showing the prompt
};

void PrintTo(const map_case& c, std::ostream* out) { *out << c.name; }

const map_case MAP_CASES[] = {
    {"mapped_at_once", answer::map, 1, true},
    {"first_request_lost", answer::lose_the_first, 2, true},
    {"kept_iconic", answer::keep_iconic, 1, false},
};

using map_on_path = std::tuple<map_case, presentation_path_case>;

class WindowMapRequestTest : public program_on_x<::testing::TestWithParam<map_on_path>> {
 protected:
  void SetUp() override {
    screen_width = SCREEN_WIDTH;
    screen_height = SCREEN_HEIGHT;
    start_server();
    if (!started()) return;
    manager = std::make_unique<answering_manager>(session, std::get<0>(GetParam()).how);
    ASSERT_TRUE(manager->running());
    program_arguments = std::get<1>(GetParam()).arguments;
    start_program();
  }
  void TearDown() override {
    end_program();
    manager.reset();
    program_on_x::TearDown();
  }

  std::unique_ptr<answering_manager> manager;
};

TEST_P(WindowMapRequestTest, TheWindowIsAskedForUntilTheManagerTakesIt) {
  const map_case& c = std::get<0>(GetParam());
  std::string difference;
  if (c.shown) {
    EXPECT_TRUE(window_shows(session, window, PROMPT, 3, 2, PICTURE_WAIT_MS, &difference))
        << "the window never showed the prompt: " << difference;
  } else {
    ASSERT_TRUE(wait_until([&] { return manager->map_requests() >= 1; }, WINDOW_WAIT_MS)) << "no map request came";
  }
  // Then nothing more is asked of the manager.
  const int64_t quiet_until = clock_ms() + QUIET_MS;
  while (clock_ms() < quiet_until && manager->map_requests() <= c.map_requests) sleep_ms(POLL_MS);
  EXPECT_EQ(manager->map_requests(), c.map_requests);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(session.display, window, &attributes), 0);
  EXPECT_EQ(attributes.map_state == IsViewable, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Answers, WindowMapRequestTest,
                         ::testing::Combine(::testing::ValuesIn(MAP_CASES), ::testing::ValuesIn(PRESENTATION_PATHS)),
                         [](const ::testing::TestParamInfo<map_on_path>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
