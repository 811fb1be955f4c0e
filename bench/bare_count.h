// The floor for counting: per number only what the screen model forces. The
// classic text of a whole single value by std::to_chars, its cells on an
// 80 x 25 page, and one block move of rows 1-24 per line.
#pragma once
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace bare {
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int VIEW_ROWS = 24;
constexpr size_t ROW_BYTES = COLUMNS * 2;
constexpr uint8_t ATTRIBUTE = 7;
constexpr float EXPONENT_FORM_FROM = 1e7f;

// ' 123' below 1E+07, else ' 1.234568E+07'.
inline size_t classic_whole_number(float value, char* out) {
  out[0] = ' ';
  if (value < EXPONENT_FORM_FROM)
    return 1 + static_cast<size_t>(std::to_chars(out + 1, out + 16, static_cast<uint32_t>(value)).ptr - (out + 1));
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 6).ptr;
  const char* e = std::find(digits, end, 'e');
  const char* mantissa_end = e;
  while (mantissa_end[-1] == '0') --mantissa_end;
  if (mantissa_end[-1] == '.') --mantissa_end;
  size_t n = 1;
  for (const char* p = digits; p < mantissa_end; ++p) out[n++] = *p;
  out[n++] = 'E';
  out[n++] = e[1];
  const char* exponent = e + 2;
  if (end - exponent < 2) out[n++] = '0';
  for (const char* p = exponent; p < end; ++p) out[n++] = *p;
  return n;
}

// Prints " n " for n = 1..count on a page, scrolling as the program does.
// Returns the page's first byte so that the work cannot be dropped.
inline uint8_t bare_count(uint32_t count) {
  static uint8_t page[ROWS * ROW_BYTES];
  for (size_t i = 0; i < sizeof page; i += 2) page[i] = ' ', page[i + 1] = ATTRIBUTE;
  int row = 3;
  for (uint32_t i = 1; i <= count; ++i) {
    char text[20];
    const size_t length = classic_whole_number(static_cast<float>(i), text);
    text[length] = ' ';
    uint8_t* cell = page + static_cast<size_t>(row - 1) * ROW_BYTES;
    for (size_t c = 0; c <= length; ++c) cell[c * 2] = static_cast<uint8_t>(text[c]), cell[c * 2 + 1] = ATTRIBUTE;
    if (row < VIEW_ROWS) {
      ++row;
    } else {
      std::memmove(page, page + ROW_BYTES, (VIEW_ROWS - 1) * ROW_BYTES);
      for (int c = 0; c < COLUMNS; ++c) page[(VIEW_ROWS - 1) * ROW_BYTES + c * 2] = ' ';
    }
  }
  return page[0];
}
}  // namespace bare
