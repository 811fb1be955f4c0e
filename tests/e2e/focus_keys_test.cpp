// Keys found down when the focus changes or the program starts: a modifier
// on a second key (Caps Lock made a Ctrl with setxkbmap), and a modifier
// brought back by the focus while the program is paused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/key_probe_session.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/x_session.h"

namespace {

using pair_list = std::vector<std::pair<int, int>>;

constexpr uint32_t LEFT_CTRL = 100306;
constexpr int LEFT_CTRL_STATUS[3] = {0x04, 0x01, 0x10};
constexpr int RELEASED_STATUS[3] = {0x00, 0x00, 0x10};
constexpr int ALT_STATUS_BIT = 0x08;  // at 0x417

class KeysFoundDownTest : public key_probe_and_other_window {};

// Caps Lock as a second left Ctrl. The test's own connection stays open, so
// the server keeps the key map (a server whose last client leaves resets it).
class SecondCtrlKeyTest : public KeysFoundDownTest {
 protected:
  void SetUp() override {
    KeysFoundDownTest::SetUp();
    if (!started()) return;
    layout_key_codes codes;
    use_keyboard_layout(session, CAPS_AS_CTRL, &codes);
    caps = codes.caps;
    left_ctrl = codes.left_ctrl;
  }
  std::string caps;       // the key code of the Caps Lock key
  std::string left_ctrl;  // of left Ctrl
};

TEST_F(SecondCtrlKeyTest, HeldAcrossAFocusChangeItStaysCtrlAndIsReleasedOnce) {
  ASSERT_NO_FATAL_FAILURE(start_probe());
  probe_mark mark;
  keys(probe.window, "keydown " + caps);
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.held, std::vector<uint32_t>{LEFT_CTRL}) << "Caps Lock goes down as left Ctrl";
  focus_window(session, other);
  ASSERT_TRUE(take_mark(session, probe, &mark));  // the focus comes back
  EXPECT_TRUE(mark.hits.empty()) << "the focus changes released the held Ctrl";
  EXPECT_EQ(mark.held, std::vector<uint32_t>{LEFT_CTRL});
  expect_status(mark, LEFT_CTRL_STATUS, "after the focus came back");
  keys(probe.window, "key a");
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.pairs, (pair_list{{1, 30}})) << "a is typed with Ctrl";
  keys(probe.window, "keyup " + caps);
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.hits, std::vector<int>{-static_cast<int>(LEFT_CTRL)}) << "one release";
  EXPECT_EQ(mark.scans, std::vector<int>{29 + 128});
  EXPECT_TRUE(mark.held.empty());
  expect_status(mark, RELEASED_STATUS, "after the release");
}

TEST_F(SecondCtrlKeyTest, HeldAtStartItIsCtrlFromTheStart) {
  keys(other, "keydown " + caps);
  ASSERT_NO_FATAL_FAILURE(start_probe());
  probe_mark mark;
  keys(probe.window, "key a");
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.pairs, (pair_list{{1, 30}})) << "a is typed with Ctrl";
  EXPECT_EQ(mark.held, std::vector<uint32_t>{LEFT_CTRL});
  keys(probe.window, "keyup " + caps);
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.hits, std::vector<int>{-static_cast<int>(LEFT_CTRL)});
  EXPECT_TRUE(mark.held.empty());
  expect_status(mark, RELEASED_STATUS, "after the release");
}

TEST_F(SecondCtrlKeyTest, BothHeldAtStartCtrlGoesUpWithTheLastOfThem) {
  const std::string orders[][2] = {{caps, left_ctrl}, {left_ctrl, caps}};
  for (const auto& order : orders) {
    const std::string what = "up first " + order[0] + ", then " + order[1];
    keys(other, "keydown " + caps + " keydown " + left_ctrl);
    ASSERT_NO_FATAL_FAILURE(start_probe());
    probe_mark mark;
    keys(probe.window, "keyup " + order[0] + " key a");
    ASSERT_TRUE(take_mark(session, probe, &mark)) << what;
    EXPECT_EQ(mark.hits, (std::vector<int>{97, -97})) << what;
    EXPECT_EQ(mark.pairs, (pair_list{{1, 30}})) << what << ": a is typed with Ctrl";
    EXPECT_EQ(mark.held, std::vector<uint32_t>{LEFT_CTRL}) << what;
    keys(probe.window, "keyup " + order[1]);
    ASSERT_TRUE(take_mark(session, probe, &mark)) << what;
    EXPECT_EQ(mark.hits, std::vector<int>{-static_cast<int>(LEFT_CTRL)}) << what << ": one release";
    EXPECT_TRUE(mark.held.empty()) << what;
    expect_status(mark, RELEASED_STATUS, what + ": after the release");
    end_program();
  }
}

TEST_F(KeysFoundDownTest, AltBroughtBackByTheFocusDoesNotEndAPause) {
  ASSERT_NO_FATAL_FAILURE(start_probe());
  keys(probe.window, "key Pause");
  keys(other, "keydown Alt_L");
  focus_window(session, probe.window);  // as Alt+Tab brings the window back
  ASSERT_TRUE(wait_for_status(probe, ALT_STATUS_BIT, true)) << "the focus did not bring Alt back";
  keys(probe.window, "keyup Alt_L");
  keys(probe.window, "key 7");
  keys(probe.window, "key 8");
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  EXPECT_EQ(mark.pairs, (pair_list{{56, 9}})) << "7 ends the pause and is not queued; 8 is";
  EXPECT_EQ(mark.hits, (std::vector<int>{-100019, 100308, -100308, -55, 56, -56}));
}

}  // namespace
