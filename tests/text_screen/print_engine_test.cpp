// PRINT on the destination page: wrapping, the held-back line end, control
// characters, scrolling, print zones and attributes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/seams.h"
#include "tests/text_screen/text_screen_fixture.h"

namespace {

// The delays the bell asked for, in place of sleeping them.
std::vector<uint32_t> bell_delays;

void record_bell_delay(uint32_t milliseconds) { bell_delays.push_back(milliseconds); }

class PrintTest : public text_screen_test {
 protected:
  // bell_delays is shared by the tests of one process, so it is emptied for each. The hook goes in
  // after the base fixture has set up the runtime.
  void SetUp() override {
    text_screen_test::SetUp();
    bell_delays.clear();
    bell_sleep_hook = record_bell_delay;
  }
};

// The usual sequence for one item: ensure_fits decides on a new line, print_string writes the
// text, and a separate empty print ends the line.
TEST_F(PrintTest, PromptThenLineEnd) {
  std::string prompt = "how many to loop";
  string_descriptor s = descriptor_of(prompt);
  ensure_fits(&s);
  print_string(&s, 0);
  print("", 1);
  // The prompt has 16 characters, so 64 spaces complete the 80 columns.
  EXPECT_EQ(row_text(1), prompt + std::string(64, ' '));
  for (int32_t col = 1; col <= 16; ++col) EXPECT_EQ(attr_at(col, 1), 7);
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 2);
  EXPECT_EQ(page()->pending_newline, 0);
}

// The text fills column 80 and a line end is asked for as well. Together they move down one row,
// not two, so 'y' lands directly below.
TEST_F(PrintTest, FullLineWithLineEndLeavesNoEmptyLine) {
  print(std::string(80, 'a'), 1);
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 2);
  EXPECT_EQ(page()->pending_newline, 0);
  print("y", 0);
  EXPECT_EQ(char_at(1, 2), 'y');
}

// Writing column 80 without a line end does not move the cursor down. It stays on column 80 and
// pending_newline records the line end still owed; the next output pays it.
TEST_F(PrintTest, FullLineHoldsItsLineEndBack) {
  print(std::string(80, 'a'), 0);
  EXPECT_EQ(page()->cursor_column, 80);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_EQ(page()->pending_newline, 1);

  print("", 1);  // the line end, exactly once
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 2);
  EXPECT_EQ(page()->pending_newline, 0);

  print("x", 0);
  EXPECT_EQ(char_at(1, 2), 'x');
  EXPECT_EQ(page()->cursor_column, 2);
  EXPECT_EQ(page()->cursor_row, 2);
  // An owed line end paid twice would have pushed the text to row 3.
  EXPECT_EQ(row_text(3), std::string(80, ' '));
}

TEST_F(PrintTest, HeldLineEndIsPaidBeforeTheNextText) {
  print(std::string(80, 'a'), 0);
  print("", 0);  // nothing to print: still owed
  EXPECT_EQ(page()->pending_newline, 1);
  EXPECT_EQ(page()->cursor_row, 1);
  // The owed line end is paid before the first byte, so 'b' starts row 2 and does not overwrite
  // column 80.
  print("bc", 0);
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
  EXPECT_EQ(char_at(1, 2), 'b');
  EXPECT_EQ(char_at(2, 2), 'c');
  EXPECT_EQ(page()->pending_newline, 0);
}

TEST_F(PrintTest, LongStringWrapsByteByByte) {
  // The 79 dashes leave column 80 for 'a'. The line end owed after it is paid within the same
  // call, because 'b' still follows.
  print(std::string(79, '-') + "ab", 0);
  EXPECT_EQ(char_at(80, 1), 'a');
  EXPECT_EQ(char_at(1, 2), 'b');
  EXPECT_EQ(page()->cursor_column, 2);
  EXPECT_EQ(page()->cursor_row, 2);
  EXPECT_EQ(page()->pending_newline, 0);
}

