// Key intake: the freeglut callbacks, key_press and key_release, the keys the
// runtime acts on itself, the status bytes, start-up and lock-key sync.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/presenter.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/strings/string_store.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/scripted_modifiers.h"

namespace {

// Drives key intake through its entry points: the character and special key callbacks, the window
// hook, key_press and key_release, and the lock and modifier sync functions. Results are read back
// from the stores these calls share: the held-key list, the key-hit ring, the scan code buffer,
// the keyboard buffer and status bytes in emulated low memory, and the request flags. Those stores
// are global, so tables of independent cases call fresh_keyboard before each case. take_key_hits
// empties the ring as it reads, so tests also call it just to drop entries of no interest before
// the step under test; the other readers change nothing.
class KeyIntakeTest : public scripted_modifiers_test {
 protected:
  // A fresh keyboard between the cases of one test.
  void fresh_keyboard() {
    // The modifier reader is set again after the reset so that glut_modifiers_now, not the held
    // keys, decides what a character callback sees in the next case.
    keyboard_state_reset();
    read_key_modifiers = glut_modifiers;
    reset_runtime_flags();
  }

};

// The copy keeps the list's own order, so a comparison also checks that new keys are appended:
// Shift pressed before 'A' gives Shift, 'A'.
std::vector<uint32_t> held_list() { return std::vector<uint32_t>(held_keys.codes, held_keys.codes + held_keys.count); }

// Reading does not consume, so the bytes add up over a test: a press of 'a' shows {30}, and after
// its release the same call shows {30, 158}.
std::vector<uint8_t> scan_bytes() {
  return std::vector<uint8_t>(scan_code_buffer.bytes, scan_code_buffer.bytes + scan_code_buffer.count);
}

// Key-hit entries (value, keypad flag) waiting, oldest first; consumes them.
std::vector<std::pair<int32_t, int32_t>> take_key_hits() {
  std::vector<std::pair<int32_t, int32_t>> hits;
  while (key_hit_ring.read_index != key_hit_ring.write_index) {
    // Both fields are copied before key_hit_read takes the entry out. The loop relies on that call
    // moving read_index towards write_index; an empty ring gives an empty vector.
    const key_hit_entry& e = key_hit_ring.entries[key_hit_ring.read_index];
    hits.emplace_back(e.value, e.keypad);
    key_hit_read();
  }
  return hits;
}

// Head and tail are byte offsets into a 32-byte ring of two-byte pairs. Adding 32 before the
// remainder handles a tail that has wrapped below the head: head 58 and tail 34 give (34 - 58 +
// 32) % 32 = 8 bytes, so 4 pairs. Equal offsets count as empty.
int buffer_pair_count() {
  const int head = emulated_low_memory[KEYBOARD_HEAD_OFFSET];
  const int tail = emulated_low_memory[KEYBOARD_TAIL_OFFSET];
  return ((tail - head + 32) % 32) / 2;
}

uint8_t status(size_t offset) { return emulated_low_memory[offset]; }

// --- Character and special keys ---

struct character_case {
  unsigned char character;
  int modifiers;
  // The value expected in the ring for the press; the release must give its negative.
  int32_t code;
};

// With Ctrl, 1 to 26 turn back into letters: 1 becomes 97 ('a'), or 65 ('A') with Shift. The
// exceptions are 8, 9 and 13, which stay as they are, and 10, which becomes 13. Without Ctrl, 1
// and 10 pass unchanged, even with Shift and Alt. Character 0 needs a code of its own because 0
// has no negative to mark a release, and key_hit_read returns 0 for an empty ring.
TEST_F(KeyIntakeTest, CharacterKeysUndoTheCtrlLettersAndMapDelete) {
  const character_case cases[] = {
      {1, GLUT_ACTIVE_CTRL, 'a'},
      {1, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 'A'},
      {26, GLUT_ACTIVE_CTRL, 'z'},
      {26, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 'Z'},
      {10, GLUT_ACTIVE_CTRL, 13},                     // Ctrl+Enter
      {10, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 13},
      // Backspace, Tab and Enter are keys of their own, also with Ctrl.
      {8, GLUT_ACTIVE_CTRL, 8},
      {9, GLUT_ACTIVE_CTRL, 9},
      {13, GLUT_ACTIVE_CTRL, 13},
      {13, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 13},
      {27, GLUT_ACTIVE_CTRL, 27},
      {'2', GLUT_ACTIVE_CTRL, '2'},
      {10, 0, 10},
      {1, 0, 1},
      {1, GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_ALT, 1},
      {'a', GLUT_ACTIVE_ALT, 'a'},
      {0, GLUT_ACTIVE_CTRL, static_cast<int32_t>(KEY_CODE_ZERO)},
      {127, 0, static_cast<int32_t>(KEY_DELETE)},
      {127, GLUT_ACTIVE_CTRL, static_cast<int32_t>(KEY_DELETE)},
      {233, 0, 233},
  };
  for (const character_case& c : cases) {
    fresh_keyboard();
    glut_modifiers_now = c.modifiers;
    on_character_key(c.character, 1);
    on_character_key(c.character, 0);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{c.code, 0}, {-c.code, 0}};
    EXPECT_EQ(take_key_hits(), expected) << "character " << int(c.character) << " modifiers " << c.modifiers;
    // The release must work out the same code as the press did; if the two differed, the pressed
    // code would stay in the held list.
    EXPECT_EQ(held_keys.count, 0u) << "character " << int(c.character);
  }
}

