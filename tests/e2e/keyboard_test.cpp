// Typing into the real program's window with xdotool on a private Xvfb, and
// into the key probe's, whose reports show what each key gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {
// The blank after the question mark counts: it fills column 2, so an empty answer has the cursor
// at column 3 of row 2.
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

class TypingIntoTheWindowTest : public program_on_x<> {
 protected:
  void SetUp() override {
    program_on_x::SetUp();
    if (!started()) return;
    ASSERT_TRUE(shows_either_phase(PROMPT, 3, 2)) << "no prompt: " << difference;
  }

  // Waits until the window shows the rows with the cursor at (column, row) in
  // either blink phase.
  bool shows_either_phase(const std::vector<std::string>& rows, int column, int row, int wait_ms = PICTURE_WAIT_MS) {
    return window_shows(session, window, rows, column, row, wait_ms, &difference);
  }

  // A failed ASSERT here leaves only this helper; the test is marked failed but runs on to its
  // next line.
  void type(const std::string& arguments) { ASSERT_TRUE(type_keys(session, window, arguments)) << arguments; }

  // Gives the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS, or -1 when the
  // program outlasts the wait. A collected process no longer owns its pid, so the fixture forgets
  // it.
  int exit_status(int wait_ms) {
    const int status = wait_for_exit(program, wait_ms);
    if (status != -1) program = -1;
    return status;
  }

  std::string difference;
};

TEST_F(TypingIntoTheWindowTest, ThreeAndEnterCountsToThreeAndAsksAgain) {
  type("type 3");
  ASSERT_TRUE(shows_either_phase({"how many to loop", "? 3"}, 4, 2)) << difference;
  type("key Return");
  EXPECT_TRUE(shows_either_phase({"how many to loop", "? 3", " 1 ", " 2 ", " 3 ", "how many to loop", "? "}, 3, 7))
      << difference;
}

TEST_F(TypingIntoTheWindowTest, RefusedKeystrokesLeaveNoTrace) {
  type("type 1x+");
  type("key Escape Tab Left");
  type("type 2");
  EXPECT_TRUE(shows_either_phase({"how many to loop", "? 12"}, 5, 2)) << difference;
}

TEST_F(TypingIntoTheWindowTest, ALongCountScrollsRowsOneToTwentyFourAndKeepsRowTwentyFive) {
  type("type 100");
  type("key Return");
  std::vector<std::string> rows;
  for (int n = 79; n <= 100; ++n) rows.push_back(" " + std::to_string(n) + " ");
  rows.push_back("how many to loop");
  rows.push_back("? ");
  EXPECT_TRUE(shows_either_phase(rows, 3, 24)) << difference;
}

TEST_F(TypingIntoTheWindowTest, ZeroEndsWithExitCodeZero) {
  type("type 0");
  type("key Return");
  const int status = exit_status(END_WAIT_MS);
  ASSERT_NE(status, -1) << "still running after the answer 0";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TypingIntoTheWindowTest, CtrlBreakEndsAnEndlessCount) {
  type("type 16777218");
  type("key Return");
  ASSERT_GT(wait_for_count(session, window).width, 0) << "the count did not show";
  EXPECT_EQ(wait_for_exit(program, 0), -1) << "the endless count ended by itself";
  type("key ctrl+Pause");
  const int status = exit_status(END_WAIT_MS);
  ASSERT_NE(status, -1) << "still running after Ctrl+Break";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class KeysIntoTheProbeTest : public key_probe_on_x {
 protected:
  // Sends keys with the focus on the probe's window.
  void keys(const std::string& arguments) { key_probe_on_x::keys(probe.window, arguments); }
};

using pair_list = std::vector<std::pair<int, int>>;

TEST_F(KeysIntoTheProbeTest, AHeldKeyGivesOneMakeCodeAPressPerRepeatAndOneBreakCode) {
  XKeyboardState keyboard{};
  XGetKeyboardControl(session.display, &keyboard);
  ASSERT_EQ(keyboard.global_auto_repeat, AutoRepeatModeOn) << "the server does not repeat held keys";
  keys("keydown a");
  // Held until the server has repeated it (a press and two repeats).
  EXPECT_TRUE(wait_for_pairs(probe, {97, 30}, 3)) << "the key did not repeat";
  keys("keyup a");
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  const size_t presses = mark.pairs.size();
  EXPECT_GE(presses, 3u) << "the key did not repeat";
  EXPECT_EQ(mark.pairs, pair_list(presses, {97, 30}));
  std::vector<int> hits(presses, 97);
  hits.push_back(-97);
  EXPECT_EQ(mark.hits, hits) << "a press per repeat, one release";
  EXPECT_EQ(mark.scans, (std::vector<int>{30, 158})) << "one make code, one break code";
  EXPECT_TRUE(mark.held.empty());
}

TEST_F(KeysIntoTheProbeTest, TheKeyRightAfterPauseEndsThePauseInTheServersOrder) {
  keys("key --delay 1 Pause 7");
  keys("key 8");
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.pairs, (pair_list{{56, 9}})) << "7 ends the pause and is not queued; 8 is";
  EXPECT_EQ(mark.hits, (std::vector<int>{-100019, -55, 56, -56}));
  EXPECT_EQ(mark.scans, (std::vector<int>{136, 9, 137}));
}

TEST_F(KeysIntoTheProbeTest, ACharacterKeyIsReleasedAsWhatItWasPressedAs) {
  keys("keydown Shift_L keydown a keyup Shift_L keyup a");
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.pairs, (pair_list{{65, 30}}));
  EXPECT_EQ(mark.hits, (std::vector<int>{100304, 65, -100304, -65}));
  EXPECT_TRUE(mark.held.empty()) << "is_key_down(65) stays 1";
  EXPECT_EQ(mark.status[0], 0x00);
}

// 140 keys give 280 make and break codes, more than the 256 the scan-code
// buffer holds: once it is full each new byte drops the oldest, and the
// probe still reports every byte added, once.
TEST_F(KeysIntoTheProbeTest, MoreScanCodesThanTheBufferHoldsAreEachReportedOnce) {
  constexpr int KEYS = 140;
  // A key whose release comes late (xdotool held off the processor) must not
  // repeat: the count of codes is the point here, so the server repeats none.
  XKeyboardControl no_repeat{};
  no_repeat.auto_repeat_mode = AutoRepeatModeOff;
  XChangeKeyboardControl(session.display, KBAutoRepeatMode, &no_repeat);
  XSync(session.display, False);
  std::string typed = "key --delay 2";
  for (int i = 0; i < KEYS; ++i) typed += " a";
  keys(typed);
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  std::vector<int> expected;
  for (int i = 0; i < KEYS; ++i) {
    expected.push_back(30);
    expected.push_back(158);
  }
  EXPECT_EQ(mark.scans, expected);
}

}  // namespace
