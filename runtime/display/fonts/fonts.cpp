// Built-in glyph tables, font metrics and the default colour tables.
#include "runtime/display/fonts/fonts.h"

#include <array>

uint8_t glyphs_8x8[GLYPHS_8X8_BYTES];
uint8_t glyphs_8x16[GLYPHS_8X16_BYTES];

int32_t font_cell_width[FONT_NUMBER_LIMIT];
int32_t font_cell_height[FONT_NUMBER_LIMIT];

uint32_t palette_256[PALETTE_256_SIZE];
uint32_t palette_64[PALETTE_64_SIZE];

namespace {

constexpr int32_t GLYPH_COUNT = 256;
constexpr int32_t GLYPH_WIDTH = 8;
constexpr int32_t SMALL_GLYPH_ROWS = 8;
constexpr int32_t TALL_GLYPH_ROWS = 16;
constexpr uint8_t PIXEL_SET = 0xFF;
constexpr uint8_t PIXEL_CLEAR = 0x00;

// The six built-in font numbers: cell size, glyph source and width mode.
struct built_in_font {
  int32_t font;
  int32_t cell_width;
  int32_t cell_height;
  bool tall_table;    // 8 x 16 table (else 8 x 8)
  int32_t first_row;  // first glyph row drawn
  bool double_width;  // each glyph pixel drawn twice side by side
};

constexpr built_in_font BUILT_IN_FONTS[] = {
    {8, 8, 8, false, 0, false},   {9, 16, 8, false, 0, true},  {14, 8, 14, true, 1, false},
    {15, 16, 14, true, 1, true},  {16, 8, 16, true, 0, false}, {17, 16, 16, true, 0, true},
};

// Default 256-colour table (VGA mode 13h), 0x00RRGGBB before alpha is added.
constexpr uint32_t TEXT_COLORS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr int32_t FIRST_GREY_ENTRY = 16;
constexpr uint8_t GREY_RAMP_LEVELS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
constexpr int32_t FIRST_HUE_ENTRY = 32;
constexpr int32_t HUE_RUN_COUNT = 9;
constexpr int32_t HUE_RUN_LENGTH = 24;
constexpr int32_t HUE_LEVEL_COUNT = 5;
// Five 6-bit levels per run: bright, medium and dark groups of three saturations.
constexpr uint8_t HUE_RUN_LEVELS[HUE_RUN_COUNT][HUE_LEVEL_COUNT] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
// Level index of (red, green, blue) for each entry of a run: red rises, blue
// falls, green rises, red falls, blue rises, green falls.
constexpr uint8_t HUE_RUN_PATTERN[HUE_RUN_LENGTH][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4},
    {4, 0, 3}, {4, 0, 2}, {4, 0, 1}, {4, 0, 0},
    {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0},
    {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0},
    {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4},
    {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// Entries 248 to 255 stay black.

// A 6-bit DAC value as 8 bits, rounded to nearest (63 is odd: no ties).
constexpr uint32_t dac_to_8bit(uint32_t v) { return (v * 255 + 31) / 63; }

constexpr uint32_t dac_rgb(uint32_t r, uint32_t g, uint32_t b) {
  return dac_to_8bit(r) << 16 | dac_to_8bit(g) << 8 | dac_to_8bit(b);
}

constexpr std::array<uint32_t, PALETTE_256_SIZE> make_default_palette_256() {
  std::array<uint32_t, PALETTE_256_SIZE> table{};
  for (int32_t i = 0; i < 16; ++i) table[i] = TEXT_COLORS[i];
  for (int32_t i = 0; i < 16; ++i) {
    const uint32_t v = GREY_RAMP_LEVELS[i];
    table[FIRST_GREY_ENTRY + i] = dac_rgb(v, v, v);
  }
  for (int32_t run = 0; run < HUE_RUN_COUNT; ++run) {
    const uint8_t* levels = HUE_RUN_LEVELS[run];
    for (int32_t j = 0; j < HUE_RUN_LENGTH; ++j) {
      const uint8_t* pick = HUE_RUN_PATTERN[j];
      table[FIRST_HUE_ENTRY + run * HUE_RUN_LENGTH + j] =
          dac_rgb(levels[pick[0]], levels[pick[1]], levels[pick[2]]);
    }
  }
  return table;
}

// EGA colours: index bits 0-2 add 0xAA to blue, green, red; bits 3-5 add 0x55.
constexpr std::array<uint32_t, PALETTE_64_SIZE> make_default_palette_64() {
  std::array<uint32_t, PALETTE_64_SIZE> table{};
  for (uint32_t i = 0; i < static_cast<uint32_t>(PALETTE_64_SIZE); ++i) {
    const uint32_t blue = (i & 1 ? 0xAA : 0) + (i & 8 ? 0x55 : 0);
    const uint32_t green = (i & 2 ? 0xAA : 0) + (i & 16 ? 0x55 : 0);
    const uint32_t red = (i & 4 ? 0xAA : 0) + (i & 32 ? 0x55 : 0);
    table[i] = red << 16 | green << 8 | blue;
  }
  return table;
}

constexpr std::array<uint32_t, PALETTE_256_SIZE> DEFAULT_PALETTE_256 = make_default_palette_256();
constexpr std::array<uint32_t, PALETTE_64_SIZE> DEFAULT_PALETTE_64 = make_default_palette_64();

static_assert(DEFAULT_PALETTE_256[32] == 0x0000FF);
static_assert(DEFAULT_PALETTE_256[33] == 0x4100FF);
static_assert(DEFAULT_PALETTE_256[104] == 0x000071);

// One packed byte per row (bit 7 leftmost) into one byte per pixel.
void expand_glyphs(const unsigned char* packed, int32_t rows, uint8_t* out) {
  for (int32_t i = 0; i < GLYPH_COUNT * rows; ++i) {
    const unsigned char bits = packed[i];
    for (int32_t x = 0; x < GLYPH_WIDTH; ++x) {
      out[i * GLYPH_WIDTH + x] = (bits & (0x80u >> x)) ? PIXEL_SET : PIXEL_CLEAR;
    }
  }
}

}  // namespace

void load_font_metrics() {
  for (const built_in_font& f : BUILT_IN_FONTS) {
    font_cell_width[f.font] = f.cell_width;
    font_cell_height[f.font] = f.cell_height;
  }
}

void load_palettes_and_glyphs() {
  expand_glyphs(packed_glyphs_8x8, SMALL_GLYPH_ROWS, glyphs_8x8);
  expand_glyphs(packed_glyphs_8x16, TALL_GLYPH_ROWS, glyphs_8x16);
  for (int32_t i = 0; i < PALETTE_256_SIZE; ++i) palette_256[i] = DEFAULT_PALETTE_256[i] | COLOR_ALPHA;
  for (int32_t i = 0; i < PALETTE_64_SIZE; ++i) palette_64[i] = DEFAULT_PALETTE_64[i] | COLOR_ALPHA;
}

void fonts_reset() {
  load_font_metrics();
  load_palettes_and_glyphs();
}

glyph_source glyph_lookup(int32_t font, uint8_t c) {
  for (const built_in_font& f : BUILT_IN_FONTS) {
    if (f.font != font) continue;
    const int32_t glyph_bytes = (f.tall_table ? TALL_GLYPH_ROWS : SMALL_GLYPH_ROWS) * GLYPH_WIDTH;
    const uint8_t* table = f.tall_table ? glyphs_8x16 : glyphs_8x8;
    return {table + c * glyph_bytes + f.first_row * GLYPH_WIDTH, f.cell_height, f.double_width};
  }
  return {nullptr, 0, false};  // not a built-in font
}
