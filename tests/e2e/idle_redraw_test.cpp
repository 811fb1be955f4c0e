// The window is drawn only when there is something new to show: waiting at
// the prompt it swaps for the cursor's blink alone, a key typed there shows,
// and a window that lost its picture (uncovered, minimised and restored,
// moved to another workspace and back) gets it again, also while paused,
// when no newer frame may stand in for the repaint. The swaps are counted by
// a preloaded shim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/desktop_session.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_states.h"
#include "tests/support/swap_counter.h"
#include "tests/support/x_session.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 800;
constexpr int POLL_MS = 10;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};
// The builder makes a frame for each phase of the blink, and the main loop
// paces it with sleeps: at most about 4 a second on any machine. The window
// of the old way swapped about 31 times a second.
constexpr double MOST_SWAPS_PER_SECOND = 6.0;
constexpr uint64_t SWAPS_OF_THE_MEASURE_EDGES = 2;
constexpr int BLINK_CHANGES_SEEN = 4;
// A picture unchanged, with no swap, for this long is held: the blink
// changes it about every 0.26 s while the program runs.
constexpr int HELD_SPAN_MS = 1200 * SANITIZER_SLOWDOWN;

enum class damage { cover, minimise, workspace };

struct damage_case {
  const char* name;
  desktop_kind desktop;
  damage how;
};

const damage_case DAMAGE_CASES[] = {
    {"bare_uncovered", desktop_kind::bare, damage::cover},
    {"openbox_uncovered", desktop_kind::openbox, damage::cover},
    {"openbox_minimised_and_restored", desktop_kind::openbox, damage::minimise},
    {"openbox_workspace_switched_and_back", desktop_kind::openbox, damage::workspace},
    {"picom_minimised_and_restored", desktop_kind::picom, damage::minimise},
};