TEST_F(KeyIntakeTest, WithoutAStandInTheCtrlLettersFollowTheHeldModifierKeys) {
  // From here on modifiers come from the held-key list instead of glut_modifiers_now, so the same
  // character 1 changes meaning as keys are pressed: 1 with nothing held, 'a' after Ctrl, 'A'
  // after Ctrl and Shift.
  read_key_modifiers = held_key_modifiers;
  on_character_key(1, 1);
  key_press(KEY_RIGHT_CTRL);
  on_character_key(1, 1);
  key_press(KEY_LEFT_SHIFT);
  on_character_key(1, 1);
  key_press(KEY_LEFT_ALT);
  // Left and right keys give the same modifier bit: right Ctrl counts here just as left Shift and
  // left Alt do.
  EXPECT_EQ(held_key_modifiers(), GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_ALT);
  key_release(KEY_RIGHT_CTRL);
  key_release(KEY_LEFT_SHIFT);
  EXPECT_EQ(held_key_modifiers(), GLUT_ACTIVE_ALT);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 0}, {100305, 0}, {'a', 0}, {100304, 0},
                                                             {'A', 0}, {100308, 0}, {-100305, 0}, {-100304, 0}};
  EXPECT_EQ(take_key_hits(), expected);
}

struct special_case {
  int key;
  uint32_t code;  // 0: ignored
};

// Extended keys carry their scan code in the high byte: Up is 0x4800, and 0x48 is 72, the make
// code expected for it in the scan code test. Modifier keys map to the KEY_ codes, so that left
// and right stay distinct.
TEST_F(KeyIntakeTest, SpecialKeysMapToKeyCodes) {
  const special_case cases[] = {
      {GLUT_KEY_F1, 0x3B00},       {GLUT_KEY_F5, 0x3F00},        {GLUT_KEY_F10, 0x4400},
      {GLUT_KEY_F11, 0x8500},      {GLUT_KEY_F12, 0x8600},       {GLUT_KEY_LEFT, 0x4B00},
      {GLUT_KEY_UP, 0x4800},       {GLUT_KEY_RIGHT, 0x4D00},     {GLUT_KEY_DOWN, 0x5000},
      {GLUT_KEY_PAGE_UP, 0x4900},  {GLUT_KEY_PAGE_DOWN, 0x5100}, {GLUT_KEY_HOME, 0x4700},
      {GLUT_KEY_END, 0x4F00},      {GLUT_KEY_INSERT, 0x5200},    {112, KEY_LEFT_SHIFT},
      {113, KEY_RIGHT_SHIFT},      {114, KEY_LEFT_CTRL},         {115, KEY_RIGHT_CTRL},
      {116, KEY_LEFT_ALT},         {117, KEY_RIGHT_ALT},
      // Not in the map: ignored.
      {0, 0}, {13, 0}, {109, 0}, {110, 0}, {111, 0}, {118, 0},
  };
  for (const special_case& c : cases) {
    fresh_keyboard();
    on_special_key(c.key, 1);
    // An ignored key must leave no trace in any store, so the ring, the held list and the keyboard
    // buffer are all checked after the press.
    if (c.code == 0) {
      EXPECT_TRUE(take_key_hits().empty()) << "key " << c.key;
      EXPECT_EQ(held_keys.count, 0u) << "key " << c.key;
      EXPECT_EQ(buffer_pair_count(), 0) << "key " << c.key;
      continue;
    }
    EXPECT_EQ(held_contains(c.code), 1) << "key " << c.key;
    on_special_key(c.key, 0);
    // The code is made signed before it is negated; negating the unsigned value would wrap around
    // to a large positive number.
    const int32_t v = static_cast<int32_t>(c.code);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{v, 0}, {-v, 0}};
    EXPECT_EQ(take_key_hits(), expected) << "key " << c.key;
    // Looks for this one code rather than an empty list, because a press of Insert also adds
    // KEY_INSERT_MODE_ON, which stays after the release.
    EXPECT_EQ(held_contains(c.code), 0) << "key " << c.key;
  }
}

TEST_F(KeyIntakeTest, WindowKeyHookPressesOnPositiveDownAndReleasesOtherwise) {
  window_key_hook(KEY_SYSREQ, 1);
  EXPECT_EQ(held_list(), std::vector<uint32_t>{KEY_SYSREQ});
  window_key_hook(KEY_SYSREQ, -1);
  EXPECT_TRUE(held_list().empty());
  // A second press is needed because 0 has to be shown to release as well as -1; the four expected
  // entries confirm that both releases were queued.
  window_key_hook(KEY_SYSREQ, 1);
  window_key_hook(KEY_SYSREQ, 0);
  EXPECT_TRUE(held_list().empty());
  const int32_t v = static_cast<int32_t>(KEY_SYSREQ);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{v, 0}, {-v, 0}, {v, 0}, {-v, 0}};
  EXPECT_EQ(take_key_hits(), expected);
}

// --- Key-hit values and scan codes ---

struct key_hit_case {
  uint32_t code;
  int32_t value;
  int32_t keypad;
};

