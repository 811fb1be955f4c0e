// Reads the default 80 x 25 text page (page 0 in text memory) as text.
#pragma once
#include <string>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

// Row (1-based) with trailing blanks kept: exactly 80 characters.
std::string screen_row(int row);
// The same with trailing spaces removed.
std::string screen_row_trimmed(int row);
// Attribute byte of a cell (1-based column and row).
unsigned screen_attribute(int column, int row);
