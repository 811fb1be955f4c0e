// Built-in glyph tables, font sizes and colour tables.
#pragma once
#include <cstdint>

constexpr int32_t GLYPHS_8X8_BYTES = 256 * 64;
constexpr int32_t GLYPHS_8X16_BYTES = 256 * 128;
constexpr int32_t FONT_NUMBER_LIMIT = 32;  // built-in font numbers are below this
constexpr int32_t PALETTE_256_SIZE = 256;
constexpr int32_t PALETTE_64_SIZE = 64;
constexpr uint32_t COLOR_ALPHA = 0xFF000000u;

// Packed tables (one byte per glyph row, most significant bit leftmost).
extern const unsigned char packed_glyphs_8x8[256 * 8];
extern const unsigned char packed_glyphs_8x16[256 * 16];

// Writable one-byte-per-pixel tables (0x00 background, 0xFF foreground).
extern uint8_t glyphs_8x8[GLYPHS_8X8_BYTES];
extern uint8_t glyphs_8x16[GLYPHS_8X16_BYTES];

// Cell width and height in pixels by font number; 0 for no such font.
extern int32_t font_cell_width[FONT_NUMBER_LIMIT];
extern int32_t font_cell_height[FONT_NUMBER_LIMIT];

// Loaded colour tables, 0xAARRGGBB with alpha 0xFF.
extern uint32_t palette_256[PALETTE_256_SIZE];
extern uint32_t palette_64[PALETTE_64_SIZE];

// Start-up: the font metric tables.
void load_font_metrics();
// Start-up: both colour tables and both glyph tables.
void load_palettes_and_glyphs();
// The fonts layer back to its start (start-up and tests): both of the above.
void fonts_reset();

// Glyph of code c in font f: first byte (8 bytes per row), rows, double width.
// A font number that is not built in gives no pixels and 0 rows.
struct glyph_source {
  const uint8_t* pixels;
  int32_t rows;
  bool double_width;
};
glyph_source glyph_lookup(int32_t font, uint8_t c);