// A keypad release negates the value but keeps the flag: 100271 gives (13, 1) and then (-13, 1),
// while the main Enter key gives (13, 0). That flag is what tells the two keys apart in the ring.
TEST_F(KeyIntakeTest, KeypadKeysGiveTheirCharacterOrExtendedCodeWithTheKeypadFlag) {
  const key_hit_case cases[] = {
      {100256, '0', 1},   {100265, '9', 1},   {100266, '.', 1},    {100267, '/', 1},
      {100268, '*', 1},   {100269, '-', 1},   {100270, '+', 1},    {100271, 13, 1},
      {200000, 0x5200, 1}, {200001, 0x4F00, 1}, {200005, 0x4C00, 1}, {200007, 0x4700, 1},
      {200010, 0x5300, 1}, {'a', 'a', 0},     {0x4800, 0x4800, 0}, {0, static_cast<int32_t>(KEY_CODE_ZERO), 0},
  };
  for (const key_hit_case& c : cases) {
    fresh_keyboard();
    key_press(c.code);
    key_release(c.code);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{c.value, c.keypad}, {-c.value, c.keypad}};
    EXPECT_EQ(take_key_hits(), expected) << "code " << c.code;
  }
}

struct scan_case {
  uint32_t code;
  // An empty list means that the key pushes no scan code at all.
  std::vector<uint8_t> make;
  std::vector<uint8_t> release;
};

// A break code is the make code plus 128: 30 becomes 158. Scan codes name the key, not the
// character, so 'a' and 'A' share 30, and left and right Ctrl share 29.
TEST_F(KeyIntakeTest, PressesPushMakeCodesAndReleasesPushBreakCodes) {
  const scan_case cases[] = {
      {'a', {30}, {158}},
      {'A', {30}, {158}},
      {13, {28}, {156}},
      {233, {}, {}},
      {1, {}, {}},
      {0x4800, {72}, {200}},
      {KEY_F11, {87}, {215}},
      {0x0100, {}, {}},
      {100256, {82}, {210}},
      {200010, {83}, {211}},
      {100271, {28}, {156}},
      {KEY_LEFT_SHIFT, {42}, {170}},
      {KEY_RIGHT_SHIFT, {54}, {182}},
      {KEY_LEFT_CTRL, {29}, {157}},
      {KEY_RIGHT_CTRL, {29}, {157}},
      {KEY_LEFT_ALT, {56}, {184}},
      {KEY_RIGHT_ALT, {56}, {184}},
      {KEY_NUM_LOCK, {69}, {197}},
      {KEY_CAPS_LOCK, {58}, {186}},
      {KEY_SCROLL_LOCK, {70}, {198}},
      {KEY_PAUSE, {}, {}},
      {KEY_SYSREQ, {}, {}},
  };
  for (const scan_case& c : cases) {
    fresh_keyboard();
    key_press(c.code);
    EXPECT_EQ(scan_bytes(), c.make) << "press " << c.code;
    // The reset clears the make code so that the break code stands alone. It also means the
    // release is of a key that is not held, which must still push its break code.
    fresh_keyboard();
    key_release(c.code);
    EXPECT_EQ(scan_bytes(), c.release) << "release " << c.code;
  }
}

// A held key as the window layer reports it: repeated presses, one release.
TEST_F(KeyIntakeTest, AHeldKeyIsListedOnceButEachRepeatIsQueued) {
  // The three presses reach the ring and the keyboard buffer three times, but the scan code buffer
  // keeps equal bytes in a row once, so it shows a single 30.
  for (int i = 0; i < 3; ++i) on_character_key('a', 1);
  EXPECT_EQ(held_list(), std::vector<uint32_t>{'a'});
  EXPECT_EQ(buffer_pair_count(), 3);
  EXPECT_EQ(scan_bytes(), std::vector<uint8_t>{30});
  on_character_key('a', 0);
  EXPECT_TRUE(held_list().empty());
  const std::vector<std::pair<int32_t, int32_t>> expected = {{97, 0}, {97, 0}, {97, 0}, {-97, 0}};
  EXPECT_EQ(take_key_hits(), expected);
  EXPECT_EQ(scan_bytes(), (std::vector<uint8_t>{30, 158}));
  EXPECT_EQ(buffer_pair_count(), 3) << "a release never touches the keyboard buffer";
}

// --- Break, Pause, Alt+Enter ---

struct break_case {
  uint32_t code;
  // The Ctrl key pressed before the key under test.
  uint32_t ctrl;  // 0: no Ctrl held
  // Decides between the two outcomes of Break: 0 sets exit_now, 1 leaves it alone and raises bit
  // value 2 in close_request for the program to handle.
  int32_t handles_close;
  uint8_t exit_expected;
  int32_t close_expected;
};

