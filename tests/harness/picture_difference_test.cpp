// What a failing picture check says: the rows of text that differ, read
// from both pictures, not a pixel and two colours.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/expected_screen.h"

namespace {

struct difference_case {
  const char* name;
  std::vector<std::string> shown;
  // The cursor counts as part of the picture: in "cursor only" the rows are equal and just the
  // last cursor field differs, yet row 2 reads '? ?' with it and '?' without.
  expected_cursor shown_cursor;
  std::vector<std::string> expected;
  expected_cursor expected_cursor_at;
  const char* said;  // "" when the pictures are the same
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const difference_case& c, std::ostream* os) { *os << c.name; }

// Rows count from 1, so eight empty strings put the difference in row 9; leading spaces stay in
// the message.
const difference_case CASES[] = {
    {"same", {"how many to loop", "? "}, {3, 2, true}, {"how many to loop", "? "}, {3, 2, true}, ""},
    {"one row", {"", "", "", "", "", "", "", "", " 1 2 3"}, {1, 1, false},
     {"", "", "", "", "", "", "", "", " 1 2 4"}, {1, 1, false}, "row 9: ' 1 2 3' vs ' 1 2 4'"},
    {"two rows", {"a", "b", "c"}, {1, 1, false}, {"x", "b", "y"}, {1, 1, false}, "row 1: 'a' vs 'x'; row 3: 'c' vs 'y'"},
    {"cursor only", {"how many to loop", "? "}, {3, 2, true}, {"how many to loop", "? "}, {3, 2, false},
     "row 2: '? ?' vs '?'"},
};

class PictureDifferenceTest : public ::testing::TestWithParam<difference_case> {};

TEST_P(PictureDifferenceTest, NamesTheRowsOfTextThatDiffer) {
  const difference_case& c = GetParam();
  std::string said;
  // The shown picture goes first, as the message puts the first argument's text before "vs".
  const int pixels = count_differences(expected_screen(c.shown, c.shown_cursor),
                                       expected_screen(c.expected, c.expected_cursor_at), &said);
  // Fails both for a missed difference and for one reported between equal pictures.
  EXPECT_EQ(pixels == 0, std::string(c.said).empty()) << pixels << " pixels differ";
  if (pixels != 0) {
    EXPECT_EQ(said, c.said);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureDifferenceTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<difference_case>& info) {
                           std::string name = info.param.name;
                           // Test names allow no spaces: "one row" becomes "one_row".
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
