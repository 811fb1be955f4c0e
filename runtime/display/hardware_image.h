// Textures kept under integer handles for the presenter.
#pragma once
#include <cstdint>

#include "runtime/display/handle_list.h"

constexpr int32_t TEXTURE_EXACT = 0;
constexpr int32_t TEXTURE_PADDED = 1;
constexpr int32_t TEXTURE_MIPMAPPED = 2;

struct hardware_image {
  int32_t width;
  int32_t height;
  uint32_t texture;        // 0 = not uploaded yet
  uint32_t framebuffer;    // 0 = never a render target
  uint32_t depth_buffer;   // 0 = none
  int32_t bookkeeping_a[2];
  uint32_t* pending_pixels;
  int32_t bookkeeping_b[3];
  int32_t mag_filter_state;
  int32_t min_filter_state;
  int32_t wrap_state;
  int32_t storage;
  void* target_state;
  int32_t texture_width;
  int32_t texture_height;
};

extern handle_list* hardware_image_list;

// Start-up: the runtime's handle lists.
void handle_lists_init();