TEST_F(KeyIntakeTest, ARepeatThatGoesOnAsAnotherKeyMovesTheHeldEntryAndItsRelease) {
  on_character_key('a', 1);
  on_special_key(SPECIAL_KEY_SHIFT_L, 1);
  // KEY_MOVED takes 'a' out of the held list without a ring entry or a break code. Without it 'a'
  // would stay held for good, since the window layer from now on reports the key as 'A' and
  // releases it as 'A'.
  on_character_key('a', KEY_MOVED);
  on_character_key('A', 1);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{KEY_LEFT_SHIFT, 'A'}));
  on_character_key('A', 0);
  on_special_key(SPECIAL_KEY_SHIFT_L, 0);
  EXPECT_TRUE(held_list().empty());
  EXPECT_EQ(take_key_hits(),
            (std::vector<std::pair<int32_t, int32_t>>{{'a', 0}, {100304, 0}, {'A', 0}, {-'A', 0}, {-100304, 0}}))
      << "the move itself is no release";
  // Only one 158 appears, from the release of 'A'; the move pushed none between the two 30s.
  EXPECT_EQ(scan_bytes(), (std::vector<uint8_t>{30, 42, 30, 158, 170}));
  // One pair for 'a' and one for 'A'; Shift stores none.
  EXPECT_EQ(buffer_pair_count(), 2);
  // Insert moved to keypad 0 (Shift with Num Lock off): the Insert key is no
  // longer held in the status bytes.
  fresh_keyboard();
  on_special_key(SPECIAL_KEY_INSERT, 1);
  EXPECT_EQ(status(0x418) & 0x80, 0x80);
  on_special_key(SPECIAL_KEY_INSERT, KEY_MOVED);
  EXPECT_EQ(status(0x418) & 0x80, 0x00);
  // The press had switched insert mode on. The move takes away the key itself but not the mode,
  // which outlives the key.
  EXPECT_TRUE(held_list() == std::vector<uint32_t>{KEY_INSERT_MODE_ON});
}

TEST_F(KeyIntakeTest, BreakKeysEndTheProgramOrAskItToClose) {
  const break_case cases[] = {
      {KEY_BREAK, 0, 0, 1, 0},
      {KEY_BREAK, 0, 1, 0, 2},
      {KEY_SCROLL_LOCK, KEY_LEFT_CTRL, 0, 1, 0},
      {KEY_SCROLL_LOCK, KEY_RIGHT_CTRL, 1, 0, 2},
      {KEY_SCROLL_LOCK, 0, 0, 0, 0},  // plain Scroll Lock is no Break
  };
  for (const break_case& c : cases) {
    fresh_keyboard();
    program_handles_close = c.handles_close;
    if (c.ctrl != 0) key_press(c.ctrl);
    // Drops the entry of the Ctrl press, so that anything found in the ring below comes from the
    // key under test.
    take_key_hits();
    key_press(c.code);
    EXPECT_EQ(exit_now.load(), c.exit_expected) << "code " << c.code << " ctrl " << c.ctrl;
    EXPECT_EQ(close_request.load(), c.close_expected) << "code " << c.code << " ctrl " << c.ctrl;
    // A row that expects neither flag is the plain Scroll Lock row. There the press must be queued
    // and must switch the lock on, while a Break must do neither.
    const bool is_break = c.exit_expected != 0 || c.close_expected != 0;
    EXPECT_EQ(take_key_hits().empty(), is_break) << "code " << c.code;
    EXPECT_EQ(held_contains(KEY_SCROLL_LOCK_ON), is_break || c.code != KEY_SCROLL_LOCK ? 0 : 1) << "code " << c.code;
    EXPECT_EQ(buffer_pair_count(), 0);
  }
}

TEST_F(KeyIntakeTest, BreakKeepsTheCloseButtonBit) {
  program_handles_close = 1;
  // close_request is a set of bits: 1 is already there and Break adds 2, giving 3. A plain
  // assignment would lose the earlier request.
  close_request = 1;
  key_press(KEY_BREAK);
  EXPECT_EQ(close_request.load(), 3);
}

TEST_F(KeyIntakeTest, PauseHoldsUntilTheNextKeyWhichIsNotQueued) {
  key_press(KEY_PAUSE);
  EXPECT_EQ(pause_request.load(), 1);
  EXPECT_EQ(event_pending.load(), 1);
  EXPECT_TRUE(take_key_hits().empty());
  // The release of Pause does not count as the next key; it takes a press to end the pause.
  key_release(KEY_PAUSE);
  take_key_hits();
  on_character_key('a', 1);
  EXPECT_EQ(pause_request.load(), 0);
  EXPECT_TRUE(take_key_hits().empty()) << "the key that ends the pause goes nowhere";
  EXPECT_EQ(buffer_pair_count(), 0);
  EXPECT_TRUE(scan_bytes().empty());
  // The release of the key that ended the pause is dropped from the ring here, so that the check
  // after 'b' sees the press of 'b' alone.
  on_character_key('a', 0);
  take_key_hits();
  on_character_key('b', 1);
  EXPECT_EQ(take_key_hits(), (std::vector<std::pair<int32_t, int32_t>>{{'b', 0}}));
  EXPECT_EQ(buffer_pair_count(), 1);
}

TEST_F(KeyIntakeTest, PauseComesFromTheHookOrFromCtrlNumLock) {
  window_key_hook(KEY_PAUSE, 1);
  EXPECT_EQ(pause_request.load(), 1);
  fresh_keyboard();
  key_press(KEY_RIGHT_CTRL);
  // Without this the entry of the Ctrl press would still be in the ring, and the check that Num
  // Lock queued nothing would fail.
  take_key_hits();
  key_press(KEY_NUM_LOCK);
  EXPECT_EQ(pause_request.load(), 1);
  EXPECT_EQ(event_pending.load(), 1);
  EXPECT_TRUE(take_key_hits().empty());
  fresh_keyboard();
  key_press(KEY_NUM_LOCK);
  EXPECT_EQ(pause_request.load(), 0) << "Num Lock alone is no Pause";
}

