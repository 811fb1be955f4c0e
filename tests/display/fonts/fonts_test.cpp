// Glyph tables, font metrics, glyph lookup and the default colour tables.
#include "runtime/display/fonts/fonts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "tests/support/runtime_setup.h"

namespace {

// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320).
uint32_t crc32_of(const unsigned char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
};

TEST(Crc32Check, MatchesKnownVector) {
  const unsigned char text[] = "123456789";
  // Proves the helper on the standard CRC-32 check value before other tests rely on it. The length
  // 9 leaves out the literal's terminating zero.
  EXPECT_EQ(crc32_of(text, 9), 0xCBF43926u);
}

TEST(PackedGlyphs, WholeTableCrcsIdentifyTheSources) {
  EXPECT_EQ(crc32_of(packed_glyphs_8x16, sizeof packed_glyphs_8x16), 0x818760CFu);
  EXPECT_EQ(crc32_of(packed_glyphs_8x8, sizeof packed_glyphs_8x8), 0x91B60651u);
  // 256 glyphs of 16 one-byte rows make 4096 bytes; with 8 rows they make 2048.
  EXPECT_EQ(sizeof packed_glyphs_8x16, 4096u);
  EXPECT_EQ(sizeof packed_glyphs_8x8, 2048u);
}

// Packed rows (top row first, bit 7 leftmost) of glyphs that identify each set.
struct identifying_glyph {
  uint8_t code;
  uint8_t rows_8x16[16];
  uint8_t rows_8x8[8];
};

// The two sets are separate designs, not scaled copies: code 0xB0 starts with 0x11 in the tall set
// and 0x22 in the small one. Empty braces stand for all-zero rows, so codes 0x00 and 0xFF must be
// blank in both.
constexpr identifying_glyph IDENTIFYING_GLYPHS[] = {
    {0x01,
     {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00},
     {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
    {0x30,
     {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00},
     {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
    {0x41,
     {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00},
     {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
    {0x67,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00},
     {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
    {0xB0,
     {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44},
     {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
    {0xB2,
     {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77},
     {0xDB, 0x77, 0xDB, 0xEE, 0xDB, 0x77, 0xDB, 0xEE}},
    {0xDB,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0xFE,
     {0x00, 0x00, 0x00, 0x00, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x00, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x00}},
    {0x00, {}, {}},
    {0xFF, {}, {}},
};

// Checks one expanded glyph (8 bytes per row) against packed rows.
void expect_glyph_rows(const uint8_t* glyph, const uint8_t* packed_rows, int rows, uint8_t code) {
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < 8; ++x) {
      // Pixel 0 takes bit 7. The row 0x10, for example, lights only pixel 3, because 7 - 3 = 4 and
      // bit 4 is the one set.
      const uint8_t expected = (packed_rows[r] >> (7 - x)) & 1 ? 0xFF : 0x00;
      // A failed ASSERT leaves only this helper, so a bad glyph reports its first wrong pixel and
      // the caller still checks the other table.
      ASSERT_EQ(glyph[r * 8 + x], expected) << "code " << int(code) << " row " << r << " pixel " << x;
    }
  }
}

class IdentifyingGlyphTest : public ::testing::TestWithParam<identifying_glyph> {
 protected:
  void SetUp() override { load_palettes_and_glyphs(); }
};

TEST_P(IdentifyingGlyphTest, ExpandedTablesHoldTheKnownShapes) {
  const identifying_glyph& g = GetParam();
  // An expanded tall glyph is 16 rows of 8 bytes, 128 in all, and a small one is 64. "A" (0x41,
  // 65) therefore starts at byte 8320 in one table and 4160 in the other.
  expect_glyph_rows(glyphs_8x16 + g.code * 128, g.rows_8x16, 16, g.code);
  expect_glyph_rows(glyphs_8x8 + g.code * 64, g.rows_8x8, 8, g.code);
}

INSTANTIATE_TEST_SUITE_P(KnownCodes, IdentifyingGlyphTest, ::testing::ValuesIn(IDENTIFYING_GLYPHS));

TEST_F(FontsTest, ExpandedTablesAreOnlyBackgroundOrForegroundBytes) {
  int64_t set_8x16 = 0;
  int64_t set_8x8 = 0;
  for (int32_t i = 0; i < GLYPHS_8X16_BYTES; ++i) {
    ASSERT_TRUE(glyphs_8x16[i] == 0x00 || glyphs_8x16[i] == 0xFF) << "byte " << i;
    set_8x16 += glyphs_8x16[i] != 0;
  }
  for (int32_t i = 0; i < GLYPHS_8X8_BYTES; ++i) {
    ASSERT_TRUE(glyphs_8x8[i] == 0x00 || glyphs_8x8[i] == 0xFF) << "byte " << i;
    set_8x8 += glyphs_8x8[i] != 0;
  }
  int64_t bits_8x16 = 0;
  int64_t bits_8x8 = 0;
  for (unsigned char b : packed_glyphs_8x16) bits_8x16 += __builtin_popcount(b);
  for (unsigned char b : packed_glyphs_8x8) bits_8x8 += __builtin_popcount(b);
  // Each set bit must have become one 0xFF byte. This compares totals only, so a pixel in the
  // wrong place would pass here; positions are compared in the shape test.
  EXPECT_EQ(set_8x16, bits_8x16);
  EXPECT_EQ(set_8x8, bits_8x8);
}

TEST_F(FontsTest, ReloadRestoresGlyphsOverwrittenInTheWritableCopy) {
  // Glyph start, plus row 2 of 8 bytes, plus pixel 3: the single set bit of the packed row 0x10.
  glyphs_8x16[0x41 * 128 + 2 * 8 + 3] = 0x00;  // the apex pixel of "A"
  glyphs_8x8[0xDB * 64] = 0x00;
  load_palettes_and_glyphs();
  EXPECT_EQ(glyphs_8x16[0x41 * 128 + 2 * 8 + 3], 0xFF);
  EXPECT_EQ(glyphs_8x8[0xDB * 64], 0xFF);
}

struct palette_sample {
  int index;
  // Alpha, red, green and blue from the top byte down, so 0xFF0000AA is an opaque blue.
  uint32_t color;
};

// The 8-bit channel values are 6-bit levels times 255/63, rounded to nearest: 11 gives 44.5 and so
// 45 (0x2D), 56 gives 226.7 and so 227 (0xE3). A plain shift by two would turn 11 into 44 and miss
// the table.
constexpr palette_sample PALETTE_256_SAMPLES[] = {
    // Text colours.
    {0, 0xFF000000}, {1, 0xFF0000AA}, {2, 0xFF00AA00}, {3, 0xFF00AAAA},
    {4, 0xFFAA0000}, {5, 0xFFAA00AA}, {6, 0xFFAA5500}, {7, 0xFFAAAAAA},
    {8, 0xFF555555}, {9, 0xFF5555FF}, {10, 0xFF55FF55}, {11, 0xFF55FFFF},
    {12, 0xFFFF5555}, {13, 0xFFFF55FF}, {14, 0xFFFFFF55}, {15, 0xFFFFFFFF},
    // Grey ramp: 6-bit 0, 5, 8, 11 ... 56, 63.
    {16, 0xFF000000}, {17, 0xFF141414}, {18, 0xFF202020}, {19, 0xFF2D2D2D},
    {23, 0xFF616161}, {28, 0xFFB6B6B6}, {30, 0xFFE3E3E3}, {31, 0xFFFFFFFF},
    // First bright run: the six phase corners and a few steps between.
    {32, 0xFF0000FF}, {33, 0xFF4100FF}, {35, 0xFFBE00FF}, {36, 0xFFFF00FF},
    {37, 0xFFFF00BE}, {40, 0xFFFF0000}, {41, 0xFFFF4100}, {44, 0xFFFFFF00},
    {45, 0xFFBEFF00}, {48, 0xFF00FF00}, {49, 0xFF00FF41}, {52, 0xFF00FFFF},
    {53, 0xFF00BEFF}, {55, 0xFF0041FF},
    // Later runs, including the medium and dark groups.
    {56, 0xFF7D7DFF}, {80, 0xFFB6B6FF}, {104, 0xFF000071}, {105, 0xFF1C0071},
    {176, 0xFF000041}, {200, 0xFF202041}, {224, 0xFF2D2D41}, {247, 0xFF2D3141},
    // Black tail.
    {248, 0xFF000000}, {249, 0xFF000000}, {250, 0xFF000000}, {251, 0xFF000000},
    {252, 0xFF000000}, {253, 0xFF000000}, {254, 0xFF000000}, {255, 0xFF000000},
};

TEST_F(FontsTest, DefaultPaletteMatchesTheVgaTable) {
  for (const palette_sample& s : PALETTE_256_SAMPLES) {
    EXPECT_EQ(palette_256[s.index], s.color) << "entry " << s.index;
  }
}

TEST_F(FontsTest, EveryBuiltInColourIsOpaque) {
  for (int i = 0; i < PALETTE_256_SIZE; ++i) ASSERT_EQ(palette_256[i] >> 24, 0xFFu) << "entry " << i;
  for (int i = 0; i < PALETTE_64_SIZE; ++i) ASSERT_EQ(palette_64[i] >> 24, 0xFFu) << "entry " << i;
}

TEST_F(FontsTest, ReloadRestoresOverwrittenColours) {
  // One entry of each palette is spoiled, since the reload has to rewrite both tables and not only
  // the glyphs.
  palette_256[7] = 0;
  palette_64[63] = 0;
  load_palettes_and_glyphs();
  EXPECT_EQ(palette_256[7], 0xFFAAAAAAu);
  EXPECT_EQ(palette_64[63], 0xFFFFFFFFu);
}

// Bits 0 to 2 of the index add 0xAA to blue, green and red; bits 3 to 5 add 0x55 to the same
// channels. Index 20 is 16 + 4, so green 0x55 and red 0xAA give 0xFFAA5500. Index 57 is 56 + 1, so
// all channels get 0x55 and blue reaches 0xFF.
constexpr palette_sample PALETTE_64_SAMPLES[] = {
    {0, 0xFF000000},  {1, 0xFF0000AA},  {2, 0xFF00AA00},  {4, 0xFFAA0000},
    {6, 0xFFAAAA00},  {7, 0xFFAAAAAA},  {8, 0xFF000055},  {16, 0xFF005500},
    {32, 0xFF550000}, {20, 0xFFAA5500}, {56, 0xFF555555}, {57, 0xFF5555FF},
    {62, 0xFFFFFF55}, {63, 0xFFFFFFFF},
};

TEST_F(FontsTest, EgaPaletteAddsHighAndLowIntensityBits) {
  for (const palette_sample& s : PALETTE_64_SAMPLES) {
    EXPECT_EQ(palette_64[s.index], s.color) << "entry " << s.index;
  }
}

struct font_metric {
  int32_t font;
  int32_t width;
  int32_t height;
};

// Fonts 9, 15 and 17 are 8, 14 and 16 at twice the width and the same height. The other numbers
// listed have a cell of 0 by 0, and the tables must be long enough to be indexed with 31.
constexpr font_metric FONT_METRICS[] = {
    {8, 8, 8},  {9, 16, 8},  {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16},
    {0, 0, 0},  {1, 0, 0},   {7, 0, 0},   {10, 0, 0},   {13, 0, 0},  {18, 0, 0},
    {31, 0, 0},
};

TEST_F(FontsTest, CellSizesOfTheBuiltInFontNumbers) {
  for (const font_metric& m : FONT_METRICS) {
    EXPECT_EQ(font_cell_width[m.font], m.width) << "font " << m.font;
    EXPECT_EQ(font_cell_height[m.font], m.height) << "font " << m.font;
  }
}

struct lookup_case {
  int32_t font;
  uint8_t code;
  bool tall_table;
  int32_t offset;  // from the start of the table
  int32_t rows;
  bool double_width;
};

// The 14-row fonts use the tall table from one row, 8 bytes, into the glyph: code 0x41 starts at
// 65 * 128 + 8 = 8328. The double-width fonts point at the same pixels as the single ones, and
// only the flag differs.
constexpr lookup_case LOOKUP_CASES[] = {
    {8, 0x41, false, 0x41 * 64, 8, false},      {9, 0x41, false, 0x41 * 64, 8, true},
    {14, 0x41, true, 0x41 * 128 + 8, 14, false}, {15, 0x41, true, 0x41 * 128 + 8, 14, true},
    {16, 0x41, true, 0x41 * 128, 16, false},     {17, 0x41, true, 0x41 * 128, 16, true},
    {16, 0x00, true, 0, 16, false},              {16, 0xFF, true, 0xFF * 128, 16, false},
    {8, 0xFF, false, 0xFF * 64, 8, false},       {14, 0xFF, true, 0xFF * 128 + 8, 14, false},
};

TEST_F(FontsTest, LookupGivesTableOffsetRowsAndWidthMode) {
  for (const lookup_case& l : LOOKUP_CASES) {
    const glyph_source g = glyph_lookup(l.font, l.code);
    const uint8_t* table = l.tall_table ? glyphs_8x16 : glyphs_8x8;
    // Compares addresses, so the lookup has to point into the writable table itself and a glyph
    // changed there is seen through it.
    EXPECT_EQ(g.pixels, table + l.offset) << "font " << l.font << " code " << int(l.code);
    EXPECT_EQ(g.rows, l.rows) << "font " << l.font;
    EXPECT_EQ(g.double_width, l.double_width) << "font " << l.font;
    // Each built-in font's rows match its cell height.
    EXPECT_EQ(g.rows, font_cell_height[l.font]);
  }
}

TEST_F(FontsTest, LookupOfANumberThatIsNotBuiltInGivesNoPixels) {
  // 32, 100 and -1 lie outside the numbers tried on the metric tables, and still have to give null
  // and 0 rows.
  for (int32_t font : {0, 1, 7, 10, 13, 18, 31, 32, 100, -1}) {
    const glyph_source g = glyph_lookup(font, 0x41);
    EXPECT_EQ(g.pixels, nullptr) << "font " << font;
    EXPECT_EQ(g.rows, 0) << "font " << font;
  }
}

TEST_F(FontsTest, FourteenRowFontKeepsTheWholeDescenderOfG) {
  const glyph_source g = glyph_lookup(14, 0x67);
  ASSERT_EQ(g.rows, 14);
  // Rows 1 to 14 of the 16-row glyph: the descender is in rows 12, 13, 14.
  const uint8_t rows[14] = {0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC,
                            0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78};
  // Row r here is row r + 1 of the tall glyph: 0x76 is row 5 there and row 4 here. A window
  // starting at row 0 would end before the closing 0x78.
  expect_glyph_rows(g.pixels, rows, 14, 0x67);
}

TEST_F(FontsTest, FullBlockFillsTheWholeCellOfEachHeight) {
  for (int32_t font : {8, 14, 16}) {
    const glyph_source g = glyph_lookup(font, 0xDB);
    ASSERT_NE(g.pixels, nullptr);
    // One byte per pixel and 8 per row, so font 14 covers 112 bytes. The null check above keeps
    // this loop from reading through a missing glyph.
    for (int32_t i = 0; i < g.rows * 8; ++i) ASSERT_EQ(g.pixels[i], 0xFF) << "font " << font;
  }
}

}  // namespace
