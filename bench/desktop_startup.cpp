// Start-up on each desktop: for every desktop named (all by default) the
// real program is started on a fresh private desktop, a few times, and
// these are measured from its exec:
//   first picture  the first time the window, read where it is, shows anything but black;
//   first prompt   the first time it shows the exact prompt (under a kiosk: 1:1 in its corner);
//   listed         how often the window entered the manager's _NET_CLIENT_LIST
//                  (1: listed once; 2: it went and came back).
// Usage: desktop_startup [runs] [desktop ...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/desktop_session.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;
constexpr int WAIT_MS = 20000;
constexpr int DEFAULT_RUNS = 5;
constexpr desktop_kind ALL[] = {desktop_kind::bare,    desktop_kind::openbox,    desktop_kind::jwm,
                                desktop_kind::i3,      desktop_kind::picom,      desktop_kind::weston,
                                desktop_kind::xephyr,  desktop_kind::mutter,     desktop_kind::mutter_x11,
                                desktop_kind::kwin,    desktop_kind::kwin_x11,   desktop_kind::sway,
                                desktop_kind::xfwm4,   desktop_kind::icewm,      desktop_kind::fluxbox,
                                desktop_kind::cage};

// The client list holds the window (or the frame it is in).
bool listed(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                         4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Window* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = windows[i] == window;
    XFree(data);
  }
  return found;
}

struct one_start {
  int64_t first_picture_ms = -1;
  int64_t first_prompt_ms = -1;
  int listings = 0;
  bool first_picture_was_the_prompt = false;
  std::string failure;
};

one_start measure(desktop_kind kind) {
  one_start result;
  desktop_session desktop;
  if (!start_desktop(desktop, kind, SCREEN_WIDTH, SCREEN_HEIGHT)) {
    result.failure = desktop.failure;
    return result;
  }
  Display* display = desktop.x.display;
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const screenshot frame_on = expected_screen({"how many to loop", "? "}, {3, 2, true});
  const screenshot frame_off = expected_screen({"how many to loop", "? "}, {3, 2, false});
  // A kiosk's window is the whole output, with the frame 1:1 in its corner
  // once the program knows the size (before, it is the frame's own size).
  const bool kiosk = kind == desktop_kind::cage;
  const screenshot on = kiosk ? in_corner_of(frame_on, width, height) : frame_on;
  const screenshot off = kiosk ? in_corner_of(frame_off, width, height) : frame_off;
  const int64_t start = clock_ms();
  const pid_t program = start_executable_on(desktop.x, COUNTING_EXECUTABLE, {});
  Window window = 0;
  bool was_listed = false;
  while (clock_ms() - start < WAIT_MS && result.first_prompt_ms < 0) {
    if (window == 0) window = window_named_in_tree(display, DefaultRootWindow(display), "Untitled");
    if (window == 0) continue;
    const bool now_listed = listed(display, window);
    if (now_listed && !was_listed) ++result.listings;
    was_listed = now_listed;
    const screenshot shot = grab_window(desktop.x, window);
    if (shot.width == 0) continue;
    const bool prompt = count_differences(shot, on, nullptr) == 0 || count_differences(shot, off, nullptr) == 0;
    const bool prompt_at_frame_size =
        count_differences(shot, frame_on, nullptr) == 0 || count_differences(shot, frame_off, nullptr) == 0;
    const bool black = std::all_of(shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return p == 0; });
    if (result.first_picture_ms < 0 && !black) {
      result.first_picture_ms = clock_ms() - start;
      result.first_picture_was_the_prompt = prompt || prompt_at_frame_size;
    }
    if (prompt) result.first_prompt_ms = clock_ms() - start;
  }
  // A little longer for the client list: a window withdrawn and mapped
  // again after its first picture would be listed twice.
  const int64_t settle = clock_ms() + 1500;
  while (window != 0 && clock_ms() < settle) {
    const bool now_listed = listed(display, window);
    if (now_listed && !was_listed) ++result.listings;
    was_listed = now_listed;
    sleep_ms(2);
  }
  if (result.first_prompt_ms < 0) result.failure = "no exact prompt within " + std::to_string(WAIT_MS) + " ms";
  kill_process_group(program);
  return result;
}

std::string spread(std::vector<int64_t> values) {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  return std::to_string(values.front()) + "-" + std::to_string(values.back()) + " (median " +
         std::to_string(values[values.size() / 2]) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;
  std::vector<desktop_kind> kinds;
  for (int i = 2; i < argc; ++i)
    for (const desktop_kind kind : ALL)
      if (std::string(desktop_name(kind)) == argv[i]) kinds.push_back(kind);
  if (kinds.empty()) kinds.assign(std::begin(ALL), std::end(ALL));
  std::printf("%-11s %-24s %-24s %-8s %s\n", "desktop", "first picture ms", "first exact prompt ms", "listed",
              "first picture is the prompt");
  for (const desktop_kind kind : kinds) {
    std::vector<int64_t> pictures, prompts;
    std::vector<int> listings;
    int prompt_first = 0;
    std::string failure;
    for (int run = 0; run < runs; ++run) {
      const one_start r = measure(kind);
      if (!r.failure.empty()) failure = r.failure;
      if (r.first_prompt_ms < 0) continue;
      pictures.push_back(r.first_picture_ms);
      prompts.push_back(r.first_prompt_ms);
      listings.push_back(r.listings);
      prompt_first += r.first_picture_was_the_prompt ? 1 : 0;
    }
    std::string listed = "-";
    if (!listings.empty()) {
      const auto [low, high] = std::minmax_element(listings.begin(), listings.end());
      listed = *low == *high ? std::to_string(*low) : std::to_string(*low) + "-" + std::to_string(*high);
    }
    std::printf("%-11s %-24s %-24s %-8s %d of %zu%s%s\n", desktop_name(kind), spread(pictures).c_str(),
                spread(prompts).c_str(), listed.c_str(), prompt_first, prompts.size(), failure.empty() ? "" : "  ",
                failure.c_str());
    std::fflush(stdout);
  }
  return 0;
}