// Each mode except windowed takes two presses, first plain and then smooth. Going back to windowed
// leaves the smooth flag at 1, and the next round clears it again with the first stretched step.
TEST_F(KeyIntakeTest, AltEnterCyclesTheFullscreenModesAndQueuesNothing) {
  fullscreen_mode = FULLSCREEN_WINDOWED;
  fullscreen_request = FULLSCREEN_NONE_REQUESTED;
  fullscreen_smooth = 0;
  key_press(KEY_LEFT_ALT);
  // Removes the entry of the Alt press, so that the last loop finds nothing but releases of Enter.
  take_key_hits();
  struct step {
    int32_t request;
    int32_t smooth;
  };
  const step expected[] = {
      {FULLSCREEN_STRETCHED, 0},      // stretched
      {FULLSCREEN_STRETCHED, 1},      // the same, smooth
      {FULLSCREEN_SQUARE_PIXELS, 0},  // square pixels
      {FULLSCREEN_SQUARE_PIXELS, 1},  // the same, smooth
      {FULLSCREEN_WINDOWED, 1},       // windowed
      {FULLSCREEN_STRETCHED, 0},      // and round again
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Cleared before each press to show that each one asks for a redraw of its own, even when the
    // mode stays the same and just the smooth flag changes.
    full_redraw_request = 0;
    key_press(13);
    key_release(13);
    EXPECT_EQ(fullscreen_request.load(), expected[i].request) << "press " << i + 1;
    EXPECT_EQ(fullscreen_smooth.load(), expected[i].smooth) << "press " << i + 1;
    EXPECT_EQ(full_redraw_request.load(), 1) << "press " << i + 1;
    // The presenter carries out the request.
    if (fullscreen_request.load() != FULLSCREEN_NONE_REQUESTED) {
      // The steps build on one another: the next press chooses its request from the mode reached
      // so far, so the mode must be taken over and the request cleared before the loop goes on.
      fullscreen_mode = fullscreen_request.load();
      fullscreen_request = FULLSCREEN_NONE_REQUESTED;
    }
  }
  EXPECT_EQ(buffer_pair_count(), 0);
  // Only the releases of Enter reach the key-hit ring.
  for (const auto& hit : take_key_hits()) EXPECT_EQ(hit.first, -13);
}

// --- Status bytes ---

struct status_case {
  std::vector<uint32_t> held;
  // Modifiers and switched states. From the lowest bit: right Shift, left Shift, either Ctrl,
  // either Alt, then Scroll Lock, Num Lock, Caps Lock and insert mode as they are switched on.
  uint8_t byte_417;
  // Keys that are down now: left Ctrl 0x01, left Alt 0x02, SysRq 0x04, Pause 0x08, Scroll Lock
  // 0x10 and Insert 0x80. Together these make 0x9F.
  uint8_t byte_418;
  // 0x10 is set in all rows, even with no key held; right Ctrl adds 0x01 and right Alt 0x02, so
  // both together give 0x13.
  uint8_t byte_496;
};

TEST_F(KeyIntakeTest, StatusBytesFollowTheHeldKeys) {
  const status_case cases[] = {
      {{}, 0x00, 0x00, 0x10},
      {{KEY_RIGHT_SHIFT}, 0x01, 0x00, 0x10},
      {{KEY_LEFT_SHIFT}, 0x02, 0x00, 0x10},
      {{KEY_LEFT_CTRL}, 0x04, 0x01, 0x10},
      {{KEY_RIGHT_CTRL}, 0x04, 0x00, 0x11},
      {{KEY_LEFT_ALT}, 0x08, 0x02, 0x10},
      {{KEY_RIGHT_ALT}, 0x08, 0x00, 0x12},
      {{KEY_SCROLL_LOCK_ON}, 0x10, 0x00, 0x10},
      {{KEY_NUM_LOCK}, 0x20, 0x00, 0x10},
      {{KEY_CAPS_LOCK}, 0x40, 0x00, 0x10},
      {{KEY_INSERT_MODE_ON}, 0x80, 0x00, 0x10},
      {{KEY_SYSREQ}, 0x00, 0x04, 0x10},
      {{KEY_PAUSE}, 0x00, 0x08, 0x10},
      {{KEY_SCROLL_LOCK}, 0x00, 0x10, 0x10},
      {{KEY_INSERT}, 0x00, 0x80, 0x10},
      {{'a', 0x4800, KEY_BREAK}, 0x00, 0x00, 0x10},
      {{KEY_RIGHT_SHIFT, KEY_LEFT_SHIFT, KEY_LEFT_CTRL, KEY_RIGHT_CTRL, KEY_LEFT_ALT, KEY_RIGHT_ALT,
        KEY_SCROLL_LOCK_ON, KEY_NUM_LOCK, KEY_CAPS_LOCK, KEY_INSERT_MODE_ON, KEY_SYSREQ, KEY_PAUSE, KEY_SCROLL_LOCK,
        KEY_INSERT},
       0xFF, 0x9F, 0x13},
  };
  for (const status_case& c : cases) {
    fresh_keyboard();
    emulated_low_memory[KEYBOARD_STATUS_OFFSET_1] = 0xEE;  // every byte is rewritten whole
    emulated_low_memory[KEYBOARD_STATUS_OFFSET_2] = 0xEE;
    emulated_low_memory[KEYBOARD_STATUS_OFFSET_3] = 0xEE;
    // The codes go straight into the held list, because key_press would also act on them: it would
    // start a pause for KEY_PAUSE and toggle the lock for KEY_SCROLL_LOCK. The status bytes must
    // follow from the list alone.
    for (uint32_t code : c.held) held_add(code);
    update_keyboard_status();
    EXPECT_EQ(status(0x417), c.byte_417) << "first code " << (c.held.empty() ? 0 : c.held[0]);
    EXPECT_EQ(status(0x418), c.byte_418) << "first code " << (c.held.empty() ? 0 : c.held[0]);
    EXPECT_EQ(status(0x496), c.byte_496) << "first code " << (c.held.empty() ? 0 : c.held[0]);
  }
}

