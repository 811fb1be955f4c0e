// Translation of key presses into keyboard-buffer pairs, and the layout of
// key_translation_table.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/strings/string_store.h"
#include "tests/support/runtime_setup.h"

namespace {

// Stands in for freeglut's modifier mask. A plain variable is enough because the fixture zeroes it
// before each test and a case sets it before its key.
int glut_modifiers_now = 0;
// Has the signature read_key_modifiers needs, so the keyboard code can be given a modifier mask
// with no window or real key events.
int glut_modifiers() { return glut_modifiers_now; }

using pair_list = std::vector<std::pair<int, int>>;

// The pairs waiting in the keyboard buffer, oldest first, left in place.
pair_list waiting_pairs() {
  // Walks the ring with a local copy of the head, so the stored head and tail stay as they were
  // and the function can be called again with the same result. Equal head and tail mean an empty
  // ring. Both must be even offsets from 30 to 60, or the walk would miss the tail.
  pair_list pairs;
  uint8_t head = emulated_low_memory[KEYBOARD_HEAD_OFFSET];
  const uint8_t tail = emulated_low_memory[KEYBOARD_TAIL_OFFSET];
  while (head != tail) {
    // Head and tail count from 0x400, so a head of 30 reads the character at 0x41E and the scan
    // code at 0x41F.
    pairs.emplace_back(emulated_low_memory[0x400 + head], emulated_low_memory[0x401 + head]);
    // Slots are two bytes wide and the ring covers offsets 30 to 61: after the slot at 60 the next
    // offset would be 62, which becomes 30.
    head = head + 2 == 62 ? 30 : head + 2;
  }
  return pairs;
}

class key_translation_test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    glut_modifiers_now = 0;
    read_key_modifiers = glut_modifiers;
  }
  // The cases press modifier keys and never release them, so the reset here keeps held keys and
  // stored pairs from reaching later tests in the same process.
  void TearDown() override { reset_runtime(); }
};

// Picks the entry point a case goes through: on_character_key, on_special_key, or key_press
// directly with a key code.
enum input_kind { CHARACTER, SPECIAL, CODE };

