#include "runtime/display/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// The renderer's texture coordinates: a hundredth of a texel inside the
// outer edges of the first and last source pixels.
constexpr float TEXEL_INSET = 0.01f;
constexpr float TEXEL_OUTSET = 0.99f;
constexpr uint32_t RGB_MASK = 0x00FFFFFF;
constexpr uint32_t RED_BLUE_MASK = 0x00FF00FF;
constexpr uint32_t GREEN_MASK = 0x0000FF00;
constexpr int32_t WEIGHT_BITS = 8;
constexpr int32_t WEIGHT_ONE = 1 << WEIGHT_BITS;

// One axis of a smooth sample: the two texels and the second one's weight.
struct linear_tap {
  int32_t first;
  int32_t second;
  uint32_t weight;  // 0 .. WEIGHT_ONE - 1
};


int32_t nearest_texel(int32_t p, int32_t extent, int32_t texels) {
  const auto texel = static_cast<int32_t>(std::floor(frame_sample_position(p, extent, texels)));
  return std::clamp(texel, 0, texels - 1);
}

// GL's linear filter: the texels whose centres (i + 0.5) lie around the
// sample, clamped to the edge, weighted by the sample's 8-bit fraction.
linear_tap linear_texels(int32_t p, int32_t extent, int32_t texels) {
  const double t = frame_sample_position(p, extent, texels) - 0.5;
  const auto fixed = static_cast<int64_t>(std::floor(t * WEIGHT_ONE));
  const auto first = static_cast<int32_t>(fixed >> WEIGHT_BITS);
  const auto weight = static_cast<uint32_t>(fixed & (WEIGHT_ONE - 1));
  return {std::clamp(first, 0, texels - 1), std::clamp(first + 1, 0, texels - 1), weight};
}

// a and b mixed, b weighing weight / 256, all channels at once.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = WEIGHT_ONE - weight;
  const uint32_t red_blue = (((a & RED_BLUE_MASK) * keep + (b & RED_BLUE_MASK) * weight) >> WEIGHT_BITS) & RED_BLUE_MASK;
  const uint32_t green = (((a & GREEN_MASK) * keep + (b & GREEN_MASK) * weight) >> WEIGHT_BITS) & GREEN_MASK;
  return red_blue | green;
}

// Scratch tables, grown and never shrunk (window thread only). A smooth
// picture mixes each frame row across first (once per row, when a window
// row first needs it) and then mixes two such rows per window row: the
// second pass has one weight a row and no lookups.
int32_t* nearest_columns = nullptr;
linear_tap* linear_columns = nullptr;
int32_t column_room = 0;
uint32_t* wide_rows = nullptr;  // frame rows mixed across, `columns` words each
size_t wide_room = 0;
uint8_t* wide_row_made = nullptr;
int32_t made_room = 0;

template <typename T>
bool grow(T** buffer, size_t count) {
  auto* grown = static_cast<T*>(std::realloc(*buffer, sizeof(T) * count));
  if (grown == nullptr) return false;
  *buffer = grown;
  return true;
}

bool make_room(int32_t columns, int32_t frame_height, bool smooth) {
  if (columns > column_room) {
    if (!grow(&nearest_columns, static_cast<size_t>(columns)) || !grow(&linear_columns, static_cast<size_t>(columns)))
      return false;
    column_room = columns;
  }
  if (!smooth) return true;
  const size_t wide = static_cast<size_t>(columns) * static_cast<size_t>(frame_height);
  if (wide > wide_room) {
    if (!grow(&wide_rows, wide)) return false;
    wide_room = wide;
  }
  if (frame_height > made_room) {
    if (!grow(&wide_row_made, static_cast<size_t>(frame_height))) return false;
    made_room = frame_height;
  }
  std::memset(wide_row_made, 0, static_cast<size_t>(frame_height));
  return true;
}

// Frame row `row` mixed across onto the picture's columns, made once a call.
const uint32_t* wide_row(const frame_picture& frame, int32_t row, int32_t columns) {
  uint32_t* out = wide_rows + static_cast<size_t>(row) * static_cast<size_t>(columns);
  if (wide_row_made[row] != 0) return out;
  wide_row_made[row] = 1;
  const uint32_t* in = frame.pixels + static_cast<size_t>(row) * static_cast<size_t>(frame.width);
  for (int32_t c = 0; c < columns; ++c) {
    const linear_tap& column = linear_columns[c];
    out[c] = mix(in[column.first], in[column.second], column.weight);
  }
  return out;
}

void black(uint32_t* from, int32_t count) {
  if (count > 0) std::memset(from, 0, sizeof(uint32_t) * static_cast<size_t>(count));
}
}  // namespace

double frame_sample_position(int32_t p, int32_t extent, int32_t texels) {
  const auto size = static_cast<float>(texels);
  const float u1 = TEXEL_INSET / size;
  const float u2 = (static_cast<float>(texels - 1) + TEXEL_OUTSET) / size;
  const double centre = (static_cast<double>(p) + 0.5) / static_cast<double>(extent);
  return (static_cast<double>(u1) + (static_cast<double>(u2) - static_cast<double>(u1)) * centre) * texels;
}

void scale_frame(const frame_picture& frame, const window_picture& picture, const pixel_rect& destination,
                 bool smooth) {
  const int32_t extent_x = destination.x2 - destination.x1 + 1;
  const int32_t extent_y = destination.y2 - destination.y1 + 1;
  const int32_t first_column = std::max(0, destination.x1);
  const int32_t last_column = std::min(picture.width - 1, destination.x2);
  const int32_t first_row = std::max(0, destination.y1);
  const int32_t last_row = std::min(picture.height - 1, destination.y2);
  const int32_t columns = last_column - first_column + 1;
  const bool drawn = extent_x > 0 && extent_y > 0 && columns > 0 && first_row <= last_row && frame.width > 0 &&
                     frame.height > 0 && make_room(columns, frame.height, smooth);
  if (!drawn) {
    black(picture.pixels, picture.width * picture.height);
    return;
  }
  for (int32_t c = 0; c < columns; ++c) {
    const int32_t p = first_column + c - destination.x1;
    if (smooth)
      linear_columns[c] = linear_texels(p, extent_x, frame.width);
    else
      nearest_columns[c] = nearest_texel(p, extent_x, frame.width);
  }
  int32_t previous_source = -1;
  for (int32_t y = 0; y < picture.height; ++y) {
    uint32_t* out = picture.pixels + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
    if (y < first_row || y > last_row) {
      black(out, picture.width);
      continue;
    }
    black(out, first_column);
    black(out + last_column + 1, picture.width - last_column - 1);
    uint32_t* span = out + first_column;
    const int32_t p = y - destination.y1;
    if (!smooth) {
      const int32_t source = nearest_texel(p, extent_y, frame.height);
      if (source == previous_source) {
        std::memcpy(span, span - picture.width, sizeof(uint32_t) * static_cast<size_t>(columns));
        continue;
      }
      previous_source = source;
      const uint32_t* row = frame.pixels + static_cast<size_t>(source) * static_cast<size_t>(frame.width);
      for (int32_t c = 0; c < columns; ++c) span[c] = row[nearest_columns[c]] & RGB_MASK;
      continue;
    }
    const linear_tap tap = linear_texels(p, extent_y, frame.height);
    const uint32_t* upper = wide_row(frame, tap.first, columns);
    const uint32_t* lower = wide_row(frame, tap.second, columns);
    for (int32_t c = 0; c < columns; ++c) span[c] = mix(upper[c], lower[c], tap.weight);
  }
}
