/*
 * Reads cells of the emulated text page for tests: one helper turns a 1-based position into a byte
 * address, and the row and attribute readers build on it.
 */
#include "tests/support/screen_text.h"

#include "runtime/core/low_memory.h"

namespace {
const unsigned char* cell(int column, int row) {
  // Column 2 of row 3 lies (2 * 80 + 1) * 2 = 322 bytes into the page.
  return emulated_low_memory + TEXT_MEMORY_OFFSET + ((row - 1) * SCREEN_COLUMNS + (column - 1)) * 2;
}
}  // namespace

std::string screen_row(int row) {
  std::string text;
  for (int column = 1; column <= SCREEN_COLUMNS; ++column) text.push_back(static_cast<char>(cell(column, row)[0]));
  return text;
}

std::string screen_row_trimmed(int row) {
  std::string text = screen_row(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

unsigned screen_attribute(int column, int row) { return cell(column, row)[1]; }