// A start position on an 80-column row, the arguments for print, and the cursor state expected
// afterwards. A newline of 1 asks print to end the line.
struct tab_case {
  int32_t start_column;
  const char* text;
  int32_t newline;
  int32_t column, row;
  uint8_t pending;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It gives failures a readable case in place of raw bytes.
void PrintTo(const tab_case& c, std::ostream* os) {
  *os << "tab from column " << c.start_column << " newline " << c.newline;
}

class TabTest : public text_screen_test, public ::testing::WithParamInterface<tab_case> {};

TEST_P(TabTest, StopsAtTheNextColumn8kPlus1) {
  const tab_case& c = GetParam();
  // The dots make the spaces a tab writes visible; on a blank row they could not be told from
  // cells it skipped.
  fill_row(1, '.', 7);
  place_cursor(c.start_column, 1);
  print(c.text, c.newline);
  EXPECT_EQ(page()->cursor_column, c.column);
  EXPECT_EQ(page()->cursor_row, c.row);
  EXPECT_EQ(page()->pending_newline, c.pending);
  // Last column the tab must have blanked. From column 70 the cursor ends on 73, so 70 to 72 are
  // spaces. If a line end is owed or the cursor is on row 2, the spaces run through column 80.
  int32_t end = c.row == 1 ? (c.pending ? 80 : c.column - 1) : 80;
  for (int32_t col = c.start_column; col <= end; ++col) EXPECT_EQ(char_at(col, 1), ' ') << col;
  // The cell before the start must keep its dot. Starting in column 1 there is no such cell.
  if (c.start_column > 1) {
    EXPECT_EQ(char_at(c.start_column - 1, 1), '.');
  }
}

// From column 76 the next stop would be 81, past the row: five spaces fill 76 to 80 and the line
// end moves to column 1 of row 2. From column 80 one space completes the row, then 'z' goes to row
// 2 and leaves the cursor in column 2.
INSTANTIATE_TEST_SUITE_P(
    stops, TabTest,
    ::testing::Values(tab_case{1, "\t", 0, 9, 1, 0}, tab_case{8, "\t", 0, 9, 1, 0},
                      tab_case{9, "\t", 0, 17, 1, 0}, tab_case{70, "\t", 0, 73, 1, 0},
                      // At the end of the line the last space holds the line end back...
                      tab_case{79, "\t", 0, 80, 1, 1},
                      // ...or, with more to come or a line end asked for, takes it.
                      tab_case{80, "\tz", 0, 2, 2, 0}, tab_case{76, "\t", 1, 1, 2, 0}));

// Tabs on pages of other widths. Each runs in a child process with a time
// limit, so a tab that never ends fails instead of hanging the suite; the
// child reports where the cursor ended and how many spaces were written.
struct page_tab_case {
  int32_t width;
  int32_t start_column;
  const char* text;
  int32_t newline;
  int32_t column, row;
  int32_t pending;
  // Spaces expected on the whole page, which starts out filled with dots, so spaces written on a
  // second row count as well.
  int32_t spaces;
};

void PrintTo(const page_tab_case& c, std::ostream* os) {
  *os << "width " << c.width << " from column " << c.start_column << " newline " << c.newline;
}

// The cases reach row 3 at most, so they stay within the page.
constexpr int32_t TAB_PAGE_ROWS = 5;
constexpr unsigned TAB_TIME_LIMIT_SECONDS = 5;

class PageTabDeathTest : public text_screen_test, public ::testing::WithParamInterface<page_tab_case> {
 protected:
  void SetUp() override {
    // In this style the child starts the test program afresh and runs this test up to the
    // EXPECT_EXIT, so the page is set up again in the child. The flag has to be set before that
    // statement is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    text_screen_test::SetUp();
  }
};

// Builds both the line the child prints and the pattern the parent expects, so the two cannot
// drift apart. The text is letters, digits and spaces, which stand for themselves in a regular
// expression.
std::string tab_outcome(int32_t column, int32_t row, int32_t pending, int32_t spaces) {
  return "column " + std::to_string(column) + " row " + std::to_string(row) + " pending " +
         std::to_string(pending) + " spaces " + std::to_string(spaces);
}

TEST_P(PageTabDeathTest, EndsOnAnyPageWidth) {
  const page_tab_case& c = GetParam();
  const int32_t image = image_create(c.width, TAB_PAGE_ROWS, 0);
  ASSERT_NE(image, 0);
  // The image is not a page of the screen, hence page number -1. print writes through
  // destination_page, so this is what puts the odd width to the test.
  page_reference_set(&destination_page, -1, image);
  for (int32_t row = 1; row <= TAB_PAGE_ROWS; ++row) fill_row(row, '.', 7);
  place_cursor(c.start_column, 1);
  // Passes if the child exits with 0 and its stderr is exactly the expected line; the anchors keep
  // "spaces 1" from matching "spaces 12". A tab that never ends is killed by the alarm signal,
  // which is not an exit with code 0. The cursor and cells change in the child alone, so the
  // result has to come back as text.
  EXPECT_EXIT(
      {
        alarm(TAB_TIME_LIMIT_SECONDS);
        print(c.text, c.newline);
        int32_t spaces = 0;
        for (int32_t row = 1; row <= TAB_PAGE_ROWS; ++row) {
          for (int32_t col = 1; col <= c.width; ++col) spaces += char_at(col, row) == ' ' ? 1 : 0;
        }
        const std::string outcome =
            tab_outcome(page()->cursor_column, page()->cursor_row, page()->pending_newline, spaces);
        std::fprintf(stderr, "%s\n", outcome.c_str());
        end_process(0);
      },
      ::testing::ExitedWithCode(0), "^" + tab_outcome(c.column, c.row, c.pending, c.spaces) + "\n$");
}

// Width 20 from column 17 with a line end: four spaces finish row 1, eight more cross row 2 to
// column 9, and the line end goes to row 3, 12 spaces in all. Width 2 with two tabs: the first
// fills row 1 and takes its line end because more follows, the second fills row 2 and holds its
// own back, 4 spaces.
INSTANTIATE_TEST_SUITE_P(
    widths, PageTabDeathTest,
    ::testing::Values(
        // No column of the form 8k + 1 follows on the line: the tab ends with
        // the line, holding its end back like any last byte...
        page_tab_case{1, 1, "\t", 0, 1, 1, 1, 1}, page_tab_case{4, 3, "\t", 0, 4, 1, 1, 2},
        page_tab_case{7, 1, "\t", 0, 7, 1, 1, 7},
        // ...or taking it when more follows or a line end is asked for.
        page_tab_case{1, 1, "\tz", 0, 1, 2, 1, 1}, page_tab_case{3, 2, "\tz", 0, 2, 2, 0, 2},
        page_tab_case{5, 1, "\t", 1, 1, 2, 0, 5}, page_tab_case{6, 4, "\t", 1, 1, 2, 0, 3},
        page_tab_case{7, 7, "\tz", 0, 2, 2, 0, 1}, page_tab_case{2, 1, "\t\t", 0, 2, 2, 1, 4},
        // From 8 columns on, the next column 8k + 1, wrapping when needed.
        page_tab_case{8, 1, "\t", 0, 8, 1, 1, 8}, page_tab_case{12, 3, "\t", 0, 9, 1, 0, 6},
        page_tab_case{10, 9, "\tz", 0, 10, 2, 0, 10}, page_tab_case{20, 17, "\t", 1, 1, 3, 0, 12},
        page_tab_case{30, 25, "\t", 0, 30, 1, 1, 6}));

TEST_F(PrintTest, BackspaceAndEscapeAreGlyphs) {
  print("\x08\x1b", 0);
  EXPECT_EQ(char_at(1, 1), 8);
  EXPECT_EQ(char_at(2, 1), 27);
  EXPECT_EQ(page()->cursor_column, 3);
}

TEST_F(PrintTest, EveryOtherByteIsAGlyph) {
  // The ten bytes that act instead of printing. The other 246 must each write their own value into
  // a cell.
  const std::vector<int> controls = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31};
  for (int c = 0; c < 256; ++c) {
    bool is_control = false;
    for (int k : controls) is_control |= (k == c);
    if (is_control) continue;
    // Going back to the same cell keeps wrapping and scrolling out of the loop, so the cursor
    // always has to end in column 6 of row 5.
    place_cursor(5, 5);
    print(std::string(1, static_cast<char>(c)), 0);
    ASSERT_EQ(char_at(5, 5), c) << "byte " << c;
    ASSERT_EQ(page()->cursor_column, 6) << "byte " << c;
    ASSERT_EQ(page()->cursor_row, 5) << "byte " << c;
  }
}

