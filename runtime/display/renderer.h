// The 2D quad renderer: textured rectangles queued as triangles in client
// arrays and drawn with one call per flush, with every piece of GL state
// cached so that nothing is set twice. Window thread only.
#pragma once
#include <cstdint>

#include "runtime/display/hardware_image.h"

constexpr int32_t RENDER_MODE_NONE = 0;
constexpr int32_t RENDER_MODE_2D = 1;
constexpr int32_t RENDER_MODE_3D = 2;
constexpr int32_t RENDER_MODE_RESET = 3;  // a request, never a current mode

constexpr int32_t RENDER_TARGET_WINDOW = 0;
constexpr int32_t RENDER_STATE_UNSET = -1;

// Set by start-up when the GL offers "GL_EXT_framebuffer_object".
extern int32_t framebuffer_objects_supported;

struct float_batch {
  float* data;
  int32_t count;     // floats queued
  int32_t capacity;  // floats the buffer holds
};

extern float_batch vertex_batch;     // 2 floats per vertex in 2D
extern float_batch tex_coord_batch;  // 2 floats per vertex

// Cached state; RENDER_STATE_UNSET when not known.
extern int32_t current_render_target;  // 0 = the window, else an image handle
extern int32_t current_render_mode;
extern int32_t bound_source_image;

// Queues one textured rectangle. Corners are inclusive; on the window target
// (0) the destination is in frame pixels and goes through map_to_window.
// A destination given right-to-left or bottom-to-top mirrors the source.
// blend and smooth are 0 or 1.
void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t target,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth);
// The same onto the window with the destination already in window pixels
// (the letterbox bars).
void draw_window_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth);
// Frame pixels to window pixels through destination_rect, scale_x, scale_y.
void map_to_window(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// Draws everything queued with one glDrawArrays.
void flush_batch();

// Each setter does nothing when the value is the cached one, and flushes the
// batch before it changes any GL state.
void set_render_target(int32_t target);  // -1 forgets the cache
void set_render_mode(int32_t mode);
void bind_source_texture(int32_t handle);  // -1 forgets the cache
void set_texture_filter(hardware_image* image, int32_t smooth);  // the bound image
void set_texture_wrap(hardware_image* image, int32_t repeat);    // the bound image
void set_blending(int32_t mode);
void set_depth_mode(int32_t mode);
void set_culling(int32_t mode);

// The window's size changed: the next 2D draw sets projection and viewport again.
void renderer_reset_mode();
