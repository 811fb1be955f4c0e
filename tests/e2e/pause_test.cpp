// Pause end to end: the program is held at a statement boundary until the
// next key, and the window keeps the picture it showed when the pause began,
// also after another window covered it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_on_x.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"

namespace {

constexpr int WINDOW_WAIT_MS = 10000;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int POLL_MS = 15;
constexpr int ROWS = 25;
// Counting to this never ends: above 16777216 a single no longer grows by 1.
constexpr char ENDLESS_COUNT[] = "type 16777218";
constexpr double LARGEST_COUNTED = 16777216.0;
// Held, the program thread sleeps: less than this share of a core.
constexpr double HELD_CPU_SHARE = 0.05;
constexpr int HELD_MEASURE_MS = 600;
// Processor time a counting program thread surely uses soon; a held one
// uses almost none.
constexpr int RUNNING_CPU_MS = 100;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};
constexpr int PAUSES_IN_ONE_COUNT = 12;
// A held program's frame is one builder pass away; this bounds a failure.
constexpr int WHOLE_PICTURE_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
// Below this a single prints as a whole number; from it on, in exponent form.
constexpr double FIRST_EXPONENT_FORM = 10000000.0;
const std::string PROMPT_LINE = "how many to loop";
const std::string ANSWER_LINE = "? 16777218";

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

class PausedProgramTest : public program_on_x<> {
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

  double program_cpu_share(int ms) { return thread_cpu_share(program, program_thread, ms); }
  bool program_held(int wait_ms) { return wait_until_thread_idle(program, program_thread, wait_ms); }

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

  // Waits until the program thread has run for a while (counting): held, it
  // uses almost no processor time, however long it waits.
  bool program_running(int wait_ms) { return wait_until_thread_runs(program, program_thread, RUNNING_CPU_MS, wait_ms); }

  // Starts the endless count and pauses it as soon as a number shows: the
  // Pause then lands within a few tens of milliseconds of the count's start,
  // far below its end on any machine (reaching 2^24 in that time would take
  // a few nanoseconds a line). Leaves the held picture in `frozen`.
  void pause_early_in_the_count() {
    type(ENDLESS_COUNT);
    type("key Return");
    ASSERT_GT(wait_for_count(session, window, PICTURE_WAIT_MS).width, 0) << "the count did not show";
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

TEST_F(PausedProgramTest, HoldsTheCountUntilTheNextKey) {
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
  EXPECT_TRUE(program_running(PICTURE_WAIT_MS)) << "the program did not go on after the key";
  const screenshot later = next_picture(resumed, PICTURE_WAIT_MS);
  ASSERT_GT(later.width, 0) << "the window froze again";
  EXPECT_GT(median_number(later), resumed_number) << "the count did not go on after the key";
}

// A pause lands while PRINT scrolls: the frame on screen then may have been
// built in the middle of the scroll. Once the program thread is held, the
// window shows one moment of the count, and that picture stays until the
// next key.
TEST_F(PausedProgramTest, EveryPauseHoldsAWholePictureOfTheCount) {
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

TEST_F(PausedProgramTest, CoveredWindowShowsTheSamePictureAgainWhileStillHeld) {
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
