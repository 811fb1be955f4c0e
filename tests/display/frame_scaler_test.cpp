/*
 * Checks scale_frame pixel by pixel against slow reference models worked out in long double. Each
 * parameterized case fills a frame with seeded random colours, scales it into a window buffer,
 * then compares every window pixel with a model for the same destination rectangle. Sharp scaling
 * has to match the nearest texel exactly, while smooth scaling may differ from exact bilinear by
 * SMOOTH_SLACK per channel. A last test checks a threefold enlargement by plain integer division,
 * without using the models.
 */
#include "runtime/display/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Set in every source pixel although the models expect a zero top byte, so a scaler that merely
// copied pixels would fail even at 1:1.
constexpr uint32_t OPAQUE = 0xFF000000;
constexpr uint32_t RGB = 0x00FFFFFF;
// Prefill for the window buffer. Its top byte is nonzero, which no expected pixel has, so a pixel
// the scaler skips shows up in both the sharp and the smooth test, black borders included.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
// 8-bit weights on two passes, each truncating, against exact weights:
// each pass may lose a little under two steps of a channel.
constexpr int SMOOTH_SLACK = 4;

struct frame_data {
  int32_t width, height;
  std::vector<uint32_t> pixels;
  // Row-major without padding and without a bounds check, so callers clamp or stay within the
  // frame.
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The same seed gives the same frame on each run, because the standard fixes the mt19937 sequence;
// a reported mismatch can be reproduced.
frame_data random_frame(int32_t width, int32_t height, unsigned seed) {
  std::mt19937 random(seed);
  frame_data frame{width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) frame.pixels.push_back(OPAQUE | (random() & RGB));
  return frame;
}

std::vector<uint32_t> scaled(const frame_data& frame, int32_t ww, int32_t wh, pixel_rect destination, bool smooth) {
  std::vector<uint32_t> picture(static_cast<size_t>(ww) * wh, UNTOUCHED);
  scale_frame({frame.pixels.data(), frame.width, frame.height}, {picture.data(), ww, wh}, destination, smooth);
  return picture;
}

// The model: a window pixel's centre, carried linearly from the
// destination's outer edges onto the texture's span [0.01, size - 0.01].
long double texel_position(int32_t window_pixel, int32_t first, int32_t extent, int32_t size) {
  const long double inset = 0.01L;
  // The half picks the pixel's centre. With 640 texels over 1920 pixels, pixel 0 lands at about
  // 0.177 (texel 0) and pixel 3 at about 1.177 (texel 1).
  return inset + (window_pixel - first + 0.5L) / extent * (size - 2 * inset);
}

int32_t clamped(long double t, int32_t size) {
  return std::clamp(static_cast<int32_t>(std::floor(t)), 0, size - 1);
}

// Both corners belong to the rectangle, hence the + 1 in the models' extents: rows 112 to 911 make
// 800.
bool inside(int32_t x, int32_t y, pixel_rect d) { return x >= d.x1 && x <= d.x2 && y >= d.y1 && y <= d.y2; }

uint32_t nearest_model(const frame_data& f, int32_t x, int32_t y, pixel_rect d) {
  if (!inside(x, y, d)) return 0;
  // The extent is that of the whole destination, even where it runs past the window, so a cut-off
  // frame keeps its scale instead of shrinking to fit.
  const int32_t u = clamped(texel_position(x, d.x1, d.x2 - d.x1 + 1, f.width), f.width);
  const int32_t v = clamped(texel_position(y, d.y1, d.y2 - d.y1 + 1, f.height), f.height);
  return f.at(u, v) & RGB;
}

// Bilinear with exact weights, texel centres at i + 0.5, edges clamped.
uint32_t smooth_model(const frame_data& f, int32_t x, int32_t y, pixel_rect d) {
  if (!inside(x, y, d)) return 0;
  const long double tu = texel_position(x, d.x1, d.x2 - d.x1 + 1, f.width) - 0.5L;
  const long double tv = texel_position(y, d.y1, d.y2 - d.y1 + 1, f.height) - 0.5L;
  // Floor, not a plain cast, because the position can be negative: -0.323 must give column -1 with
  // weight 0.677. Columns -1 and 0 both clamp to 0, so the edge texel comes out unblended.
  const auto u0 = static_cast<int32_t>(std::floor(tu));
  const auto v0 = static_cast<int32_t>(std::floor(tv));
  const long double a = tu - u0, b = tv - v0;
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    auto c = [&](int32_t u, int32_t v) {
      return static_cast<long double>((f.at(std::clamp(u, 0, f.width - 1), std::clamp(v, 0, f.height - 1)) >> shift) &
                                      0xFF);
    };
    const long double value = (1 - a) * (1 - b) * c(u0, v0) + a * (1 - b) * c(u0 + 1, v0) +
                              (1 - a) * b * c(u0, v0 + 1) + a * b * c(u0 + 1, v0 + 1);
    // The four weights sum to 1, so the rounded value stays within 0 to 255 and cannot spill into
    // the next channel.
    out |= static_cast<uint32_t>(std::lround(value)) << shift;
  }
  return out;
}

