// Rows of a cell covered by the text cursor for its start and end lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/display/software_frame.h"

namespace {

struct shape_case {
  int32_t start_line;
  int32_t end_line;
  int32_t cell_height;
  int32_t first_row;  // rows first_row..last_row filled; first_row > last_row: none
  int32_t last_row;
};

uint32_t rows_between(int32_t first, int32_t last) {
  uint32_t mask = 0;
  for (int32_t row = first; row <= last; ++row) mask |= 1u << row;
  return mask;
}

TEST(CursorShape, StartAndEndLinesMapOntoCellRows) {
  const shape_case cases[] = {
      {0, 0, 16, 0, 0},     // E = 0, S = 0: the top row
      {0, 0, 8, 0, 0},
      {5, 0, 16, 1, 0},     // E = 0, S != 0: nothing
      {5, 2, 16, 2, 15},    // 0 < E < S: E to the bottom
      {5, 2, 8, 2, 7},
      {20, 16, 16, 1, 0},   // that run would start below the cell
      {2, 2, 16, 2, 2},     // S = E <= 3: row S
      {3, 3, 8, 3, 3},
      {4, 4, 16, 14, 14},   // S = E > 3: one row, at 14 in a 16-row cell
      {4, 4, 14, 13, 13},
      {9, 9, 8, 7, 7},
      {3, 4, 16, 13, 14},   // S >= 3, E = S + 1: two bottom rows
      {5, 6, 8, 6, 7},
      {3, 5, 16, 12, 14},   // S >= 3, E = S + 2: three bottom rows
      {5, 7, 8, 5, 7},
      {3, 7, 16, 8, 15},    // S >= 3, E > S + 2: bottom half, no row-14 rule
      {3, 7, 14, 7, 13},
      {4, 12, 8, 4, 7},
      {0, 3, 16, 0, 3},     // S <= 1, E <= 3: rows S to E
      {1, 2, 16, 1, 2},
      {0, 1, 8, 0, 1},
      {1, 7, 16, 1, 15},    // S <= 1, E > 3: S to the bottom
      {0, 15, 14, 0, 13},
      {2, 3, 16, 2, 3},     // S = 2
      {2, 4, 16, 12, 14},
      {2, 4, 8, 5, 7},
      {2, 9, 16, 2, 15},
      {2, 5, 14, 2, 13},
  };
  for (const shape_case& c : cases) {
    EXPECT_EQ(cursor_shape_rows(c.start_line, c.end_line, c.cell_height), rows_between(c.first_row, c.last_row))
        << "S=" << c.start_line << " E=" << c.end_line << " h=" << c.cell_height;
  }
}

}  // namespace
