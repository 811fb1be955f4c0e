// The frame put into a window-sized picture on the CPU, as the GL path's
// textured quad shows it: each window pixel samples the frame where the
// quad's texture coordinates put that pixel's centre, a hundredth of a
// texel inside the frame's outer edges; nearest for the sharp modes (the
// same pixels as GL's nearest filter), bilinear with 8-bit weights and
// clamped edges for the smooth ones. Black outside the destination.
#pragma once
#include <cstdint>

#include "runtime/display/presentation_state.h"

struct frame_picture {
  const uint32_t* pixels;  // 0xAARRGGBB, rows from the top
  int32_t width;
  int32_t height;
};

struct window_picture {
  uint32_t* pixels;  // written as 0x00RRGGBB, rows from the top
  int32_t width;
  int32_t height;
};

// destination: inclusive window pixels, as the presenter computes them; the
// parts outside the picture are left out.
void scale_frame(const frame_picture& frame, const window_picture& picture, const pixel_rect& destination,
                 bool smooth);

// Where window pixel p (counted from the destination's first pixel) of a
// destination `extent` pixels long samples a frame side of `texels`, in
// texels: the texture coordinate of its centre times the texture's size.
double frame_sample_position(int32_t p, int32_t extent, int32_t texels);