// Largest difference over the three colour channels. The top byte is ignored, which is why the
// smooth test counts it separately.
int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {0, 8, 16})
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return gap;
}

struct scale_case {
  const char* name;
  int32_t frame_width, frame_height;
  int32_t window_width, window_height;
  pixel_rect destination;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const scale_case& c, std::ostream* os) { *os << c.name; }

// The presenter's places: 1:1, whole-number and fractional stretches,
// letterboxes both ways, a frame larger than the window (cut at its right
// and bottom), a window larger than the frame (black beyond it).
const scale_case CASES[] = {
    {"one_to_one", 640, 400, 640, 400, {0, 0, 639, 399}},
    {"three_times", 640, 400, 1920, 1200, {0, 0, 1919, 1199}},
    {"stretched_1920x1080", 640, 400, 1920, 1080, {0, 0, 1919, 1079}},
    {"square_pixels_1920x1080", 640, 400, 1920, 1080, {96, 0, 1823, 1079}},
    {"letterbox_above_below", 640, 400, 1280, 1024, {0, 112, 1279, 911}},
    {"odd_sizes", 37, 23, 101, 77, {3, 2, 97, 74}},
    {"frame_larger_than_window", 640, 400, 300, 200, {0, 0, 639, 399}},
    {"window_larger_than_frame", 640, 400, 700, 500, {0, 0, 639, 399}},
};

class FrameScalerTest : public ::testing::TestWithParam<scale_case> {};

TEST_P(FrameScalerTest, SharpIsTheNearestTexelOfEachPixelCentreAndBlackOutside) {
  const scale_case& c = GetParam();
  const frame_data frame = random_frame(c.frame_width, c.frame_height, 1);
  const std::vector<uint32_t> picture = scaled(frame, c.window_width, c.window_height, c.destination, false);
  int wrong = 0;
  std::string first;
  for (int32_t y = 0; y < c.window_height; ++y)
    for (int32_t x = 0; x < c.window_width; ++x) {
      const uint32_t got = picture[static_cast<size_t>(y) * c.window_width + x];
      const uint32_t want = nearest_model(frame, x, y, c.destination);
      if (got == want) continue;
      // Only the first mismatch is kept, as a broken scaler could otherwise report millions of
      // pixels.
      if (wrong++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  EXPECT_EQ(wrong, 0) << "first at " << first;
}

TEST_P(FrameScalerTest, SmoothIsBilinearWithClampedEdgesAndBlackOutside) {
  const scale_case& c = GetParam();
  const frame_data frame = random_frame(c.frame_width, c.frame_height, 2);
  const std::vector<uint32_t> picture = scaled(frame, c.window_width, c.window_height, c.destination, true);
  int largest = 0;
  int alpha_left = 0;
  for (int32_t y = 0; y < c.window_height; ++y)
    for (int32_t x = 0; x < c.window_width; ++x) {
      const uint32_t got = picture[static_cast<size_t>(y) * c.window_width + x];
      if ((got & ~RGB) != 0) ++alpha_left;
      largest = std::max(largest, channel_gap(got, smooth_model(frame, x, y, c.destination)));
    }
  EXPECT_LE(largest, SMOOTH_SLACK);
  EXPECT_EQ(alpha_left, 0) << "pixels with bits above 0x00FFFFFF";
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Places, FrameScalerTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<scale_case>& info) { return std::string(info.param.name); });

// A whole-number scale makes each frame pixel a solid block, whatever the
// sampling's rounding: the model's own arithmetic is not what is checked.
TEST(FrameScalerBlocksTest, ThreeTimesIsThreeByThreeBlocks) {
  const frame_data frame = random_frame(640, 400, 3);
  const std::vector<uint32_t> picture = scaled(frame, 1920, 1200, {0, 0, 1919, 1199}, false);
  int wrong = 0;
  for (int32_t y = 0; y < 1200; ++y)
    for (int32_t x = 0; x < 1920; ++x)
      wrong += picture[static_cast<size_t>(y) * 1920 + x] != (frame.at(x / 3, y / 3) & RGB) ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
