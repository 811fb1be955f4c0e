// Pause end to end: the program is held at a statement boundary until the
// next key, and the window keeps the picture it showed when the pause began,
// also after another window covered it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/display/fonts/fonts.h"
#include "runtime/platform/platform.h"
#include "tests/e2e/expected_screen.h"
#include "tests/e2e/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int WINDOW_WAIT_MS = 10000;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int POLL_MS = 15;
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr uint32_t TEXT_GREY = 0xAAAAAA;
// Counting to this never ends: above 16777216 a single no longer grows by 1.
constexpr char ENDLESS_COUNT[] = "type 16777218";
constexpr double LARGEST_COUNTED = 16777216.0;
// Counting keeps the program thread on a core; held, it sleeps.
constexpr double COUNTING_CPU_SHARE = 0.25;
constexpr double HELD_CPU_SHARE = 0.05;
constexpr int COUNTING_MEASURE_MS = 400;
constexpr int HELD_MEASURE_MS = 600;
constexpr int COUNT_START_MS = 100 * SANITIZER_SLOWDOWN;
// The last swap before the pause, the hold at a boundary, the cover drawn.
constexpr int SETTLE_MS = 300 * SANITIZER_SLOWDOWN;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

// CPU time (user + system) of one thread, in milliseconds; -1 when it is gone.
int64_t thread_cpu_ms(pid_t pid, const std::string& tid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(line.substr(name_end + 2));
  // After the name: state (field 3) ... utime (14), stime (15).
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;
  int64_t user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// The thread of the process whose name is `name`, waiting up to wait_ms; "" none.
std::string thread_named(pid_t pid, const std::string& name, int wait_ms) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
      std::string line;
      if (std::getline(comm, line) && line == name) found = entry->d_name;
    }
    closedir(dir);
    if (!found.empty()) return found;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return "";
}

// The text of the 80 x 25 page in the picture: each cell that shows a
// printable character exactly (grey on black) gives that character, any
// other cell (the cursor's, a torn one) gives '\1'.
std::vector<std::string> screen_text(const screenshot& shot) {
  load_palettes_and_glyphs();
  std::vector<std::string> rows(ROWS, std::string(COLUMNS, '\1'));
  if (shot.width != COLUMNS * CELL_WIDTH || shot.height != ROWS * CELL_HEIGHT) return rows;
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      for (int c = ' '; c <= '~'; ++c) {
        const uint8_t* glyph = glyphs_8x16 + c * CELL_WIDTH * CELL_HEIGHT;
        bool same = true;
        for (int y = 0; y < CELL_HEIGHT && same; ++y)
          for (int x = 0; x < CELL_WIDTH && same; ++x)
            same = shot.at(column * CELL_WIDTH + x, row * CELL_HEIGHT + y) ==
                   (glyph[y * CELL_WIDTH + x] != 0 ? TEXT_GREY : 0u);
        if (same) {
          rows[row][column] = static_cast<char>(c);
          break;
        }
      }
    }
  }
  return rows;
}

// The median of the numbers printed on the screen; -1 when there is none.
// The median, because a frame built while PRINT scrolls may tear a row.
double median_number(const screenshot& shot) {
  std::vector<double> numbers;
  for (const std::string& row : screen_text(shot)) {
    std::istringstream words(row);
    std::string word;
    while (words >> word) {
      char* end = nullptr;
      const double value = std::strtod(word.c_str(), &end);
      if (end != word.c_str() && *end == '\0') numbers.push_back(value);
    }
  }
  if (numbers.empty()) return -1;
  std::sort(numbers.begin(), numbers.end());
  return numbers[numbers.size() / 2];
}

class PausedProgram : public program_on_x<> {
 protected:
  void SetUp() override {
    program_on_x::SetUp();
    if (!started()) return;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, PICTURE_WAIT_MS, &difference))
        << "no prompt: " << difference;
    program_thread = thread_named(program, "program", WINDOW_WAIT_MS);
    ASSERT_FALSE(program_thread.empty()) << "no thread named program";
  }
  void TearDown() override {
    if (cover != 0) XDestroyWindow(session.display, cover);
    program_on_x::TearDown();
  }

  void type(const std::string& arguments) { ASSERT_TRUE(type_keys(session, window, arguments)) << arguments; }

  // The program thread's share of one core over the next `ms` milliseconds.
  double program_cpu_share(int ms) {
    const int64_t cpu_before = thread_cpu_ms(program, program_thread);
    const int64_t before = clock_ms();
    sleep_ms(static_cast<uint32_t>(ms));
    const int64_t cpu_after = thread_cpu_ms(program, program_thread);
    const int64_t after = clock_ms();
    if (cpu_before < 0 || cpu_after < 0) return -1;
    return static_cast<double>(cpu_after - cpu_before) / static_cast<double>(after - before);
  }

  // The first picture that differs from `from`, waiting up to wait_ms; an
  // empty one when none came.
  screenshot next_picture(const screenshot& from, int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      screenshot shot = grab_window(session, window);
      if (count_differences(shot, from, nullptr) != 0) return shot;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return {};
  }

  // Waits until the window shows exactly `expected`.
  bool shows(const screenshot& expected, int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      if (count_differences(grab_window(session, window), expected, &difference) == 0) return true;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }

  Window cover = 0;
  std::string program_thread;
  std::string difference;
};