TEST_F(KeyIntakeTest, ModifierPressesAndReleasesRewriteTheStatusBytes) {
  key_press(KEY_LEFT_SHIFT);
  EXPECT_EQ(status(0x417), 0x02);
  // Adds 0x08 to the 0x02 of left Shift, which gives 0x0A, and adds 0x02 to the constant 0x10 of
  // byte 0x496.
  key_press(KEY_RIGHT_ALT);
  EXPECT_EQ(status(0x417), 0x0A);
  EXPECT_EQ(status(0x496), 0x12);
  key_release(KEY_LEFT_SHIFT);
  EXPECT_EQ(status(0x417), 0x08);
  key_release(KEY_RIGHT_ALT);
  EXPECT_EQ(status(0x417), 0x00);
  EXPECT_EQ(status(0x496), 0x10);
}

// Byte 0x417 shows the mode and byte 0x418 the key. The mode flips on the first press, ignores the
// repeat while the key is held, survives the release and flips back on the next press.
TEST_F(KeyIntakeTest, InsertTogglesInsertModeOncePerPressAndNotWithModifiers) {
  key_press(KEY_INSERT);
  EXPECT_EQ(status(0x417), 0x80);
  EXPECT_EQ(status(0x418), 0x80);
  key_press(KEY_INSERT);  // a repeat
  EXPECT_EQ(status(0x417), 0x80);
  key_release(KEY_INSERT);
  EXPECT_EQ(status(0x417), 0x80);
  EXPECT_EQ(status(0x418), 0x00);
  key_press(KEY_INSERT);
  key_release(KEY_INSERT);
  EXPECT_EQ(status(0x417), 0x00);
  key_press(KEY_LEFT_SHIFT);
  key_press(KEY_INSERT);
  EXPECT_EQ(held_contains(KEY_INSERT_MODE_ON), 0) << "Shift+Insert leaves insert mode";
  // The four pairs are the first press, its repeat, the second press and the one with Shift held.
  EXPECT_EQ(buffer_pair_count(), 4) << "every Insert press is still a key";
}

// As with Insert, 0x10 in byte 0x417 is the switched state and 0x10 in byte 0x418 is the key
// itself, so the release clears only the second.
TEST_F(KeyIntakeTest, ScrollLockKeyTogglesScrollLockOncePerPress) {
  key_press(KEY_SCROLL_LOCK);
  EXPECT_EQ(status(0x417), 0x10);
  EXPECT_EQ(status(0x418), 0x10);
  key_press(KEY_SCROLL_LOCK);  // a repeat
  EXPECT_EQ(status(0x417), 0x10);
  key_release(KEY_SCROLL_LOCK);
  EXPECT_EQ(status(0x418), 0x00);
  key_press(KEY_SCROLL_LOCK);
  EXPECT_EQ(status(0x417), 0x00);
}

// --- Start-up and lock-key sync ---

TEST_F(KeyIntakeTest, StartupLeavesHeldKeysAndStatusButNoQueuedKeys) {
  // This key is never released, so it must still head the held list after start-up although its
  // queued entries are gone.
  key_press('x');  // anything queued before start-up goes too
  lock_key_state state{};
  state.caps_lock = true;
  state.num_lock = true;
  state.scroll_lock = true;
  state.modifiers.left_shift = true;
  state.modifiers.right_alt = true;
  keyboard_startup(state);
  EXPECT_EQ(held_list(),
            (std::vector<uint32_t>{'x', KEY_SCROLL_LOCK_ON, KEY_LEFT_SHIFT, KEY_RIGHT_ALT, KEY_CAPS_LOCK, KEY_NUM_LOCK}));
  EXPECT_EQ(status(0x417), 0x10 | 0x20 | 0x40 | 0x02 | 0x08);
  // Stays 0 with Alt held, because this byte has a bit for left Alt but none for right Alt.
  EXPECT_EQ(status(0x418), 0x00);
  EXPECT_EQ(status(0x496), 0x12);
  // A result of 0 means that the ring is empty; the empty string below says the same of the
  // keyboard buffer.
  EXPECT_EQ(key_hit_read(), 0);
  EXPECT_EQ(read_key_string()->length, 0);
  EXPECT_EQ(pause_request.load(), 0);
}

// Ctrl with Num Lock is Pause and Ctrl with Scroll Lock is Break when the keys are pressed. States
// merely found at start-up must set the held list and the status bytes without setting off either
// action.
TEST_F(KeyIntakeTest, StartupWithCtrlDownAndNumLockOnDoesNotPause) {
  lock_key_state state{};
  state.num_lock = true;
  state.modifiers.left_ctrl = true;
  state.scroll_lock_key_down = true;
  keyboard_startup(state);
  EXPECT_EQ(pause_request.load(), 0);
  EXPECT_EQ(event_pending.load(), 0);
  EXPECT_EQ(exit_now.load(), 0);
  EXPECT_EQ(held_contains(KEY_NUM_LOCK), 1);
  EXPECT_EQ(status(0x417) & 0x24, 0x24) << "Num Lock and Ctrl";
}