// With the flag set, bytes that would ring, tab, clear or move take one cell each like a letter:
// six bytes leave the cursor in column 7 of the same row.
TEST_F(PrintTest, ControlCharactersPrintAsGlyphsWhenAsked) {
  control_chars_as_glyphs = 1;
  print(std::string("\x07\x09\x0a\x0c\x0d\x1c", 6), 0);
  const uint8_t expected[] = {7, 9, 10, 12, 13, 28};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(char_at(i + 1, 1), expected[i]);
  EXPECT_EQ(page()->cursor_column, 7);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_TRUE(bell_delays.empty());  // the bell did not ring
}

// The pair is not folded into one line end. The carriage return ends row 1, the line feed ends the
// empty row 2, and 'b' begins row 3.
TEST_F(PrintTest, CarriageReturnAndLineFeedEachEndALine) {
  print("a\r\nb", 0);
  EXPECT_EQ(char_at(1, 1), 'a');
  EXPECT_EQ(row_text(2), std::string(80, ' '));
  EXPECT_EQ(char_at(1, 3), 'b');
  EXPECT_EQ(page()->cursor_row, 3);
  EXPECT_EQ(page()->cursor_column, 2);
}

// The line feed moves to row 2 and the line end asked for moves on to row 3. Unlike a full row, a
// line feed does not absorb the line end after it.
TEST_F(PrintTest, LineFeedAtTheEndWithLineEndLeavesAnEmptyLine) {
  print("a\n", 1);
  EXPECT_EQ(page()->cursor_row, 3);
  EXPECT_EQ(page()->cursor_column, 1);
}

