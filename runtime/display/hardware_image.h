// OpenGL textures kept under integer handles in hardware_image_list.
// Everything that touches GL names runs on the window thread.
#pragma once
#include <cstdint>

#include "runtime/display/handle_list.h"

constexpr int32_t TEXTURE_EXACT = 0;      // texture at the image's own size
constexpr int32_t TEXTURE_PADDED = 1;     // padded to powers of two
constexpr int32_t TEXTURE_MIPMAPPED = 2;  // built by gluBuild2DMipmaps

// create_hardware_image flags.
constexpr int32_t HARDWARE_IMAGE_DEFERRED = 1;      // upload when first bound
constexpr int32_t HARDWARE_IMAGE_PRIVATE_COPY = 2;  // with DEFERRED: keep a copy of the pixels

struct hardware_image {
  int32_t width;
  int32_t height;
  uint32_t texture;        // 0 = not uploaded yet
  uint32_t framebuffer;    // 0 = never a render target
  uint32_t depth_buffer;   // 0 = none
  int32_t bookkeeping_a[2];
  uint32_t* pending_pixels;  // kept for a deferred upload; null once uploaded
  int32_t bookkeeping_b[3];
  int32_t mag_filter_state;  // -1 unset, 0 sharp, 1 linear
  int32_t min_filter_state;  // -1 unset, 0 sharp, 1 linear
  int32_t wrap_state;        // -1 unset, 0 clamp to edge, 1 repeat
  int32_t storage;           // TEXTURE_EXACT, TEXTURE_PADDED or TEXTURE_MIPMAPPED
  void* target_state;
  int32_t texture_width;   // when storage != TEXTURE_EXACT
  int32_t texture_height;  // when storage != TEXTURE_EXACT
};

extern handle_list* hardware_image_list;

// 1 = always pad textures to powers of two.
extern int32_t force_power_of_two;

// Start-up: the runtime's handle lists.
void handle_lists_init();

// A new image of 0xAARRGGBB pixels (rows from the top); its handle, 0 when
// no record can be had. Flags 0 upload at once and keep nothing. With
// HARDWARE_IMAGE_DEFERRED the pixels are kept until the image is first bound:
// a private copy with HARDWARE_IMAGE_PRIVATE_COPY, otherwise the caller's
// buffer itself, which the image then owns and frees (it must come from malloc).
int32_t create_hardware_image(int32_t width, int32_t height, const uint32_t* pixels, int32_t flags);
// Uploads a deferred image's pending pixels and frees them; nothing for an
// image that already has its texture.
void upload_hardware_image(int32_t handle);
// Deletes the image's GL objects and pending pixels and releases its handle.
void free_hardware_img(int32_t handle);

// The pixels laid into the top-left of a power-of-two buffer whose extra
// column and row repeat the last ones; the pixels themselves when both sides
// are powers of two already. The buffer is a scratch reused by the next
// call. Null for an empty image or when the scratch cannot grow.
const uint32_t* pad_to_power_of_two(const uint32_t* pixels, int32_t width, int32_t height, int32_t* padded_width,
                                    int32_t* padded_height);