void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class IdleWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (cover != 0 && desktop.x.display != nullptr) XDestroyWindow(desktop.x.display, cover);
    kill_process_group(program);
    stop_desktop(desktop);
  }

  // The program on the desktop, with its swaps counted, at its prompt; on
  // the software path (software set) its image puts are counted instead.
  void start_on(desktop_kind kind, bool software = false) {
    ASSERT_TRUE(swaps.ready()) << "no swap counter";
    if (!start_desktop(desktop, kind, SCREEN_WIDTH, SCREEN_HEIGHT)) {
      skip_or_fail_for_desktop(desktop, desktop.failure);
      return;
    }
    std::vector<std::string> arguments = swaps.env_arguments(COUNTING_EXECUTABLE);
    if (software) {
      arguments.insert(arguments.end() - 1, "SWAP_COUNT_PUTS=1");
      arguments.push_back("-software");
    }
    program = start_executable_on(desktop.x, ENV_EXECUTABLE, arguments);
    ASSERT_GT(program, 0);
    window = find_named_window(desktop.x, "Untitled", WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
    ASSERT_TRUE(shows_in_place(desktop.x, window, prompt_on, prompt_off, WINDOW_WAIT_MS, &difference))
        << "no prompt: " << difference;
  }

  void keys(const std::string& arguments) {
    ASSERT_TRUE(focus_on(desktop, window, WINDOW_WAIT_MS)) << "the window did not get the focus";
    ASSERT_TRUE(xdotool(keyboard_server(desktop), arguments)) << arguments;
  }

  // Which prompt picture the window shows: 1 cursor on, 0 off, -1 neither.
  int prompt_phase() {
    const screenshot shot = grab_window(desktop.x, window);
    if (count_differences(shot, prompt_on, nullptr) == 0) return 1;
    if (count_differences(shot, prompt_off, nullptr) == 0) return 0;
    return -1;
  }

  // Waits until the window shows one picture, with no swap, for a whole
  // HELD_SPAN_MS: the picture held while paused. Empty when none came.
  screenshot held_picture() {
    const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
    screenshot held = grab_window(desktop.x, window);
    uint64_t swaps_then = swaps.swaps();
    int64_t since = clock_ms();
    while (clock_ms() < deadline) {
      sleep_ms(POLL_MS);
      const screenshot shot = grab_window(desktop.x, window);
      const uint64_t now = swaps.swaps();
      if (shot.width == 0 || count_differences(shot, held, nullptr) != 0 || now != swaps_then) {
        held = shot;
        swaps_then = now;
        since = clock_ms();
      } else if (clock_ms() - since >= HELD_SPAN_MS) {
        return held;
      }
    }
    return {};
  }

  // Waits until the window's map state is `state` (IsViewable, IsUnmapped).
  bool map_state_is(int state) {
    const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
    do {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(desktop.x.display, window, &attributes) != 0 && attributes.map_state == state)
        return true;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }

  // Takes the window's picture away as the case says, and gives the window
  // back; the test's checks then read what the program drew again.
  void damage_window(damage how, const screenshot& before) {
    Display* display = desktop.x.display;
    switch (how) {
      case damage::cover: {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // over the frame too, where a manager runs
        attributes.background_pixel = WhitePixel(display, screen);
        const window_geometry g = geometry_on_screen(desktop.x, window);
        cover = XCreateWindow(display, DefaultRootWindow(display), g.x, g.y, g.width, g.height, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        if (!desktop_composites(desktop.kind)) {
          const int64_t deadline = clock_ms() + WINDOW_WAIT_MS;
          while (count_differences(grab_window(desktop.x, window), before, nullptr) == 0 && clock_ms() < deadline)
            sleep_ms(POLL_MS);
          ASSERT_NE(count_differences(grab_window(desktop.x, window), before, nullptr), 0)
              << "the cover did not reach the window's pixels";
        }
        XDestroyWindow(display, cover);
        cover = 0;
        XSync(display, False);
        break;
      }
      case damage::minimise:
        ASSERT_NE(XIconifyWindow(display, window, DefaultScreen(display)), 0);
        XSync(display, False);
        ASSERT_TRUE(map_state_is(IsUnmapped)) << "the window was not minimised";
        ASSERT_TRUE(focus_on(desktop, window, WINDOW_WAIT_MS)) << "the window was not restored";
        ASSERT_TRUE(map_state_is(IsViewable)) << "the window was not mapped again";
        break;
      case damage::workspace:
        ASSERT_TRUE(xdotool(keyboard_server(desktop), "set_desktop 1"));
        ASSERT_TRUE(map_state_is(IsUnmapped)) << "the window stayed on the screen on another workspace";
        ASSERT_TRUE(xdotool(keyboard_server(desktop), "set_desktop 0"));
        ASSERT_TRUE(map_state_is(IsViewable)) << "the window did not come back with its workspace";
        break;
    }
  }

  // The page's last two lines are the prompt with nothing typed yet.
  bool at_a_fresh_prompt() {
    const std::vector<std::string> rows = screen_text(grab_window(desktop.x, window));
    int end = static_cast<int>(rows.size()) - 1;
    while (end > 0 && rows[end].find_first_not_of(' ') == std::string::npos) --end;
    return end > 0 && rows[end - 1].rfind("how many to loop", 0) == 0 && rows[end].rfind("?", 0) == 0 &&
           rows[end].find_first_of("0123456789") == std::string::npos;
  }

  desktop_session desktop;
  swap_counter swaps;
  pid_t program = -1;
  Window window = 0;
  Window cover = 0;
  std::string difference;
  const screenshot prompt_on = expected_screen(PROMPT, {3, 2, true});
  const screenshot prompt_off = expected_screen(PROMPT, {3, 2, false});
};

class IdlePathTest : public IdleWindowTest, public ::testing::WithParamInterface<bool> {};

// At the prompt the window is drawn for the blink's frames only (swaps on the
// GL path, image puts on the software path), and the cursor keeps blinking;
// a key typed after that shows.
TEST_P(IdlePathTest, DrawsOnlyForTheBlinkAndShowsATypedKey) {
  start_on(desktop_kind::bare, GetParam());
  if (IsSkipped() || HasFatalFailure()) return;
  const uint64_t swaps_before = swaps.swaps();
  const int64_t start = clock_ms();
  int phase = prompt_phase();
  int changes = 0;
  const int64_t deadline = start + WINDOW_WAIT_MS;
  while (changes < BLINK_CHANGES_SEEN && clock_ms() < deadline) {
    sleep_ms(POLL_MS);
    const int now = prompt_phase();
    ASSERT_NE(now, -1) << "the window showed something else than the prompt";
    if (now != phase) ++changes;
    phase = now;
  }
  const uint64_t swapped = swaps.swaps() - swaps_before;
  const double seconds = static_cast<double>(clock_ms() - start) / 1000.0;
  ASSERT_EQ(changes, BLINK_CHANGES_SEEN) << "the cursor stopped blinking";
  EXPECT_LE(static_cast<double>(swapped), MOST_SWAPS_PER_SECOND * seconds + SWAPS_OF_THE_MEASURE_EDGES)
      << swapped << " swaps in " << seconds << " s at the idle prompt";
  EXPECT_GE(swapped, static_cast<uint64_t>(changes)) << "a blink was shown without a swap";

  keys("type 7");
  EXPECT_TRUE(window_shows(desktop.x, window, {"how many to loop", "? 7"}, 4, 2, WINDOW_WAIT_MS, &difference))
      << "the key typed at the idle prompt did not show: " << difference;
}

INSTANTIATE_TEST_SUITE_P(Paths, IdlePathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "software" : "gl");
                         });