struct move_case {
  uint8_t code;
  int32_t column, row;
  int32_t to_column, to_row;
};

void PrintTo(const move_case& c, std::ostream* os) {
  *os << "code " << int(c.code) << " at (" << c.column << "," << c.row << ")";
}

class CursorMoveTest : public text_screen_test, public ::testing::WithParamInterface<move_case> {};

// Moves the cursor by one control byte and then checks the page row by row, since a move must not
// write any cell.
TEST_P(CursorMoveTest, MovesWithinTheViewOnly) {
  const move_case& c = GetParam();
  place_cursor(c.column, c.row);
  print(std::string(1, static_cast<char>(c.code)), 0);
  EXPECT_EQ(page()->cursor_column, c.to_column);
  EXPECT_EQ(page()->cursor_row, c.to_row);
  for (int32_t row = 1; row <= 25; ++row) ASSERT_TRUE(row_is(row, ' ', 7)) << "row " << row;
}

// The view ends at row 24 here. Right from (80,5) wraps to (1,6), but from (80,24) it stays, as
// the next row is outside the view. Left from (1,5) goes to (80,4). On row 25 left and right move
// within the row, up and down do nothing, and home still goes to (1,1).
INSTANTIATE_TEST_SUITE_P(
    moves, CursorMoveTest,
    ::testing::Values(
        // 28 right
        move_case{28, 5, 5, 6, 5}, move_case{28, 80, 5, 1, 6}, move_case{28, 79, 24, 80, 24},
        move_case{28, 80, 24, 80, 24}, move_case{28, 80, 25, 80, 25}, move_case{28, 5, 25, 6, 25},
        // 29 left
        move_case{29, 5, 5, 4, 5}, move_case{29, 1, 5, 80, 4}, move_case{29, 1, 1, 1, 1},
        move_case{29, 1, 25, 1, 25}, move_case{29, 5, 25, 4, 25}, move_case{29, 1, 24, 80, 23},
        // 30 up
        move_case{30, 5, 5, 5, 4}, move_case{30, 5, 1, 5, 1}, move_case{30, 5, 24, 5, 23},
        move_case{30, 5, 25, 5, 25},
        // 31 down
        move_case{31, 5, 5, 5, 6}, move_case{31, 5, 1, 5, 2}, move_case{31, 5, 24, 5, 24},
        move_case{31, 5, 25, 5, 25},
        // 11 home
        move_case{11, 40, 10, 1, 1}, move_case{11, 40, 25, 1, 1}));

