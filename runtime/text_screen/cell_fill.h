// Filling runs of character cells with one character and attribute.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Attribute of printed cells: bits 0-3 foreground, 4-6 background, 7 blink
// (bit 4 of the foreground colour).
inline uint8_t text_attribute(uint32_t fore_color, uint32_t back_color) {
  return static_cast<uint8_t>((back_color * 2 + (fore_color & 16)) * 8 + (fore_color & 15));
}

// A cell is stored as one 16-bit word: character in the low byte.
static_assert(std::endian::native == std::endian::little);

inline void fill_cells(uint8_t* cells, size_t count, uint8_t character, uint8_t attribute) {
  // Cells as little-endian 16-bit words, eight (one 16-byte store) at a time.
  constexpr size_t CELLS_PER_STORE = 8;
  const uint16_t cell = static_cast<uint16_t>(character | (attribute << 8));
  const uint64_t four = uint64_t{cell} * 0x0001000100010001ull;
  uint8_t eight[CELLS_PER_STORE * 2];
  memcpy(eight, &four, 8);
  memcpy(eight + 8, &four, 8);
  uint8_t* p = cells;
  for (size_t n = count / CELLS_PER_STORE; n != 0; --n, p += sizeof eight) memcpy(p, eight, sizeof eight);
  for (size_t n = count % CELLS_PER_STORE; n != 0; --n, p += 2) memcpy(p, &cell, 2);
}