TEST_F(KeyIntakeTest, SyncFollowsCapsNumAndScrollLock) {
  lock_key_state state{};
  state.caps_lock = true;
  sync_lock_keys_with(state);
  EXPECT_EQ(take_key_hits(), (std::vector<std::pair<int32_t, int32_t>>{{100301, 0}}));
  EXPECT_EQ(status(0x417), 0x40);
  // A lock stays in the held list for as long as it is switched on, not just while its key is
  // down.
  EXPECT_EQ(held_list(), std::vector<uint32_t>{KEY_CAPS_LOCK});
  sync_lock_keys_with(state);
  EXPECT_TRUE(take_key_hits().empty()) << "no change, no press";
  state.caps_lock = false;
  state.num_lock = true;
  state.scroll_lock = true;
  sync_lock_keys_with(state);
  // Scroll Lock changed as well but queues nothing; it appears only in the status byte and the
  // held list.
  EXPECT_EQ(take_key_hits(), (std::vector<std::pair<int32_t, int32_t>>{{-100301, 0}, {100300, 0}}));
  EXPECT_EQ(status(0x417), 0x30);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{KEY_SCROLL_LOCK_ON, KEY_NUM_LOCK}));
  // Caps Lock on and off gives 58 and 186, then Num Lock on gives 69. The change of Scroll Lock
  // pushes no scan code.
  EXPECT_EQ(scan_bytes(), (std::vector<uint8_t>{58, 186, 69}));
  state = lock_key_state{};
  sync_lock_keys_with(state);
  EXPECT_EQ(status(0x417), 0x00);
  EXPECT_TRUE(held_list().empty());
  EXPECT_EQ(buffer_pair_count(), 0);
}

struct focus_case {
  const char* name;
  std::vector<uint32_t> held;  // before
  x_modifier_keys down;        // the modifier keys now
  // True when the window gains the focus, false when it loses it. Releases are made up for in both
  // cases, missing presses only on gaining it.
  bool focused;
  std::vector<uint32_t> held_after;
  std::vector<std::pair<int32_t, int32_t>> hits;
  std::vector<uint8_t> scans;
  uint8_t byte_417;
};

TEST_F(KeyIntakeTest, FocusChangesBringTheModifierKeysInLine) {
  // Left and right Shift, left and right Ctrl, left and right Alt.
  const x_modifier_keys none = {false, false, false, false, false, false};
  const x_modifier_keys left_ctrl = {false, false, true, false, false, false};
  const x_modifier_keys right_shift = {false, true, false, false, false, false};
  const x_modifier_keys all = {true, true, true, true, true, true};
  const focus_case cases[] = {
      {"alt released elsewhere", {KEY_LEFT_ALT}, none, true, {}, {{-100308, 0}}, {184}, 0x00},
      {"released while leaving", {KEY_LEFT_ALT}, none, false, {}, {{-100308, 0}}, {184}, 0x00},
      {"ctrl pressed elsewhere", {}, left_ctrl, true, {KEY_LEFT_CTRL}, {{100306, 0}}, {29}, 0x04},
      {"a key down is not pressed on leaving", {}, left_ctrl, false, {}, {}, {}, 0x00},
      {"nothing changed", {KEY_RIGHT_SHIFT, 'a'}, right_shift, true, {KEY_RIGHT_SHIFT, 'a'}, {}, {}, 0x01},
      {"other keys are left alone", {'a', KEY_INSERT}, none, true, {'a', KEY_INSERT}, {}, {}, 0x00},
      {"all six went up",
       {KEY_RIGHT_ALT, KEY_LEFT_SHIFT, KEY_RIGHT_CTRL, KEY_LEFT_ALT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL},
       none,
       true,
       {},
       {{-100304, 0}, {-100303, 0}, {-100306, 0}, {-100305, 0}, {-100308, 0}, {-100307, 0}},
       {170, 182, 157, 184},  // equal break codes in a row are kept once
       0x00},
      {"all six went down",
       {},
       all,
       true,
       {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL, KEY_RIGHT_CTRL, KEY_LEFT_ALT, KEY_RIGHT_ALT},
       {{100304, 0}, {100303, 0}, {100306, 0}, {100305, 0}, {100308, 0}, {100307, 0}},
       {42, 54, 29, 56},
       0x0F},
  };
  for (const focus_case& c : cases) {
    fresh_keyboard();
    // Sets up the starting state without queueing anything, so the ring and the scan codes checked
    // below come from the sync alone.
    for (uint32_t code : c.held) held_add(code);
    update_keyboard_status();
    sync_modifier_keys(c.down, c.focused);
    EXPECT_EQ(held_list(), c.held_after) << c.name;
    // The entries come in the fixed order of the modifier table, left before right for Shift, Ctrl
    // and Alt, however the keys were ordered in the held list.
    EXPECT_EQ(take_key_hits(), c.hits) << c.name;
    EXPECT_EQ(scan_bytes(), c.scans) << c.name;
    EXPECT_EQ(status(0x417) & 0x0F, c.byte_417) << c.name;
    EXPECT_EQ(buffer_pair_count(), 0) << c.name << ": modifier keys store no pair";
  }
}