// Under a view of rows 5-20, cursor left at column 1 stays on the view's top
// row, below the view and on the page's first row; on any other row it goes
// to the last column of the row above, also above the view.
class NarrowViewCursorLeftTest : public text_screen_test, public ::testing::WithParamInterface<move_case> {};

TEST_P(NarrowViewCursorLeftTest, StaysOnlyWhereTheRowAboveIsBarred) {
  const move_case& c = GetParam();
  // Set directly on the page, leaving rows 1 to 4 above the view and 21 to 25 below it.
  page()->view_top = 5;
  page()->view_bottom = 20;
  place_cursor(c.column, c.row);
  print("\x1d", 0);
  EXPECT_EQ(page()->cursor_column, c.to_column);
  EXPECT_EQ(page()->cursor_row, c.to_row);
}

// Row 21 is the first below the view: stepping back from it would enter the view from outside, so
// the cursor stays. The last case, column 7 to 6 on row 3, shows that the limits concern column 1
// alone.
INSTANTIATE_TEST_SUITE_P(
    rows, NarrowViewCursorLeftTest,
    ::testing::Values(move_case{29, 1, 3, 80, 2}, move_case{29, 1, 2, 80, 1}, move_case{29, 1, 1, 1, 1},
                      move_case{29, 1, 5, 1, 5}, move_case{29, 1, 6, 80, 5}, move_case{29, 1, 20, 80, 19},
                      move_case{29, 1, 21, 1, 21}, move_case{29, 1, 25, 1, 25}, move_case{29, 7, 3, 6, 3}));

// The cursor starts on row 1, above the view, so home has to move it down to row 5 and not to the
// top of the page.
TEST_F(PrintTest, HomeGoesToTheTopRowOfTheView) {
  page()->view_top = 5;
  page()->view_bottom = 20;
  place_cursor(40, 1);
  print("\x0b", 0);
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 5);
}

TEST_F(PrintTest, LineEndOnTheBottomRowScrollsTheView) {
  // A letter per row, 'A' for row 1 to 'Y' for row 25, shows where a row came from. After one
  // scroll, row 1 must hold 'B'.
  for (int32_t row = 1; row <= 25; ++row) fill_row(row, static_cast<uint8_t>('A' + row - 1), 0x1E);
  // The row scrolled in takes the page's current colours, 0x94 for 20 on 1, while the rows that
  // moved keep their own 0x1E.
  page()->fore_color = 20;
  page()->back_color = 1;
  place_cursor(7, 24);
  print("", 1);
  for (int32_t row = 1; row <= 23; ++row) {
    EXPECT_TRUE(row_is(row, static_cast<uint8_t>('A' + row), 0x1E)) << "row " << row;
  }
  EXPECT_TRUE(row_is(24, ' ', 0x94));
  // Row 25 lies below the view and does not take part in the scroll.
  EXPECT_TRUE(row_is(25, 'Y', 0x1E));
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 24);
}

