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
#include <utility>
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
constexpr int HELD_SAMPLE_MS = 200;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};
constexpr int PAUSES_IN_ONE_COUNT = 12;
// A held program's frame is one builder pass away; this bounds a failure.
constexpr int WHOLE_PICTURE_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
// Below this a single prints as a whole number; from it on, in exponent form.
constexpr double FIRST_EXPONENT_FORM = 10000000.0;
const std::string PROMPT_LINE = "how many to loop";
const std::string ANSWER_LINE = "? 16777218";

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

// The median of the count's lines on the screen (rows that hold one number
// and nothing else; the prompt's answer is not one); -1 when there is none.
// The median, because a frame built while PRINT scrolls may tear a row.
double median_number(const screenshot& shot) {
  std::vector<double> numbers;
  for (const std::string& row : screen_text(shot)) {
    std::istringstream words(row);
    std::string word, more;
    if (!(words >> word) || (words >> more)) continue;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') numbers.push_back(value);
  }
  if (numbers.empty()) return -1;
  std::sort(numbers.begin(), numbers.end());
  return numbers[numbers.size() / 2];
}

// The row's text without the blanks around it.
std::string trimmed(const std::string& row) {
  const size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// The row as the count prints a number (" 123 "), its value; -1 otherwise.
double count_line_value(const std::string& row) {
  const std::string text = trimmed(row);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtod(text.c_str(), nullptr);
}

// Empty when the picture is one moment of the count: from the top, the
// prompt and its answer (or the rows left of them), then the count's lines,
// each one more than the row above, then blank rows only. Otherwise what is
// wrong, with the rows. `last` gets the count's last number.
std::string whole_count_fault(const screenshot& shot, double* last) {
  const std::vector<std::string> rows = screen_text(shot);
  std::string fault;
  double previous = -1;
  int numbers = 0;
  bool ended = false;
  for (int r = 0; r < ROWS && fault.empty(); ++r) {
    const std::string text = trimmed(rows[r]);
    const double value = count_line_value(rows[r]);
    if (value >= FIRST_EXPONENT_FORM) {
      fault = "the count ran into exponent form";
    } else if (value > 0 && !ended) {
      if (numbers > 0 && value != previous + 1) fault = "row " + std::to_string(r) + " is not one more than the row above";
      previous = value;
      ++numbers;
    } else if (text.empty()) {
      ended = numbers > 0;
    } else if (numbers > 0 || ended || (text != PROMPT_LINE && text != ANSWER_LINE)) {
      fault = "row " + std::to_string(r) + " is not a line of the count";
    }
  }
  if (fault.empty() && numbers == 0) fault = "no line of the count";
  if (fault.empty()) {
    *last = previous;
    return "";
  }
  for (int r = 0; r < ROWS; ++r) {
    std::string shown = rows[r];
    std::replace(shown.begin(), shown.end(), '\1', '#');
    fault += "\n  |" + shown + "|";
  }
  return fault;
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

  // Waits until the program thread uses (almost) no processor time over a
  // whole sample: it is held. False when it kept running until the deadline.
  bool program_held(int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      const double share = program_cpu_share(HELD_SAMPLE_MS);
      if (share >= 0 && share < HELD_CPU_SHARE) return true;
    } while (clock_ms() < deadline);
    return false;
  }

  // Waits until the window shows a number of the count; that picture, or an
  // empty one when none came.
  screenshot count_picture(int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      screenshot shot = grab_window(session, window);
      if (median_number(shot) > 0) return shot;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return {};
  }

  // Waits until two pictures one poll apart are the same; that picture, or
  // an empty one when the window kept changing.
  screenshot settled_picture(int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    screenshot last = grab_window(session, window);
    do {
      sleep_ms(POLL_MS);
      screenshot shot = grab_window(session, window);
      if (count_differences(shot, last, nullptr) == 0) return shot;
      last = std::move(shot);
    } while (clock_ms() < deadline);
    return {};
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

  // Waits until the window shows one moment of the count (whole_count_fault);
  // that picture, or the last one with its fault in `fault` when none came.
  screenshot whole_count_picture(int wait_ms, std::string* fault, double* last_number) {
    const int64_t deadline = clock_ms() + wait_ms;
    screenshot shot;
    do {
      shot = grab_window(session, window);
      *fault = whole_count_fault(shot, last_number);
      if (fault->empty()) return shot;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return shot;
  }

  // Waits until the program thread uses a good share of a core: it counts.
  bool program_running(int wait_ms) {
    const int64_t deadline = clock_ms() + wait_ms;
    do {
      if (program_cpu_share(HELD_SAMPLE_MS) > COUNTING_CPU_SHARE) return true;
    } while (clock_ms() < deadline);
    return false;
  }

  // Starts the endless count and pauses it as soon as a number shows: the
  // Pause then lands within a few tens of milliseconds of the count's start,
  // far below its end on any machine (reaching 2^24 in that time would take
  // a few nanoseconds a line). Leaves the held picture in `frozen`.
  void pause_early_in_the_count() {
    type(ENDLESS_COUNT);
    type("key Return");
    ASSERT_GT(count_picture(PICTURE_WAIT_MS).width, 0) << "the count did not show";
    type("key Pause");
    ASSERT_TRUE(program_held(PICTURE_WAIT_MS)) << "the program thread kept running after Pause";
    frozen = settled_picture(PICTURE_WAIT_MS);
    ASSERT_GT(frozen.width, 0) << "the window kept changing while paused";
    paused_number = median_number(frozen);
    ASSERT_GT(paused_number, 0) << "no count on the screen when paused";
    ASSERT_LT(paused_number, LARGEST_COUNTED - ROWS) << "the count was near its end when paused";
  }

  Window cover = 0;
  std::string program_thread;
  std::string difference;
  screenshot frozen;
  double paused_number = 0;
};

TEST_F(PausedProgram, HoldsTheCountUntilTheNextKey) {
  pause_early_in_the_count();
  if (HasFatalFailure()) return;
  EXPECT_LT(program_cpu_share(HELD_MEASURE_MS), HELD_CPU_SHARE) << "the program thread ran while paused";
  EXPECT_EQ(count_differences(grab_window(session, window), frozen, &difference), 0)
      << "the window changed while paused: " << difference;

  type("key shift");
  const screenshot resumed = next_picture(frozen, PICTURE_WAIT_MS);
  ASSERT_GT(resumed.width, 0) << "the window stayed frozen after the next key";
  const double resumed_number = median_number(resumed);
  ASSERT_GT(resumed_number, 0) << "no number on the screen after the pause";
  EXPECT_GE(resumed_number, paused_number) << "the count did not go on from where it was held";
  EXPECT_GT(program_cpu_share(COUNTING_MEASURE_MS), COUNTING_CPU_SHARE) << "the program did not go on after the key";
  const screenshot later = next_picture(resumed, PICTURE_WAIT_MS);
  ASSERT_GT(later.width, 0) << "the window froze again";
  EXPECT_GT(median_number(later), resumed_number) << "the count did not go on after the key";
}

// A pause lands while PRINT scrolls: the frame on screen then may have been
// built in the middle of the scroll. Once the program thread is held, the
// window shows one moment of the count, and that picture stays until the
// next key.
TEST_F(PausedProgram, EveryPauseHoldsAWholePictureOfTheCount) {
  pause_early_in_the_count();
  if (HasFatalFailure()) return;
  double last_number = 0;
  for (int pause = 1; pause <= PAUSES_IN_ONE_COUNT; ++pause) {
    SCOPED_TRACE("pause " + std::to_string(pause));
    if (pause > 1) {
      // The next key, and Pause again at once: the count runs only briefly
      // between pauses and stays far below its end.
      type("key shift Pause");
      ASSERT_TRUE(program_held(PICTURE_WAIT_MS)) << "the program thread kept running after Pause";
    }
    std::string fault;
    double number = 0;
    const screenshot held = whole_count_picture(WHOLE_PICTURE_WAIT_MS, &fault, &number);
    EXPECT_TRUE(fault.empty()) << "the held picture is not whole: " << fault;
    if (!fault.empty()) continue;
    EXPECT_GE(number, last_number) << "the count went back";
    last_number = number;
    // Still held, still the same picture.
    EXPECT_LT(program_cpu_share(HELD_MEASURE_MS), HELD_CPU_SHARE) << "the program thread ran while paused";
    EXPECT_EQ(count_differences(grab_window(session, window), held, &difference), 0)
        << "the picture changed while paused: " << difference;
  }
  type("key shift");
  EXPECT_TRUE(program_running(PICTURE_WAIT_MS)) << "the count did not go on after the last key";
}

TEST_F(PausedProgram, CoveredWindowShowsTheSamePictureAgainWhileStillHeld) {
  pause_early_in_the_count();
  if (HasFatalFailure()) return;

  // Another client's window over the program's (white, larger than it).
  const int screen = DefaultScreen(session.display);
  cover = XCreateSimpleWindow(session.display, DefaultRootWindow(session.display), 0, 0, 700, 500, 0,
                              BlackPixel(session.display, screen), WhitePixel(session.display, screen));
  XMapRaised(session.display, cover);
  XSync(session.display, False);
  ASSERT_GT(next_picture(frozen, PICTURE_WAIT_MS).width, 0) << "the cover did not reach the window's pixels";
  XUnmapWindow(session.display, cover);
  XSync(session.display, False);

  ASSERT_TRUE(shows(frozen, PICTURE_WAIT_MS)) << "after the cover went: " << difference;
  EXPECT_TRUE(program_held(PICTURE_WAIT_MS)) << "the program thread ran while paused";
  EXPECT_EQ(count_differences(grab_window(session, window), frozen, &difference), 0)
      << "a newer frame appeared while paused: " << difference;

  type("key shift");
  EXPECT_GT(next_picture(frozen, PICTURE_WAIT_MS).width, 0) << "the window stayed frozen after the next key";
}

}  // namespace
