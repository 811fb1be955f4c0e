// The software presentation side by side with the GL path, on one private
// 1920 x 1080 Xvfb, one program at a time, the paths taking turns each round:
//   counting: Enter after 16777216 -> the next prompt (goal: software within
//             1.1 x GL);
//   idle:     the whole process's processor time at the prompt (goal:
//             software no more than GL);
//   fullscreen while counting: the window thread's share of one core in the
//             stretched sharp and smooth modes, and that share over the
//             frames the builder makes (about 31 a second) as a cost per
//             frame.
// Usage: software_path_figures [rounds] [idle seconds]
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"

namespace {

constexpr int WAIT_MS = 30000;
constexpr int CELL_HEIGHT = 16;
constexpr int SCREEN_WIDTH = 1920;
constexpr int SCREEN_HEIGHT = 1080;
constexpr int SETTLE_MS = 1500;
constexpr int FULLSCREEN_MEASURE_MS = 3000;
constexpr double BUILDER_FRAMES_PER_SECOND = 31.25;  // a frame every second 16 ms pass
constexpr char SOFTWARE_OPTION[] = "-software";

void press(x_session& s, KeySym keysym, bool with_alt = false) {
  const KeyCode alt = XKeysymToKeycode(s.display, XK_Alt_L);
  const KeyCode code = XKeysymToKeycode(s.display, keysym);
  if (with_alt) XTestFakeKeyEvent(s.display, alt, True, CurrentTime);
  XTestFakeKeyEvent(s.display, code, True, CurrentTime);
  XTestFakeKeyEvent(s.display, code, False, CurrentTime);
  if (with_alt) XTestFakeKeyEvent(s.display, alt, False, CurrentTime);
  XFlush(s.display);
}

void type_text(x_session& s, const std::string& text) {
  for (const char c : text) press(s, static_cast<KeySym>(c));
}

// utime + stime of a thread (tid) or of the whole process (tid 0), in ticks.
long cpu_ticks(pid_t pid, pid_t tid) {
  const std::string path = tid == 0 ? "/proc/" + std::to_string(pid) + "/stat"
                                    : "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat";
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return -1;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

// Share of one core over ms milliseconds.
double cpu_share(pid_t pid, pid_t tid, int ms) {
  const long before = cpu_ticks(pid, tid);
  const int64_t start = clock_ms();
  sleep_ms(static_cast<uint32_t>(ms));
  const long after = cpu_ticks(pid, tid);
  const double seconds = static_cast<double>(clock_ms() - start) / 1000.0;
  return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

bool rows_match(const screenshot& shot, const screenshot& expected, int first, int last) {
  if (shot.width != expected.width || shot.height != expected.height) return false;
  const size_t begin = static_cast<size_t>(first - 1) * CELL_HEIGHT * shot.width;
  const size_t end = static_cast<size_t>(last) * CELL_HEIGHT * shot.width;
  return std::equal(shot.pixels.begin() + begin, shot.pixels.begin() + end, expected.pixels.begin() + begin);
}

// Milliseconds from start until the window shows rows [first, last] of
// either cursor phase; -1 at the deadline.
int64_t wait_rows(x_session& s, Window w, const std::vector<std::string>& rows, int column, int row, int first,
                  int last, int64_t start) {
  const screenshot on = expected_screen(rows, {column, row, true});
  const screenshot off = expected_screen(rows, {column, row, false});
  while (clock_ms() - start < WAIT_MS) {
    const screenshot shot = grab_window(s, w);
    if (rows_match(shot, on, first, last) || rows_match(shot, off, first, last)) return clock_ms() - start;
    sleep_ms(20);
  }
  return -1;
}

struct figures {
  int64_t count_ms = -1;
  double idle_share = -1;
  double sharp_share = -1;
  double smooth_share = -1;
  bool fullscreen = false;  // the window covered the screen while measured
};

figures measure(x_session& s, bool software, int idle_seconds) {
  figures f;
  std::vector<std::string> arguments;
  if (software) arguments.push_back(SOFTWARE_OPTION);
  const pid_t program = start_executable_on(s, COUNTING_EXECUTABLE, arguments);
  const Window w = find_window(s, "Untitled", WAIT_MS);
  const std::vector<std::string> prompt = {"how many to loop", "? "};
  if (w == 0 || wait_rows(s, w, prompt, 3, 2, 1, 2, clock_ms()) < 0) {
    kill_process_group(program);
    return f;
  }
  XSetInputFocus(s.display, w, RevertToParent, CurrentTime);
  sleep_ms(SETTLE_MS);
  f.idle_share = cpu_share(program, 0, idle_seconds * 1000);

  std::vector<std::string> done(21, "");
  done.push_back(" 1.677722E+07 ");
  done.push_back("how many to loop");
  done.push_back("? ");
  type_text(s, "16777216");
  sleep_ms(300);
  const int64_t enter_at = clock_ms();
  press(s, XK_Return);
  f.count_ms = wait_rows(s, w, done, 3, 24, 22, 24, enter_at);

  // Fullscreen stretched, then stretched smoothly, while an endless count runs.
  type_text(s, "16777218");
  press(s, XK_Return);
  press(s, XK_Return, true);
  sleep_ms(SETTLE_MS);
  f.fullscreen = geometry_of(s, w).width == SCREEN_WIDTH && geometry_of(s, w).height == SCREEN_HEIGHT;
  f.sharp_share = cpu_share(program, program, FULLSCREEN_MEASURE_MS);
  press(s, XK_Return, true);
  sleep_ms(SETTLE_MS);
  f.fullscreen = f.fullscreen && geometry_of(s, w).width == SCREEN_WIDTH && geometry_of(s, w).height == SCREEN_HEIGHT;
  f.smooth_share = cpu_share(program, program, FULLSCREEN_MEASURE_MS);
  kill_process_group(program);
  return f;
}

double per_frame_ms(double share) { return share * 1000.0 / BUILDER_FRAMES_PER_SECOND; }
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  x_session s;
  if (!start_x_session(s, SCREEN_WIDTH, SCREEN_HEIGHT)) {
    std::fprintf(stderr, "software_path_figures: Xvfb is not available\n");
    return 1;
  }
  std::vector<figures> by_path[2];
  for (int round = 1; round <= rounds; ++round) {
    for (int path = 0; path < 2; ++path) {
      const figures f = measure(s, path == 1, idle_seconds);
      by_path[path].push_back(f);
      std::printf("round %d %-8s counting %6lld ms, idle %5.2f %% of a core, fullscreen window thread: sharp %5.1f %% "
                  "(%.2f ms a frame), smooth %5.1f %% (%.2f ms a frame)%s\n",
                  round, path == 0 ? "GL" : "software", static_cast<long long>(f.count_ms), 100 * f.idle_share,
                  100 * f.sharp_share, per_frame_ms(f.sharp_share), 100 * f.smooth_share,
                  per_frame_ms(f.smooth_share), f.fullscreen ? "" : " (NOT fullscreen)");
    }
  }
  auto best_count = [](const std::vector<figures>& all) {
    int64_t best = -1;
    for (const figures& f : all)
      if (f.count_ms > 0 && (best < 0 || f.count_ms < best)) best = f.count_ms;
    return best;
  };
  auto median_idle = [](const std::vector<figures>& all) {
    std::vector<double> values;
    for (const figures& f : all) values.push_back(f.idle_share);
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
  };
  const int64_t gl = best_count(by_path[0]);
  const int64_t software = best_count(by_path[1]);
  if (gl > 0 && software > 0)
    std::printf("counting, best of %d: software %lld ms / GL %lld ms = %.2f (goal <= 1.1)\n", rounds,
                static_cast<long long>(software), static_cast<long long>(gl),
                static_cast<double>(software) / static_cast<double>(gl));
  std::printf("idle at the prompt, median: software %.2f %% / GL %.2f %% of a core (goal: software <= GL)\n",
              100 * median_idle(by_path[1]), 100 * median_idle(by_path[0]));
  stop_x_session(s);
  return 0;
}