TEST_F(PrintTest, ScrollingKeepsRowsOutsideTheView) {
  for (int32_t row = 1; row <= 25; ++row) fill_row(row, static_cast<uint8_t>('A' + row - 1), 7);
  page()->view_top = 5;
  page()->view_bottom = 10;
  place_cursor(1, 10);
  print("z", 1);
  for (int32_t row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    // Rows 5 to 8 each receive the letter of the row below. The old row 10, with 'z' over its
    // first 'J', ends up on row 9, and row 10 is blank.
    if (row >= 5 && row <= 8) {
      EXPECT_TRUE(row_is(row, static_cast<uint8_t>('A' + row), 7));
    } else if (row == 9) {
      EXPECT_EQ(char_at(1, 9), 'z');
      EXPECT_EQ(row_text(9).substr(1), std::string(79, 'J'));
    } else if (row == 10) {
      EXPECT_TRUE(row_is(10, ' ', 7));
    } else {
      EXPECT_TRUE(row_is(row, static_cast<uint8_t>('A' + row - 1), 7));
    }
  }
  EXPECT_EQ(page()->cursor_row, 10);
}

// Text can be written on row 25, which does not belong to the view. The line end then scrolls the
// view by one row and brings the cursor back to the view's bottom row, not past the page; 'q'
// stays where it was.
TEST_F(PrintTest, CursorBelowTheViewLandsOnItsBottomRow) {
  fill_row(24, 'X', 7);
  place_cursor(10, 25);
  print("q", 1);
  EXPECT_EQ(char_at(10, 25), 'q');
  EXPECT_EQ(char_at(1, 23), 'X');  // the view scrolled once
  EXPECT_TRUE(row_is(24, ' ', 7));
  EXPECT_EQ(page()->cursor_row, 24);
  EXPECT_EQ(page()->cursor_column, 1);
}

TEST_F(PrintTest, ManyLinesKeepTheCursorInTheView) {
  for (int32_t i = 1; i <= 100; ++i) print(" " + std::to_string(i) + " ", 1);
  EXPECT_EQ(page()->cursor_row, 24);
  EXPECT_EQ(row_text(23).substr(0, 5), " 100 ");
  EXPECT_EQ(row_text(1).substr(0, 4), " 78 ");
  EXPECT_TRUE(row_is(24, ' ', 7));
  EXPECT_TRUE(row_is(25, ' ', 7));
}

struct fits_case {
  int32_t column;
  int32_t length;
  uint8_t pending;
  int32_t to_column, to_row;
};

void PrintTo(const fits_case& c, std::ostream* os) {
  *os << c.length << " bytes at column " << c.column << " pending " << int(c.pending);
}

class EnsureFitsTest : public text_screen_test, public ::testing::WithParamInterface<fits_case> {};

TEST_P(EnsureFitsTest, StartsANewLineOnlyWhenNeeded) {
  const fits_case& c = GetParam();
  place_cursor(c.column, 1);
  // Set by hand, without a full row, to test ensure_fits alone. The last check shows that it
  // leaves the flag as it found it: paying the line end is up to the print that follows.
  page()->pending_newline = c.pending;
  std::string text(static_cast<size_t>(c.length), 'n');
  string_descriptor s = descriptor_of(text);
  ensure_fits(&s);
  EXPECT_EQ(page()->cursor_column, c.to_column);
  EXPECT_EQ(page()->cursor_row, c.to_row);
  EXPECT_EQ(page()->pending_newline, c.pending);
}

// Ten bytes from column 71 end on column 80 and fit; from 72 they would end on 81, so a new line
// starts. 200 bytes at column 1 stay, as no row could hold them. With a line end owed, nothing
// moves, because the next print starts a new row anyway.
INSTANTIATE_TEST_SUITE_P(cases, EnsureFitsTest,
                         ::testing::Values(fits_case{71, 10, 0, 71, 1}, fits_case{75, 10, 0, 1, 2},
                                           fits_case{72, 10, 0, 1, 2}, fits_case{80, 1, 0, 80, 1},
                                           fits_case{1, 200, 0, 1, 1}, fits_case{75, 10, 1, 75, 1},
                                           fits_case{75, 0, 0, 75, 1}));

struct zone_case {
  int32_t column;
  int32_t to_column;
  uint8_t pending;
};

void PrintTo(const zone_case& c, std::ostream* os) { *os << "from column " << c.column; }