TEST_F(KeyIntakeTest, AModifierFoundDownWhenTheFocusComesDoesNotEndAPause) {
  const x_modifier_keys left_alt = {false, false, false, false, true, false};
  key_press(KEY_PAUSE);
  key_release(KEY_PAUSE);
  // Alt enters the held list here, but unlike a key_press this must not count as the key that ends
  // the pause.
  sync_modifier_keys(left_alt, true);
  EXPECT_EQ(pause_request.load(), 1) << "Alt brought back by the focus ended the pause";
  EXPECT_EQ(held_list(), std::vector<uint32_t>{KEY_LEFT_ALT});
  key_release(KEY_LEFT_ALT);
  take_key_hits();
  on_character_key('7', 1);
  EXPECT_EQ(pause_request.load(), 0) << "the first key typed ends the pause";
  EXPECT_EQ(buffer_pair_count(), 0) << "and goes no further";
  on_character_key('8', 1);
  EXPECT_EQ(buffer_pair_count(), 1);
}

TEST_F(KeyIntakeTest, OnceTheWindowReportsTheLocksTheMainLoopLeavesThemAlone) {
  lock_key_state on{};
  on.caps_lock = true;
  on.num_lock = true;
  on.scroll_lock = true;
  const lock_key_state off{};
  sync_lock_keys_with(on);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{KEY_SCROLL_LOCK_ON, KEY_CAPS_LOCK, KEY_NUM_LOCK}));
  // The first report from the window takes over the lock states. After it, sync_lock_keys_with has
  // no effect until the keyboard is reset.
  sync_window_lock_keys(off);
  EXPECT_TRUE(held_list().empty());
  // The main loop's connection may not have heard of the change yet.
  sync_lock_keys_with(on);
  EXPECT_TRUE(held_list().empty()) << "the main loop undid the window's lock states";
  sync_window_lock_keys(on);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{KEY_SCROLL_LOCK_ON, KEY_CAPS_LOCK, KEY_NUM_LOCK}));
  // Three changes of two entries each: on, off and on again. The ignored main loop call adds
  // nothing, and Scroll Lock is followed without entries.
  EXPECT_EQ(take_key_hits(), (std::vector<std::pair<int32_t, int32_t>>{{100301, 0},
                                                                       {100300, 0},
                                                                       {-100301, 0},
                                                                       {-100300, 0},
                                                                       {100301, 0},
                                                                       {100300, 0}}));
  fresh_keyboard();
  sync_lock_keys_with(on);
  EXPECT_EQ(held_list(), (std::vector<uint32_t>{KEY_SCROLL_LOCK_ON, KEY_CAPS_LOCK, KEY_NUM_LOCK}))
      << "a fresh keyboard is followed by the main loop again";
}

TEST_F(KeyIntakeTest, NumLockSwitchedOnWithCtrlHeldIsPause) {
  key_press(KEY_LEFT_CTRL);
  lock_key_state state{};
  state.num_lock = true;
  state.modifiers.left_ctrl = true;
  // A lock that the sync finds newly on is treated as a press, so the combination with the held
  // Ctrl counts as Pause, unlike at start-up.
  sync_lock_keys_with(state);
  EXPECT_EQ(pause_request.load(), 1);
  EXPECT_EQ(event_pending.load(), 1);
}

// Both threads change the held list, the ring and the status bytes at once. Nothing reads the ring
// while they run, so it must be able to hold all the entries; the keyboard buffer is far smaller
// and is not checked.
TEST_F(KeyIntakeTest, WindowAndMainLoopThreadsChangeTheStoresTogether) {
  constexpr int ROUNDS = 1500;  // 6000 key-hit entries: below the ring's 8191
  std::thread window([] {
    for (int i = 0; i < ROUNDS; ++i) {
      key_press('a');
      key_release('a');
    }
  });
  std::thread main_loop([] {
    lock_key_state on{};
    on.caps_lock = true;
    const lock_key_state off{};
    for (int i = 0; i < ROUNDS; ++i) {
      sync_lock_keys_with(on);
      sync_lock_keys_with(off);
    }
  });
  window.join();
  main_loop.join();
  std::vector<int32_t> letter;
  std::vector<int32_t> caps;
  // The two threads may interleave in any way, so their entries are split by key first. Within one
  // key, presses and releases must still alternate, starting with a press, and none may be
  // missing.
  for (const auto& hit : take_key_hits()) (hit.first == 97 || hit.first == -97 ? letter : caps).push_back(hit.first);
  ASSERT_EQ(letter.size(), static_cast<size_t>(2 * ROUNDS));
  ASSERT_EQ(caps.size(), static_cast<size_t>(2 * ROUNDS));
  for (int i = 0; i < 2 * ROUNDS; ++i) {
    ASSERT_EQ(letter[i], i % 2 == 0 ? 97 : -97) << i;
    ASSERT_EQ(caps[i], i % 2 == 0 ? 100301 : -100301) << i;
  }
  // Both threads end with a release, so a code left here, or a bit left in the status byte, would
  // mean that one thread's change was overwritten by the other's.
  EXPECT_TRUE(held_list().empty());
  EXPECT_EQ(status(0x417), 0x00);
}

}  // namespace
