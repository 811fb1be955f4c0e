// End-to-end figures of the real program under a private Xvfb:
//   start-up: exec -> the first exact prompt frame;
//   keystroke -> pixels: a key sent (XTEST) -> the first screenshot showing it;
//   counting: Enter after 16777216 -> the next prompt, against a bare loop
//   that only does what the screen model forces.
// Usage: e2e_figures [keystrokes] [counting rounds]
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bare_count.h"
#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int VIEW_ROWS = 24;
constexpr int CELL_HEIGHT = 16;
constexpr int WAIT_MS = 20000;
constexpr uint32_t COUNT_TO = 16777216;

void press(x_session& s, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(s.display, keysym);
  XTestFakeKeyEvent(s.display, code, True, CurrentTime);
  XTestFakeKeyEvent(s.display, code, False, CurrentTime);
  XFlush(s.display);
}

// True when rows [first, last] (1-based) of the shot equal those of expected.
bool rows_match(const screenshot& shot, const screenshot& expected, int first, int last) {
  if (shot.width != expected.width || shot.height != expected.height) return false;
  const size_t begin = static_cast<size_t>(first - 1) * CELL_HEIGHT * shot.width;
  const size_t end = static_cast<size_t>(last) * CELL_HEIGHT * shot.width;
  return std::equal(shot.pixels.begin() + begin, shot.pixels.begin() + end, expected.pixels.begin() + begin);
}

// Milliseconds until the window shows rows [first, last] of either picture
// (the two phases of the blinking cursor); -1 on timeout.
int64_t wait_rows(x_session& s, Window w, const screenshot& phase_on, const screenshot& phase_off, int first,
                  int last, int64_t start, int poll_ms) {
  while (clock_ms() - start < WAIT_MS) {
    const screenshot shot = grab_window(s, w);
    if (rows_match(shot, phase_on, first, last) || rows_match(shot, phase_off, first, last)) return clock_ms() - start;
    if (poll_ms > 0) sleep_ms(static_cast<uint32_t>(poll_ms));
  }
  return -1;
}

double bare_loop_ms() {
  const int64_t start = clock_ms();
  if (bare::bare_count(COUNT_TO) == 0) std::puts("");
  return static_cast<double>(clock_ms() - start);
}

double percentile(std::vector<int64_t> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return static_cast<double>(values[static_cast<size_t>(p * (values.size() - 1))]);
}
}  // namespace

int main(int argc, char** argv) {
  const int keystrokes = argc > 1 ? std::atoi(argv[1]) : 40;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  x_session s;
  if (!start_x_session(s)) {
    std::fprintf(stderr, "e2e_figures: Xvfb is not available\n");
    return 1;
  }
  const std::vector<std::string> prompt = {"how many to loop", "? "};
  const screenshot prompt_on = expected_screen(prompt, {3, 2, true});
  const screenshot prompt_off = expected_screen(prompt, {3, 2, false});

  // Start-up.
  const int64_t exec_at = clock_ms();
  const pid_t program = start_program_on(s);
  const Window w = find_window(s, "Untitled", WAIT_MS);
  const int64_t startup = w == 0 ? -1 : wait_rows(s, w, prompt_on, prompt_off, 1, 1, exec_at, 0);
  std::printf("start-up, exec -> first prompt frame: %lld ms (goal <= 400)\n", static_cast<long long>(startup));
  if (w == 0) return 1;
  XSetInputFocus(s.display, w, RevertToParent, CurrentTime);

  // Keystroke -> pixels: type 1, see it, take it back with Backspace, see that.
  std::vector<int64_t> latencies;
  const screenshot one_on = expected_screen({"how many to loop", "? 1"}, {4, 2, true});
  const screenshot one_off = expected_screen({"how many to loop", "? 1"}, {4, 2, false});
  for (int i = 0; i < keystrokes; ++i) {
    int64_t sent = clock_ms();
    press(s, XK_1);
    const int64_t shown = wait_rows(s, w, one_on, one_off, 2, 2, sent, 0);
    if (shown >= 0) latencies.push_back(shown);
    sent = clock_ms();
    press(s, XK_BackSpace);
    const int64_t cleared = wait_rows(s, w, prompt_on, prompt_off, 2, 2, sent, 0);
    if (cleared >= 0) latencies.push_back(cleared);
  }
  std::printf("keystroke -> pixels over %zu keys: p50 %.0f ms, p95 %.0f ms\n", latencies.size(),
              percentile(latencies, 0.5), percentile(latencies, 0.95));

  // Counting to 16777216, rounds times, each followed by the bare loop: on a
  // shared machine the speed drifts, so each round pairs two neighbouring
  // measurements and the summary compares the best of each.
  std::vector<std::string> end_rows(21, "");
  end_rows.push_back(" 1.677722E+07 ");
  end_rows.push_back("how many to loop");
  end_rows.push_back("? ");
  const screenshot done_on = expected_screen(end_rows, {3, 24, true});
  const screenshot done_off = expected_screen(end_rows, {3, 24, false});
  std::vector<double> ratios;
  int64_t best_program = -1;
  double best_bare = -1;
  for (int round = 1; round <= rounds; ++round) {
    for (const char c : std::string("16777216")) press(s, static_cast<KeySym>(c));
    sleep_ms(300);
    const int64_t enter_at = clock_ms();
    press(s, XK_Return);
    const int64_t counted = wait_rows(s, w, done_on, done_off, 22, 24, enter_at, 20);
    const double bare = bare_loop_ms();
    std::printf("counting to 16777216, round %d: program %lld ms, bare loop %.0f ms, ratio %.2f\n", round,
                static_cast<long long>(counted), bare, counted > 0 ? counted / bare : -1.0);
    if (counted <= 0) break;
    ratios.push_back(counted / bare);
    if (best_program < 0 || counted < best_program) best_program = counted;
    if (best_bare < 0 || bare < best_bare) best_bare = bare;
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("counting over %zu rounds: best program %lld ms / best bare loop %.0f ms = %.2f, median round %.2f "
                "(goal <= 1.5)\n",
                ratios.size(), static_cast<long long>(best_program), best_bare, best_program / best_bare,
                ratios[ratios.size() / 2]);
  }
  send_delete_window(s, w);
  const int status = wait_for_exit(program, 3000);
  if (status == -1) kill_program(program);
  stop_x_session(s);
  return 0;
}