class ZoneTest : public text_screen_test, public ::testing::WithParamInterface<zone_case> {};

TEST_P(ZoneTest, MovesToTheNextZone) {
  const zone_case& c = GetParam();
  fill_row(1, '.', 7);
  place_cursor(c.column, 1);
  zone_advance();
  EXPECT_EQ(page()->cursor_column, c.to_column);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_EQ(page()->pending_newline, c.pending);
  // With a line end owed, column 80 itself was blanked; otherwise the spaces stop just before the
  // new cursor column, whose dot must remain.
  int32_t end = c.pending ? 80 : c.to_column - 1;
  for (int32_t col = c.column; col <= end; ++col) EXPECT_EQ(char_at(col, 1), ' ') << col;
  if (!c.pending) {
    EXPECT_EQ(char_at(c.to_column, 1), '.');
  }
}

// Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. From 57 the cursor ends on 80 with
// spaces in 57 to 79 and no line end owed. From 80 the one space fills the last column and leaves
// a line end owed.
INSTANTIATE_TEST_SUITE_P(zones, ZoneTest,
                         ::testing::Values(zone_case{1, 15, 0}, zone_case{2, 15, 0}, zone_case{14, 15, 0},
                                           zone_case{15, 29, 0}, zone_case{29, 43, 0}, zone_case{43, 57, 0},
                                           // No room for a fifth full zone: spaces run to column 80.
                                           zone_case{57, 80, 0}, zone_case{70, 80, 0},
                                           zone_case{80, 80, 1}));

// Paying the owed line end is the whole effect: the cursor stops in column 1 of row 2 and does not
// go on to column 15.
TEST_F(PrintTest, ZoneAdvancePaysAnOwedLineEnd) {
  print(std::string(80, 'a'), 0);
  zone_advance();
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 2);
  EXPECT_EQ(page()->pending_newline, 0);
  EXPECT_EQ(row_text(2), std::string(80, ' '));
}

TEST_F(PrintTest, ZoneAdvanceReturnsWhileAnErrorIsPending) {
  place_cursor(3, 1);
  pending_error.store(5);
  zone_advance();
  EXPECT_EQ(page()->cursor_column, 3);
}

// With space_string null the result is the same as usual, column 1 to 15, so zone_advance must not
// depend on that string.
TEST_F(PrintTest, ZoneAdvanceWorksBeforeTheStringStoreExists) {
  space_string = nullptr;
  zone_advance();
  EXPECT_EQ(page()->cursor_column, 15);
}

struct color_case {
  uint32_t fore, back;
  uint8_t attribute;
};

void PrintTo(const color_case& c, std::ostream* os) { *os << "fore " << c.fore << " back " << c.back; }

class AttributeTest : public text_screen_test, public ::testing::WithParamInterface<color_case> {};

TEST_P(AttributeTest, PrintedCellsCarryTheColours) {
  page()->fore_color = GetParam().fore;
  page()->back_color = GetParam().back;
  print("Qz", 0);
  EXPECT_EQ(attr_at(1, 1), GetParam().attribute);
  EXPECT_EQ(attr_at(2, 1), GetParam().attribute);
  // The cell after the text keeps attribute 7: colours take effect on the cells written, not on
  // the page as a whole.
  EXPECT_EQ(attr_at(3, 1), 7);
  // Unlike print, put_cell writes at the cursor and leaves it where it is, as the last check
  // shows.
  put_cell('W');
  EXPECT_EQ(char_at(3, 1), 'W');
  EXPECT_EQ(attr_at(3, 1), GetParam().attribute);
  EXPECT_EQ(page()->cursor_column, 3);
}

// The low four bits of the foreground stay in place, the background goes into bits 4 to 6, and the
// 16 in a foreground becomes bit 7. So 20 on 1 gives 0x80 + 0x10 + 0x04 = 0x94.
INSTANTIATE_TEST_SUITE_P(colours, AttributeTest,
                         ::testing::Values(color_case{7, 0, 0x07}, color_case{20, 1, 0x94},
                                           color_case{15, 7, 0x7F}, color_case{31, 7, 0xFF},
                                           color_case{16, 0, 0x80}, color_case{0, 4, 0x40}));

