// Where the presenter puts the frame in the window; written by the presenter,
// read by the renderer. Window thread only.
#pragma once
#include <cstdint>

struct pixel_rect {
  int32_t x1;
  int32_t y1;
  int32_t x2;  // inclusive
  int32_t y2;  // inclusive
};

// Client size as last reported by the window system.
inline int32_t window_width = 640;
inline int32_t window_height = 400;

// The frame's place in the window, in window pixels, y growing downwards.
inline pixel_rect destination_rect = {0, 0, 639, 399};
// Destination size divided by frame size.
inline float scale_x = 1.0f;
inline float scale_y = 1.0f;