class DamagedWhilePausedTest : public IdleWindowTest, public ::testing::WithParamInterface<damage_case> {};

// Paused, the window shows the held picture and nothing newer, so only the
// window system's request can repaint it: after the damage the held picture
// is back exactly, with no newer frame; the next key lets the blink go on.
TEST_P(DamagedWhilePausedTest, GetsTheHeldPictureBack) {
  start_on(GetParam().desktop);
  if (IsSkipped() || HasFatalFailure()) return;
  keys("key Pause");
  const screenshot held = held_picture();
  ASSERT_GT(held.width, 0) << "the window kept changing after Pause";
  ASSERT_TRUE(count_differences(held, prompt_on, nullptr) == 0 || count_differences(held, prompt_off, nullptr) == 0)
      << "the held picture is not the prompt";

  damage_window(GetParam().how, held);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(shows_in_place(desktop.x, window, held, held, WINDOW_WAIT_MS, &difference))
      << "the held picture did not come back: " << difference;
  const screenshot still = held_picture();
  EXPECT_EQ(count_differences(still, held, &difference), 0) << "a newer picture came while paused: " << difference;

  keys("key shift");
  // The blink goes on: the picture leaves the held phase (a later grab may
  // meet that phase again, so the change is what is waited for).
  EXPECT_TRUE(wait_until([&] { return count_differences(grab_window(desktop.x, window), held, nullptr) != 0; },
                         WINDOW_WAIT_MS))
      << "the cursor did not blink again after the pause";
  EXPECT_TRUE(shows_in_place(desktop.x, window, prompt_on, prompt_off, WINDOW_WAIT_MS, &difference)) << difference;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedWhilePausedTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const ::testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

// What a held picture shows, read bottom up: the prompt after a finished
// count, the prompt with the count's answer not yet taken, or a moment of the
// count (its last lines each one more than the row above).
struct page_state {
  enum { none, fresh_prompt, answered_prompt, counting } kind = none;
  double last_number = 0;  // counting: the bottom line's number
};

// The row without the cursor's cell and the blanks at its end.
std::string without_cursor(std::string row) {
  for (char& c : row)
    if (c == '\1') c = ' ';
  const size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? "" : row.substr(0, end + 1);
}

// A row that holds one number and nothing else; -1 otherwise.
double number_row(const std::string& row) {
  const std::string text = without_cursor(row);
  if (text.find_first_of("0123456789") == std::string::npos ||
      text.find_first_not_of(" 0123456789") != std::string::npos)
    return -1;
  return std::strtod(text.c_str(), nullptr);
}

page_state state_of(const std::vector<std::string>& rows) {
  page_state state;
  int last = static_cast<int>(rows.size()) - 1;
  while (last > 0 && without_cursor(rows[last]).empty()) --last;
  const std::string bottom = without_cursor(rows[last]);
  if (bottom.rfind("?", 0) == 0) {
    if (last == 0 || without_cursor(rows[last - 1]) != "how many to loop") return state;
    state.kind = bottom == "?" ? page_state::fresh_prompt : page_state::answered_prompt;
    return state;
  }
  double below = number_row(rows[last]);
  if (below <= 0) return state;
  state.last_number = below;
  for (int r = last - 1; r >= 0; --r) {
    const double value = number_row(rows[r]);
    if (value < 0) break;
    if (value + 1 != below) return state;
    below = value;
  }
  state.kind = page_state::counting;
  return state;
}

std::string rows_shown(const std::vector<std::string>& rows) {
  std::string shown;
  for (const std::string& row : rows) shown += "\n  |" + without_cursor(row) + "|";
  return shown;
}

// Pauses at random moments of counts and of the prompts after them, many
// near a count's end, where the prompt's frame may not be on the screen yet
// when the program thread starts waiting in INPUT. Each held picture is a
// state the page really was in when the program was held, and the program
// goes on from it: when the held picture is a moment of the count (or its
// answer not yet taken), the program thread works on after the pause for the
// numbers left, as a held picture older than the page could not make it.
TEST_F(IdleWindowTest, PausesAtRandomMomentsHoldThePageAsItIs) {
  start_on(desktop_kind::bare);
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int TRIALS = 16;
  // A count long enough to pause in, at any speed: a sanitizer's slower
  // count is shorter.
  constexpr int COUNT = 3000000 / SANITIZER_SLOWDOWN;
  const std::string count_text = std::to_string(COUNT);
  // Checked only where the numbers left take this much processor time;
  // the program thread must use a quarter of it after the pause.
  constexpr double CHECKED_REMAINDER_MS = 60;
  constexpr double SHARE_OF_THE_REMAINDER = 0.25;
  constexpr int NEAR_THE_END_BEFORE_MS = 40;
  constexpr int NEAR_THE_END_AFTER_MS = 80;
  const std::string tid = thread_named(program, "program", WINDOW_WAIT_MS);
  ASSERT_FALSE(tid.empty()) << "no thread named program";

  // One count first: its time from Return to the next prompt, and the
  // program thread's processor time per number.
  const int64_t cpu_before = thread_cpu_ms(program, tid);
  keys("type " + count_text);
  keys("key Return");
  const int64_t counting_from = clock_ms();
  ASSERT_TRUE(wait_until([&] { return at_a_fresh_prompt(); }, WINDOW_WAIT_MS)) << "the first count did not end";
  const int count_ms = static_cast<int>(clock_ms() - counting_from);
  const double cpu_per_number = static_cast<double>(thread_cpu_ms(program, tid) - cpu_before) / static_cast<double>(COUNT);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed) + ", a count takes " + std::to_string(count_ms) + " ms");
  int checked_remainders = 0;
  for (int trial = 0; trial < TRIALS; ++trial) {
    // Even trials anywhere in the count and the prompt after it; odd ones
    // around its end. The delay is the stimulus, not a wait for a state.
    const int earliest = trial % 2 == 0 ? 0 : std::max(0, count_ms - NEAR_THE_END_BEFORE_MS);
    const int latest = count_ms + NEAR_THE_END_AFTER_MS;
    const int delay = earliest + static_cast<int>(random() % static_cast<unsigned>(latest - earliest + 1));
    SCOPED_TRACE("trial " + std::to_string(trial) + ", Pause " + std::to_string(delay) + " ms after Return");
    keys("type " + count_text);
    keys("key Return");
    sleep_ms(static_cast<uint32_t>(delay));
    keys("key Pause");
    const screenshot held = held_picture();
    ASSERT_GT(held.width, 0) << "the window kept changing after Pause";
    const std::vector<std::string> rows = screen_text(held);
    const page_state state = state_of(rows);
    ASSERT_NE(state.kind, page_state::none) << "the held picture is no state of the page:" << rows_shown(rows);
    double numbers_left = 0;
    if (state.kind == page_state::answered_prompt) numbers_left = static_cast<double>(COUNT);
    if (state.kind == page_state::counting) numbers_left = static_cast<double>(COUNT) - state.last_number;
    const int64_t cpu_at_hold = thread_cpu_ms(program, tid);
    keys("key shift");
    // The numbers left take at most a whole count's time.
    ASSERT_TRUE(wait_until([&] { return at_a_fresh_prompt(); }, WINDOW_WAIT_MS + 2 * count_ms))
        << "the program did not go on to the next prompt after the pause held:" << rows_shown(rows)
        << "\nnow:" << rows_shown(screen_text(grab_window(desktop.x, window)));
    const double remainder_ms = numbers_left * cpu_per_number;
    if (remainder_ms < CHECKED_REMAINDER_MS) continue;
    ++checked_remainders;
    const int64_t worked_ms = thread_cpu_ms(program, tid) - cpu_at_hold;
    EXPECT_GE(static_cast<double>(worked_ms), remainder_ms * SHARE_OF_THE_REMAINDER)
        << "the held picture showed " << numbers_left << " numbers left, but the program had printed them:"
        << rows_shown(rows);
  }
  RecordProperty("checked_remainders", checked_remainders);
}

}  // namespace