TEST_F(PrintTest, FormFeedClearsTheViewAndTheLastRow) {
  for (int32_t row = 1; row <= 25; ++row) fill_row(row, 'X', 0x1E);
  place_cursor(30, 10);
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // 'c' would become part of the number.
  print("ab\x0c" "c", 0);
  EXPECT_EQ(char_at(1, 1), 'c');
  EXPECT_EQ(row_text(1).substr(1), std::string(79, ' '));
  // Row 25 is outside the view, yet the form feed blanks it too. The cleared cells get attribute 7
  // and lose the 0x1E they had.
  for (int32_t row = 2; row <= 25; ++row) EXPECT_TRUE(row_is(row, ' ', 7)) << "row " << row;
  EXPECT_EQ(page()->cursor_column, 2);
  EXPECT_EQ(page()->cursor_row, 1);
}

TEST_F(PrintTest, BellPrintsNothing) {
  place_cursor(4, 3);
  print("\x07", 0);
  EXPECT_EQ(page()->cursor_column, 4);
  EXPECT_EQ(page()->cursor_row, 3);
  for (int32_t row = 1; row <= 25; ++row) ASSERT_TRUE(row_is(row, ' ', 7)) << "row " << row;
}

TEST_F(PrintTest, EachBellPausesThePrintingThreadOnce) {
  EXPECT_EQ(start_seams().bell_sleep, &sleep_ms);  // outside tests the pause is real
  print("\x07", 0);
  EXPECT_EQ(bell_delays, (std::vector<uint32_t>{250}));
  bell_delays.clear();
  // Split for the same reason: 'b' is a hex digit and would be read into the escape. Two bells
  // give two entries of 250, and the letters around them print as usual.
  print("a\x07" "b\x07", 1);
  EXPECT_EQ(bell_delays, (std::vector<uint32_t>{250, 250}));
  EXPECT_EQ(char_at(1, 1), 'a');
  EXPECT_EQ(char_at(2, 1), 'b');
  EXPECT_EQ(page()->cursor_column, 1);
  EXPECT_EQ(page()->cursor_row, 2);
  bell_delays.clear();
  // Nothing is cleared between this print and the final check, so the empty list covers both plain
  // text and the bell under a pending error.
  print("no bell", 0);
  pending_error.store(5);
  print("\x07", 0);  // a pending error: nothing happens, not even the pause
  EXPECT_TRUE(bell_delays.empty());
}

TEST_F(PrintTest, PendingErrorMakesPrintDoNothing) {
  // Leaves a line end owed before the error is set, so the test can see that neither new text nor
  // a request for a line end pays it while the error is pending.
  print(std::string(80, 'a'), 0);
  pending_error.store(5);
  print("abc", 1);
  print("", 1);
  EXPECT_EQ(page()->cursor_column, 80);
  EXPECT_EQ(page()->cursor_row, 1);
  EXPECT_EQ(page()->pending_newline, 1);
  EXPECT_TRUE(row_is(2, ' ', 7));
}

// The descriptor points at the test's own buffer, so a print that advanced its data pointer or
// counted its length down would show here.
TEST_F(PrintTest, PrintingLeavesTheStringAlone) {
  std::string text = "keep me";
  string_descriptor s = descriptor_of(text);
  print_string(&s, 1);
  EXPECT_EQ(s.length, 7);
  EXPECT_EQ(s.data, reinterpret_cast<uint8_t*>(text.data()));
  EXPECT_EQ(text, "keep me");
}

// A null descriptor counts as empty text: without the line end the cursor does not move, with it
// the cursor goes to row 2.
TEST_F(PrintTest, NoStringPrintsNothingButCanEndTheLine) {
  print_string(nullptr, 0);
  EXPECT_EQ(page()->cursor_column, 1);
  print_string(nullptr, 1);
  EXPECT_EQ(page()->cursor_row, 2);
}

}  // namespace