TEST_F(PausedProgram, HoldsTheCountUntilTheNextKey) {
  // Paused early and briefly, so that a count that went on while paused
  // would still be far from its end when the pause is over.
  type(ENDLESS_COUNT);
  type("key Return");
  sleep_ms(COUNT_START_MS);
  const screenshot early = grab_window(session, window);
  const int64_t early_at = clock_ms();
  const double counting = program_cpu_share(COUNTING_MEASURE_MS);
  EXPECT_GT(counting, COUNTING_CPU_SHARE) << "the program thread does not seem to count";

  type("key Pause");
  const int64_t paused_at = clock_ms();
  sleep_ms(SETTLE_MS);
  const screenshot frozen = grab_window(session, window);
  const double held = program_cpu_share(HELD_MEASURE_MS);
  EXPECT_LT(held, HELD_CPU_SHARE) << "the program thread kept running while paused";
  EXPECT_EQ(count_differences(grab_window(session, window), frozen, &difference), 0)
      << "the window changed while paused: " << difference;

  // Numbers counted per millisecond before the pause, read off the screen.
  const double early_number = median_number(early);
  const double paused_number = median_number(frozen);
  ASSERT_GT(early_number, 0) << "no number on the screen before the pause";
  ASSERT_GT(paused_number, early_number) << "the count did not advance before the pause";
  const double per_ms = (paused_number - early_number) / static_cast<double>(paused_at - early_at);
  const int64_t pause_ms = clock_ms() - paused_at;
  // Had it kept counting, the pause would have added this many; the check
  // below can see that only while the count stays below its end.
  const double unheld_gain = per_ms * static_cast<double>(pause_ms);
  ASSERT_LT(paused_number + unheld_gain, LARGEST_COUNTED) << "the count runs too fast for this check";

  type("key shift");
  const screenshot resumed = next_picture(frozen, PICTURE_WAIT_MS);
  ASSERT_GT(resumed.width, 0) << "the window stayed frozen after the next key";
  const double resumed_number = median_number(resumed);
  ASSERT_GT(resumed_number, 0) << "no number on the screen after the pause";
  EXPECT_LT(resumed_number - paused_number, unheld_gain / 2)
      << "the count went on while paused: " << paused_number << " when the pause began, " << resumed_number
      << " right after it, " << unheld_gain << " more were it not held";
  EXPECT_GT(program_cpu_share(COUNTING_MEASURE_MS), COUNTING_CPU_SHARE) << "the program did not go on after the key";
  const screenshot later = next_picture(resumed, PICTURE_WAIT_MS);
  ASSERT_GT(later.width, 0) << "the window froze again";
  EXPECT_GT(median_number(later), resumed_number) << "the count did not go on after the key";
}

TEST_F(PausedProgram, CoveredWindowShowsTheSamePictureAgainWhileStillHeld) {
  type(ENDLESS_COUNT);
  type("key Return");
  sleep_ms(SETTLE_MS);
  type("key Pause");
  sleep_ms(SETTLE_MS);
  const screenshot frozen = grab_window(session, window);
  ASSERT_GT(median_number(frozen), 0) << "no count on the screen when paused";

  // Another client's window over the program's (white, larger than it).
  const int screen = DefaultScreen(session.display);
  cover = XCreateSimpleWindow(session.display, DefaultRootWindow(session.display), 0, 0, 700, 500, 0,
                              BlackPixel(session.display, screen), WhitePixel(session.display, screen));
  XMapRaised(session.display, cover);
  XSync(session.display, False);
  sleep_ms(SETTLE_MS);
  ASSERT_NE(count_differences(grab_window(session, window), frozen, nullptr), 0)
      << "the cover did not reach the window's pixels";
  XUnmapWindow(session.display, cover);
  XSync(session.display, False);

  ASSERT_TRUE(shows(frozen, PICTURE_WAIT_MS)) << "after the cover went: " << difference;
  sleep_ms(SETTLE_MS);
  EXPECT_EQ(count_differences(grab_window(session, window), frozen, &difference), 0)
      << "a newer frame appeared while paused: " << difference;

  type("key shift");
  EXPECT_GT(next_picture(frozen, PICTURE_WAIT_MS).width, 0) << "the window stayed frozen after the next key";
}

}  // namespace