struct translation_case {
  const char* name;
  input_kind kind;
  uint32_t input;           // character, freeglut special key or key code
  // Unlisted elements are zero-initialised, so {} means no modifier and a list of two ends itself.
  uint32_t modifiers[3];    // modifier keys held (0 ends the list)
  pair_list expected;       // empty: nothing stored
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// translation_case. Failures then show the case name instead of the raw bytes.
void PrintTo(const translation_case& c, std::ostream* os) { *os << c.name; }

// An expected pair is the character byte, then the scan byte. A table value above 255 supplies
// both: Ctrl+Tab is 0x9400, giving {0, 0x94}. A smaller one is paired with the row's scan code:
// Ctrl+Backspace is 127 in a row with scan 14, giving {127, 14}. A zero value in a keyed row
// stores nothing, as for keypad 0 with Num Lock and Alt. Codes without a row pass through split
// into bytes, so 233 gives {233, 0} and 0x0100 gives {0, 1}.
const translation_case TRANSLATION_CASES[] = {
    // Character keys through on_character_key.
    {"digit 5", CHARACTER, '5', {}, {{53, 6}}},
    {"ctrl a", CHARACTER, 1, {KEY_LEFT_CTRL}, {{1, 30}}},
    {"ctrl shift a", CHARACTER, 1, {KEY_LEFT_CTRL, KEY_LEFT_SHIFT}, {{1, 30}}},
    {"ctrl enter", CHARACTER, 10, {KEY_RIGHT_CTRL}, {{10, 28}}},
    {"delete", CHARACTER, 127, {}, {{0, 83}}},
    {"character 0", CHARACTER, 0, {}, {{0, 0}}},
    {"upper case letter", CHARACTER, 'A', {KEY_RIGHT_SHIFT}, {{65, 30}}},
    // Key codes given to key_press.
    {"shift tab", CODE, 9, {KEY_LEFT_SHIFT}, {{0, 15}}},
    {"alt a", CODE, 97, {KEY_LEFT_ALT}, {{0, 30}}},
    {"ctrl 2", CODE, 50, {KEY_LEFT_CTRL}, {{0, 3}}},
    {"alt esc", CODE, 27, {KEY_RIGHT_ALT}, {}},
    {"above 126 untranslated", CODE, 233, {}, {{233, 0}}},
    {"code 0", CODE, 0, {}, {{0, 0}}},
    {"backspace", CODE, 8, {}, {{8, 14}}},
    {"ctrl backspace", CODE, 8, {KEY_LEFT_CTRL}, {{127, 14}}},
    {"alt backspace", CODE, 8, {KEY_LEFT_ALT}, {{0, 14}}},
    {"ctrl tab", CODE, 9, {KEY_LEFT_CTRL}, {{0, 0x94}}},
    {"enter", CODE, 13, {}, {{13, 28}}},
    {"alt space", CODE, 32, {KEY_LEFT_ALT}, {{32, 57}}},
    {"shift esc", CODE, 27, {KEY_LEFT_SHIFT}, {{27, 1}}},
    {"ctrl 6", CODE, '6', {KEY_LEFT_CTRL}, {{30, 7}}},
    {"ctrl caret", CODE, '^', {KEY_LEFT_CTRL}, {{30, 7}}},
    {"ctrl minus", CODE, '-', {KEY_LEFT_CTRL}, {{31, 12}}},
    {"ctrl underscore", CODE, '_', {KEY_LEFT_CTRL}, {{31, 12}}},
    {"ctrl equals gives nothing", CODE, '=', {KEY_LEFT_CTRL}, {}},
    {"ctrl 1 gives nothing", CODE, '1', {KEY_LEFT_CTRL}, {}},
    {"ctrl backslash", CODE, '\\', {KEY_LEFT_CTRL}, {{28, 43}}},
    {"alt bar", CODE, '|', {KEY_LEFT_ALT}, {{0, 0x2B}}},
    {"exclamation", CODE, '!', {}, {{33, 2}}},
    {"alt exclamation", CODE, '!', {KEY_LEFT_ALT}, {{0, 0x78}}},
    {"alt 0", CODE, '0', {KEY_LEFT_ALT}, {{0, 0x81}}},
    {"ctrl open bracket", CODE, '[', {KEY_LEFT_CTRL}, {{27, 26}}},
    {"question mark", CODE, '?', {KEY_LEFT_SHIFT}, {{63, 53}}},
    {"tilde", CODE, '~', {}, {{126, 41}}},
    {"ctrl q", CODE, 'q', {KEY_LEFT_CTRL}, {{17, 16}}},
    {"ctrl M", CODE, 'M', {KEY_LEFT_CTRL}, {{13, 50}}},
    {"alt Z", CODE, 'Z', {KEY_LEFT_ALT}, {{0, 44}}},
    {"alt beats ctrl", CODE, 'a', {KEY_LEFT_CTRL, KEY_LEFT_ALT}, {{0, 30}}},
    {"ctrl beats shift", CODE, 9, {KEY_LEFT_SHIFT, KEY_RIGHT_CTRL}, {{0, 0x94}}},
    {"right ctrl counts", CODE, 'a', {KEY_RIGHT_CTRL}, {{1, 30}}},
    {"control character without a row", CODE, 1, {}, {{1, 0}}},
    {"shift key stores nothing", CODE, KEY_LEFT_SHIFT, {}, {}},
    {"sysreq stores nothing", CODE, KEY_SYSREQ, {}, {}},
    // Extended keys.
    {"f1", SPECIAL, GLUT_KEY_F1, {}, {{0, 59}}},
    {"shift f1", SPECIAL, GLUT_KEY_F1, {KEY_LEFT_SHIFT}, {{0, 84}}},
    {"ctrl f1", SPECIAL, GLUT_KEY_F1, {KEY_LEFT_CTRL}, {{0, 0x5E}}},
    {"f10", SPECIAL, GLUT_KEY_F10, {}, {{0, 68}}},
    {"alt f10", SPECIAL, GLUT_KEY_F10, {KEY_LEFT_ALT}, {{0, 0x71}}},
    {"f11", SPECIAL, GLUT_KEY_F11, {}, {{0, 0x85}}},
    {"ctrl f11", SPECIAL, GLUT_KEY_F11, {KEY_LEFT_CTRL}, {{0, 0x89}}},
    {"shift f12", SPECIAL, GLUT_KEY_F12, {KEY_RIGHT_SHIFT}, {{0, 0x86}}},
    {"alt f12", SPECIAL, GLUT_KEY_F12, {KEY_RIGHT_ALT}, {{0, 0x8C}}},
    {"up", SPECIAL, GLUT_KEY_UP, {}, {{0, 72}}},
    {"ctrl up", SPECIAL, GLUT_KEY_UP, {KEY_LEFT_CTRL}, {{0, 0x8D}}},
    {"shift page down", SPECIAL, GLUT_KEY_PAGE_DOWN, {KEY_LEFT_SHIFT}, {{0, 81}}},
    {"alt delete", CODE, KEY_DELETE, {KEY_LEFT_ALT}, {{0, 0xA3}}},
    {"extended code without a row", CODE, 0x0100, {}, {{0, 1}}},
    // Keypad codes: 100256+ with Num Lock on, 200000+ with Num Lock off.
    {"keypad 0 num lock", CODE, 100256, {}, {{48, 82}}},
    {"keypad 0 num lock shift", CODE, 100256, {KEY_LEFT_SHIFT}, {{0, 82}}},
    {"keypad 0 num lock ctrl", CODE, 100256, {KEY_LEFT_CTRL}, {{0, 0x92}}},
    {"keypad 0 num lock alt", CODE, 100256, {KEY_LEFT_ALT}, {}},
    {"keypad insert", CODE, 200000, {}, {{0, 82}}},
    {"keypad insert shift", CODE, 200000, {KEY_LEFT_SHIFT}, {{48, 82}}},
    {"keypad 5 num lock", CODE, 100261, {}, {{53, 76}}},
    {"keypad centre", CODE, 200005, {}, {{0, 76}}},
    {"keypad 9 num lock", CODE, 100265, {}, {{57, 73}}},
    {"keypad period num lock", CODE, 100266, {}, {{46, 83}}},
    {"keypad delete", CODE, 200010, {}, {{0, 83}}},
    {"keypad slash", CODE, 100267, {}, {{47, 53}}},
    {"keypad slash shift", CODE, 100267, {KEY_LEFT_SHIFT}, {{47, 53}}},
    {"keypad star alt", CODE, 100268, {KEY_LEFT_ALT}, {{0, 0x37}}},
    {"keypad minus ctrl", CODE, 100269, {KEY_LEFT_CTRL}, {{0, 0x8E}}},
    {"keypad plus", CODE, 100270, {}, {{43, 78}}},
    {"keypad enter", CODE, 100271, {}, {{13, 28}}},
    {"keypad enter ctrl", CODE, 100271, {KEY_LEFT_CTRL}, {{10, 28}}},
    {"keypad enter alt", CODE, 100271, {KEY_LEFT_ALT}, {{0, 0xA6}}},
};

class KeyTranslationCasesTest : public key_translation_test,
                              public ::testing::WithParamInterface<translation_case> {};

// Presses the modifiers first, then the key under test, and compares the whole buffer, so a
// missing, extra or reordered pair fails.
TEST_P(KeyTranslationCasesTest, PressStoresThePair) {
  const translation_case& c = GetParam();
  int glut = 0;
  // Modifiers are supplied in two ways that must agree: as pressed keys, and as the freeglut mask
  // gathered in glut. The mask has one bit for both sides, so left and right Shift set the same
  // one.
  for (uint32_t modifier : c.modifiers) {
    if (modifier == 0) break;
    key_press(modifier);
    if (modifier == KEY_LEFT_SHIFT || modifier == KEY_RIGHT_SHIFT) glut |= GLUT_ACTIVE_SHIFT;
    if (modifier == KEY_LEFT_CTRL || modifier == KEY_RIGHT_CTRL) glut |= GLUT_ACTIVE_CTRL;
    if (modifier == KEY_LEFT_ALT || modifier == KEY_RIGHT_ALT) glut |= GLUT_ACTIVE_ALT;
  }
  glut_modifiers_now = glut;
  // Fatal on failure, because a pair left by a modifier would make the comparison below
  // misleading.
  ASSERT_TRUE(waiting_pairs().empty()) << "modifier keys store nothing";
  switch (c.kind) {
    // The second argument, 1, marks a press rather than a release.
    case CHARACTER: on_character_key(static_cast<unsigned char>(c.input), 1); break;
    case SPECIAL: on_special_key(static_cast<int>(c.input), 1); break;
    case CODE: key_press(c.input); break;
  }
  EXPECT_EQ(waiting_pairs(), c.expected);
}

// Case names become test names, which must be unique and may not hold spaces: "ctrl shift a" runs
// as ctrl_shift_a. A new case should use just letters, digits and spaces.
INSTANTIATE_TEST_SUITE_P(table, KeyTranslationCasesTest, ::testing::ValuesIn(TRANSLATION_CASES),
                         [](const ::testing::TestParamInfo<translation_case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

// --- The table itself ---

bool is_keyed_character_row(int row) { return row == 8 || row == 9 || row == 13 || row == 27 || (row >= 32 && row <= 126); }

// The rows concerned are 0 to 7, 10 to 12, 14 to 26, 28 to 31 and 127 to 255. Their scan column is
// zero, which agrees with code 1 pressed alone giving {1, 0}.
TEST(KeyTranslationTableLayout, CharacterRowsWithoutAKeyHoldOnlyTheirLabel) {
  for (int row = 0; row < 256; ++row) {
    if (is_keyed_character_row(row)) continue;
    EXPECT_EQ(key_translation_table.row[row][KEY_COLUMN_LABEL], row) << "row " << row;
    for (int column = 1; column < KEY_TRANSLATION_COLUMNS; ++column) {
      EXPECT_EQ(key_translation_table.row[row][column], 0) << "row " << row << " column " << column;
    }
  }
}

// Shift makes no difference here because the code is already the shifted character: '?' with Shift
// held gives 63, the same as in the plain column.
TEST(KeyTranslationTableLayout, PrintableRowsGiveThemselvesPlainAndShifted) {
  for (int row = 33; row <= 126; ++row) {
    const int32_t* r = key_translation_table.row[row];
    EXPECT_NE(r[KEY_COLUMN_SCAN], 0) << "row " << row;
    EXPECT_EQ(r[2], row) << "row " << row;
    EXPECT_EQ(r[3], row) << "row " << row;
    // Columns from 6 on hold values for the Num Lock states, which just the keypad rows fill.
    for (int column = 6; column < KEY_TRANSLATION_COLUMNS; ++column) EXPECT_EQ(r[column], 0) << "row " << row;
    // The label names the key, not the character, so a capital carries its lower case letter: row
    // 65 is labelled 97.
    const int expected_label = row >= 'A' && row <= 'Z' ? row + 32 : row;
    EXPECT_EQ(r[KEY_COLUMN_LABEL], expected_label) << "row " << row;
  }
}

// With Ctrl or Alt held, either character of a key must give the same result. Rows 'm' and 'M'
// both have scan 50, Ctrl value 13 and Alt value 0x3200.
TEST(KeyTranslationTableLayout, BothCharactersOfAKeyShareScanCtrlAndAlt) {
  const std::pair<char, char> keys[] = {{'1', '!'}, {'2', '@'}, {'6', '^'}, {'0', ')'}, {'-', '_'}, {'=', '+'},
                                        {'[', '{'}, {']', '}'}, {';', ':'}, {'\'', '"'}, {'`', '~'}, {'\\', '|'},
                                        {',', '<'}, {'.', '>'}, {'/', '?'}, {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}};
  for (const auto& [first, second] : keys) {
    for (int column = 1; column <= 5; ++column) {
      // Columns 2 and 3 hold the plain and shifted characters, which differ between the two rows.
      // The label in column 0 is left out of the loop because '1' and '!' are labelled
      // differently.
      if (column == 2 || column == 3) continue;
      EXPECT_EQ(key_translation_table.row[static_cast<int>(first)][column],
                key_translation_table.row[static_cast<int>(second)][column])
          << first << second << " column " << column;
    }
  }
}

// The columns run in table order: label, scan code, then one value per modifier state, beginning
// with plain, Shift, Ctrl and Alt.
struct full_row {
  int row;
  int32_t columns[KEY_TRANSLATION_COLUMNS];
};

// Extended keys sit at 256 plus the high byte of their code, which need not be the scan column:
// 0x8500 is in row 256 + 133 = 389, though its scan column holds 87. Keypad rows start at 512, and
// code 100256 + n has row 512 + n, so 100271 is row 527.
const full_row FULL_ROWS[] = {
    {8, {8, 14, 8, 8, 127, 0x0E00, 0, 0, 0, 0}},
    {9, {9, 15, 9, 0x0F00, 0x9400, 0, 0, 0, 0, 0}},
    {32, {32, 57, 32, 32, 32, 32, 0, 0, 0, 0}},
    {65, {97, 30, 65, 65, 1, 0x1E00, 0, 0, 0, 0}},
    {'@', {'@', 3, '@', '@', 0x0300, 0x7900, 0, 0, 0, 0}},
    {'m', {'m', 50, 'm', 'm', 13, 0x3200, 0, 0, 0, 0}},
    {256 + 59, {0x3B00, 59, 0x3B00, 0x5400, 0x5E00, 0x6800, 0, 0, 0, 0}},
    {256 + 68, {0x4400, 68, 0x4400, 0x5D00, 0x6700, 0x7100, 0, 0, 0, 0}},
    {389, {0x8500, 87, 0x8500, 0x8500, 0x8900, 0x8B00, 0, 0, 0, 0}},
    {390, {0x8600, 88, 0x8600, 0x8600, 0x8A00, 0x8C00, 0, 0, 0, 0}},
    {256 + 82, {0x5200, 82, 0x5200, 0x5200, 0x9200, 0xA200, 0, 0, 0, 0}},
    {256 + 80, {0x5000, 80, 0x5000, 0x5000, 0x9100, 0xA000, 0, 0, 0, 0}},
    {512, {100256, 82, 0x5200, 48, 0x9200, 0, 48, 0, 0, 0x5200}},
    {517, {100261, 76, 0x4C00, 53, 0x8F00, 0, 53, 0, 0, 0x4C00}},
    {522, {100266, 83, 0x5300, 46, 0x9300, 0, 46, 0, 0, 0x5300}},
    {524, {100268, 55, 42, 42, 0x9600, 0x3700, 42, 0, 0, 42}},
    {527, {100271, 28, 13, 13, 10, 0xA600, 13, 0, 0, 13}},
};

TEST(KeyTranslationTableLayout, RowsHoldTheStatedColumns) {
  for (const full_row& expected : FULL_ROWS) {
    for (int column = 0; column < KEY_TRANSLATION_COLUMNS; ++column) {
      EXPECT_EQ(key_translation_table.row[expected.row][column], expected.columns[column])
          << "row " << expected.row << " column " << column;
    }
  }
}

TEST(KeyTranslationTableLayout, OnlyTheTwentyTwoExtendedKeysHaveRows) {
  // Collects the high bytes of the extended codes that have a row, in rising order, so the
  // comparison with the sorted list below catches both a missing key and an unexpected one.
  std::vector<int> keyed;
  for (int row = 256; row < 512; ++row) {
    bool any = false;
    for (int column = 0; column < KEY_TRANSLATION_COLUMNS; ++column) any |= key_translation_table.row[row][column] != 0;
    // One nonzero column is enough to count as keyed, so a half-filled stray row is reported too.
    if (any) keyed.push_back(row - 256);
    for (int column = 6; column < KEY_TRANSLATION_COLUMNS; ++column) {
      EXPECT_EQ(key_translation_table.row[row][column], 0) << "row " << row;
    }
  }
  const std::vector<int> expected = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72,
                                     73, 75, 77, 79, 80, 81, 82, 83, 0x85, 0x86};
  EXPECT_EQ(keyed, expected);
}

// State s is in column 2 + s. States 4 and 7 serve Num Lock without and with Shift, which swaps
// the two meanings: row 512 has 0x5200 plain and 48 shifted, so state 4 holds 48 and state 7 holds
// 0x5200. That matches code 100256 giving {48, 82} alone and {0, 82} with Shift.
TEST(KeyTranslationTableLayout, KeypadRowsRepeatShiftInState4AndPlainInState7) {
  for (int row = 512; row < 528; ++row) {
    const int32_t* r = key_translation_table.row[row];
    EXPECT_NE(r[KEY_COLUMN_SCAN], 0) << "row " << row;
    EXPECT_EQ(r[2 + 4], r[2 + 1]) << "row " << row;
    EXPECT_EQ(r[2 + 7], r[2 + 0]) << "row " << row;
    // States 5 and 6 stay empty. Ctrl with Num Lock on still gives the ordinary Ctrl value from
    // state 2: code 100256 yields 0x92, the high byte of 0x9200 in row 512.
    EXPECT_EQ(r[2 + 5], 0) << "row " << row;
    EXPECT_EQ(r[2 + 6], 0) << "row " << row;
  }
}

}  // namespace
