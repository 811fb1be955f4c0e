/*
 * Turns pixel rectangles into textured triangles, collects them in two client-side arrays and
 * draws each run of rectangles that share GL state with a single call. queue_rect sets the state a
 * rectangle needs and then appends its corners. The state setters compare with cached values and
 * flush the batch before a change, so queued vertices are drawn under the state they were queued
 * for. Code that changes GL state elsewhere must therefore make these caches unknown again. The
 * last rectangles stay queued until flush_batch is called, so that must happen before the buffers
 * are swapped.
 */
#include "runtime/display/renderer.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "runtime/display/gl_table.h"
#include "runtime/display/presentation_state.h"

int32_t framebuffer_objects_supported = 0;

float_batch vertex_batch = {nullptr, 0, 0};
float_batch tex_coord_batch = {nullptr, 0, 0};

int32_t current_render_target = RENDER_STATE_UNSET;
int32_t current_render_mode = RENDER_MODE_NONE;
// An image handle, not a GL texture name.
int32_t bound_source_image = RENDER_STATE_UNSET;
namespace {
// Cached GL state of the renderer alone; RENDER_STATE_UNSET when not known.
int32_t current_blending = RENDER_STATE_UNSET;
// 0 no depth test, 1 test and write depth, 2 test without writing.
int32_t current_depth_mode = RENDER_STATE_UNSET;
// 0 off, 1 clockwise faces are the front, 2 counter-clockwise faces are.
int32_t current_culling = RENDER_STATE_UNSET;

// Room kept ahead in the batches: one rectangle of 6 vertices with 3 position
// floats (3D) and 2 texture-coordinate floats each.
constexpr int32_t VERTEX_ROOM = 18;
constexpr int32_t TEX_COORD_ROOM = 12;
constexpr float TEXEL_INSET = 0.01f;
constexpr float TEXEL_OUTSET = 0.99f;
// Added before truncation, this rounds fractions of about 0.01 and more up: 13.5 gives 14, while
// 27.00001, a whole product with float noise, stays 27.
constexpr double WIDTH_ROUND_UP = 0.99;
constexpr GLfloat ALPHA_TEST_THRESHOLD = 0.001f;

// On a failed growth the batch keeps its old buffer and the caller drops
// the rectangle.
void reserve(float_batch* batch, int32_t room) {
  if (batch->capacity - batch->count >= room) return;
  const int32_t capacity = batch->capacity * 2 + room;
  // realloc leaves the old block alone when it fails, so its result goes to a local first. An
  // empty batch asked for 18 floats gets 18; when full it grows to 54.
  void* grown = std::realloc(batch->data, static_cast<size_t>(capacity) * sizeof(float));
  if (grown == nullptr) return;
  batch->data = static_cast<float*>(grown);
  batch->capacity = capacity;
}

// Does not check the capacity: the caller must have reserved the room.
void append(float_batch* batch, float a, float b) {
  batch->data[batch->count++] = a;
  batch->data[batch->count++] = b;
}

// Fixed state of 2D drawing; its blending stays unknown to the cache.
void enter_2d_state() {
  // White, so that a colour left by other drawing does not tint the textures.
  gl.color_4f(1.0f, 1.0f, 1.0f, 1.0f);
  gl.disable(GL_COLOR_MATERIAL);
  gl.disable(GL_LIGHTING);
  gl.enable(GL_BLEND);
  current_blending = RENDER_STATE_UNSET;
  gl.enable(GL_TEXTURE_2D);
  gl.enable_client_state(GL_VERTEX_ARRAY);
  gl.enable_client_state(GL_TEXTURE_COORD_ARRAY);
  gl.cull_face(GL_BACK);
}

// Window pixel (0, 0) at the top-left, y growing downwards.
void set_window_projection() {
  gl.matrix_mode(GL_PROJECTION);
  gl.load_identity();
  // The projection has y growing upwards; the scale and translation below turn y into height - y.
  // In a window 400 high, y = 0 lands at 400, the top edge, and y = 400 at 0.
  gl.ortho(0.0, static_cast<GLdouble>(window_width), 0.0, static_cast<GLdouble>(window_height), -1.0, 1.0);
  gl.matrix_mode(GL_MODELVIEW);
  gl.load_identity();
  gl.scalef(1.0f, -1.0f, 1.0f);
  gl.translatef(0.0f, -static_cast<GLfloat>(window_height), 0.0f);
  gl.viewport(0, 0, window_width, window_height);
}

// GL defaults for drawing that does not come through the renderer.
void reset_gl_state() {
  gl.disable(GL_TEXTURE_2D);
  gl.disable(GL_BLEND);
  gl.disable(GL_DEPTH_TEST);
  gl.disable(GL_ALPHA_TEST);
  gl.disable(GL_LIGHTING);
  gl.disable(GL_CULL_FACE);
  gl.disable_client_state(GL_VERTEX_ARRAY);
  gl.disable_client_state(GL_TEXTURE_COORD_ARRAY);
  gl.matrix_mode(GL_PROJECTION);
  gl.load_identity();
  gl.matrix_mode(GL_MODELVIEW);
  gl.load_identity();
  gl.clear(GL_DEPTH_BUFFER_BIT);
  // The calls above bypassed the setters, so the caches are dropped and the next setters issue
  // their GL calls again. Filter and wrap states stay, as they belong to the texture objects.
  current_render_target = RENDER_STATE_UNSET;
  bound_source_image = RENDER_STATE_UNSET;
  current_blending = RENDER_STATE_UNSET;
  current_depth_mode = RENDER_STATE_UNSET;
  current_culling = RENDER_STATE_UNSET;
}

GLint filter_value(const hardware_image* image, int32_t state) {
  // A mipmapped image is filtered linearly even when sharp is asked for.
  if (state == 1 || image->storage == TEXTURE_MIPMAPPED) return GL_LINEAR;
  return GL_NEAREST;
}

// u (or v) of both sides of a source span, 0.01 texel inside its outer edges.
void texel_span(int32_t s1, int32_t s2, int32_t size, float* t1, float* t2) {
  // Columns 0 to 9 of a texture 16 wide give 0.01 / 16 and 9.99 / 16; given as 9 to 0 the two
  // values trade places, which mirrors the picture. The inset keeps sharp sampling from slipping
  // into the neighbouring texel.
  const float extent = static_cast<float>(size);
  if (s1 <= s2) {
    *t1 = (static_cast<float>(s1) + TEXEL_INSET) / extent;
    *t2 = (static_cast<float>(s2) + TEXEL_OUTSET) / extent;
  } else {
    *t1 = (static_cast<float>(s1) + TEXEL_OUTSET) / extent;
    *t2 = (static_cast<float>(s2) + TEXEL_INSET) / extent;
  }
}

void queue_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t target, int32_t sx1,
                int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth, bool map) {
  // Source sides are swapped along with the destination's, so a reversed rectangle still draws
  // mirrored: 9..0 from 0..9 becomes 0..9 from 9..0. map_to_window also relies on this order, as
  // it takes the first corner for the top-left.
  if (dx2 < dx1) {
    std::swap(dx1, dx2);
    std::swap(sx1, sx2);
  }
  if (dy2 < dy1) {
    std::swap(dy1, dy2);
    std::swap(sy1, sy2);
  }
  hardware_image* image = static_cast<hardware_image*>(list_get(hardware_image_list, source));
  if (image == nullptr) return;  // nothing to sample

  // Target before mode: a change of target clears the mode, and the mode sets up the window
  // projection only when the window is the current target.
  set_render_target(target);
  set_render_mode(RENDER_MODE_2D);
  if (map) map_to_window(&dx1, &dy1, &dx2, &dy2);

  // Must precede the filter and wrap calls, which act on whatever texture is bound.
  bind_source_texture(source);
  set_texture_filter(image, smooth != 0 ? 1 : 0);
  set_blending(blend != 0 ? 1 : 0);
  set_depth_mode(0);
  set_culling(0);
  set_texture_wrap(image, 0);

  // The divisor is the texture's size, not the picture's: with 640 columns padded to 1024, the
  // last column ends at 639.99 / 1024.
  const int32_t texture_width = image->storage != TEXTURE_EXACT ? image->texture_width : image->width;
  const int32_t texture_height = image->storage != TEXTURE_EXACT ? image->texture_height : image->height;
  float u1 = 0.0f, u2 = 0.0f, v1 = 0.0f, v2 = 0.0f;
  texel_span(sx1, sx2, texture_width, &u1, &u2);
  texel_span(sy1, sy2, texture_height, &v1, &v2);

  const float x1 = static_cast<float>(dx1);
  const float y1 = static_cast<float>(dy1);
  const float x2 = static_cast<float>(dx2) + 1.0f;  // exclusive corner
  const float y2 = static_cast<float>(dy2) + 1.0f;

  // Both arrays get their room before either is written, so a failed growth drops the whole
  // rectangle and positions and texture coordinates stay paired.
  reserve(&vertex_batch, VERTEX_ROOM);
  reserve(&tex_coord_batch, TEX_COORD_ROOM);
  if (vertex_batch.capacity - vertex_batch.count < VERTEX_ROOM ||
      tex_coord_batch.capacity - tex_coord_batch.count < TEX_COORD_ROOM) {
    return;
  }
  // Two triangles sharing the diagonal from top-right to bottom-left; the texture coordinates
  // follow in the same corner order.
  append(&vertex_batch, x1, y1);
  append(&vertex_batch, x2, y1);
  append(&vertex_batch, x1, y2);
  append(&vertex_batch, x1, y2);
  append(&vertex_batch, x2, y1);
  append(&vertex_batch, x2, y2);
  append(&tex_coord_batch, u1, v1);
  append(&tex_coord_batch, u2, v1);
  append(&tex_coord_batch, u1, v2);
  append(&tex_coord_batch, u1, v2);
  append(&tex_coord_batch, u2, v1);
  append(&tex_coord_batch, u2, v2);
}
}  // namespace

// Frame pixels to window pixels, corners inclusive. At scale 1.5 with the frame at the window's
// origin, column 1 starts at 1.5, rounded to 2, and its width 1.5 becomes 2, giving 2..3; column 2
// gives 3..4. Rounding widths up favours a small overlap over a gap.
void map_to_window(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
  const float left = static_cast<float>(*x1) * scale_x;
  const float top = static_cast<float>(*y1) * scale_y;
  const float span_x = static_cast<float>(std::abs(*x2 - *x1) + 1) * scale_x;
  const float span_y = static_cast<float>(std::abs(*y2 - *y1) + 1) * scale_y;
  // nearbyint rounds ties to even in the default rounding mode.
  const int32_t new_x1 = static_cast<int32_t>(std::nearbyint(left)) + destination_rect.x1;
  const int32_t new_y1 = static_cast<int32_t>(std::nearbyint(top)) + destination_rect.y1;
  const int32_t new_width = static_cast<int32_t>(static_cast<double>(span_x) + WIDTH_ROUND_UP);
  const int32_t new_height = static_cast<int32_t>(static_cast<double>(span_y) + WIDTH_ROUND_UP);
  *x1 = new_x1;
  *y1 = new_y1;
  *x2 = new_x1 + new_width - 1;
  *y2 = new_y1 + new_height - 1;
}

// For the window the destination is in frame pixels and gets scaled and moved; for an image it is
// taken as it stands.
void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t target,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth) {
  queue_rect(dx1, dy1, dx2, dy2, source, target, sx1, sy1, sx2, sy2, blend, smooth,
             target == RENDER_TARGET_WINDOW);
}

// Takes real window pixels, so it can reach the area outside destination_rect, as the letterbox
// bars do.
void draw_window_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth) {
  queue_rect(dx1, dy1, dx2, dy2, source, RENDER_TARGET_WINDOW, sx1, sy1, sx2, sy2, blend, smooth, false);
}

void flush_batch() {
  if (vertex_batch.count == 0) return;
  int32_t vertices = 0;
  // The counts tell the layout: a 2D rectangle adds 12 and 12 floats, a 3D one 18 and 12, six
  // vertices either way. The two kinds must never share a batch; set_render_mode flushes between
  // them.
  if (vertex_batch.count == tex_coord_batch.count) {
    gl.vertex_pointer(2, GL_FLOAT, 2 * sizeof(float), vertex_batch.data);
    gl.tex_coord_pointer(2, GL_FLOAT, 2 * sizeof(float), tex_coord_batch.data);
    vertices = vertex_batch.count / 2;
  } else {
    gl.vertex_pointer(3, GL_FLOAT, 3 * sizeof(float), vertex_batch.data);
    gl.tex_coord_pointer(2, GL_FLOAT, 2 * sizeof(float), tex_coord_batch.data);
    vertices = vertex_batch.count / 3;
  }
  gl.draw_arrays(GL_TRIANGLES, 0, vertices);
  // The buffers are kept for the next batch; only the counts go back to zero.
  vertex_batch.count = 0;
  tex_coord_batch.count = 0;
}

void set_render_target(int32_t target) {
  if (target == current_render_target) return;
  flush_batch();
  // Only forgets the target, so that the next real one is bound again even if it is the same.
  if (target == RENDER_STATE_UNSET) {
    current_render_target = RENDER_STATE_UNSET;
    current_render_mode = RENDER_MODE_NONE;
    return;
  }
  if (framebuffer_objects_supported != 0) {
    GLuint framebuffer = 0;  // the window's
    if (target != RENDER_TARGET_WINDOW) {
      const auto* image = static_cast<const hardware_image*>(list_get(hardware_image_list, target));
      if (image != nullptr) framebuffer = image->framebuffer;
    }
    gl.bind_framebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  }
  current_render_target = target;
  // The next set_render_mode then sets up its state for the new target.
  current_render_mode = RENDER_MODE_NONE;
}

void set_render_mode(int32_t mode) {
  if (mode == current_render_mode) return;
  flush_batch();
  if (mode == RENDER_MODE_RESET) {
    reset_gl_state();
    current_render_mode = RENDER_MODE_NONE;
    return;
  }
  const int32_t previous = current_render_mode;
  current_render_mode = mode;
  if (mode != RENDER_MODE_2D || current_render_target != RENDER_TARGET_WINDOW) return;
  if (previous != RENDER_MODE_3D) enter_2d_state();
  set_window_projection();
}

// Leaves GL state alone apart from drawing what is queued. The next rectangle for the window finds
// the mode changed and builds the projection from the current window size, which is how a reshape
// takes effect.
void renderer_reset_mode() { set_render_mode(RENDER_MODE_NONE); }

void bind_source_texture(int32_t handle) {
  // Forgets the cached handle without unbinding anything, so the next bind reaches GL.
  if (handle == RENDER_STATE_UNSET) {
    bound_source_image = RENDER_STATE_UNSET;
    return;
  }
  const auto* image = static_cast<const hardware_image*>(list_get(hardware_image_list, handle));
  if (image == nullptr) return;
  // A deferred image gets its texture when first bound; the upload binds it
  // and forgets the cache.
  if (image->texture == 0) upload_hardware_image(handle);
  if (handle == bound_source_image) return;
  flush_batch();
  gl.bind_texture(GL_TEXTURE_2D, image->texture);
  bound_source_image = handle;
}

void set_texture_filter(hardware_image* image, int32_t smooth) {
  // The state is kept per image and starts at -1, so a new texture gets its filter on first use.
  // The image must be the one bound.
  if (image->mag_filter_state != smooth) {
    flush_batch();
    gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_value(image, smooth));
    image->mag_filter_state = smooth;
  }
  if (image->min_filter_state != smooth) {
    flush_batch();
    gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_value(image, smooth));
    image->min_filter_state = smooth;
  }
}

void set_texture_wrap(hardware_image* image, int32_t repeat) {
  if (image->wrap_state == repeat) return;
  flush_batch();
  const GLint wrap = repeat == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.tex_parameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  image->wrap_state = repeat;
}

void set_blending(int32_t mode) {
  if (mode == current_blending) return;
  flush_batch();
  current_blending = mode;
  if (mode == 0) {
    gl.disable(GL_BLEND);
    return;
  }
  gl.enable(GL_BLEND);
  if (framebuffer_objects_supported != 0) {
    // Colour blends as usual but alpha adds up, so a target keeps its coverage: 0.5 over 0.5 gives
    // 1.0, where the plain function below gives 0.5.
    gl.blend_func_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  } else {
    gl.blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
}

void set_depth_mode(int32_t mode) {
  if (mode == current_depth_mode) return;
  flush_batch();
  current_depth_mode = mode;
  if (mode == 0) {
    gl.disable(GL_DEPTH_TEST);
    // The alpha test may still be enabled from a depth mode; this lets every pixel through it.
    gl.alpha_func(GL_ALWAYS, 0.0f);
    return;
  }
  gl.enable(GL_DEPTH_TEST);
  gl.depth_mask(mode == 2 ? GL_FALSE : GL_TRUE);
  gl.enable(GL_ALPHA_TEST);
  // Fully transparent pixels are dropped, so they write no depth and hide nothing behind them; an
  // alpha of 1/255, about 0.004, still passes.
  gl.alpha_func(GL_GREATER, ALPHA_TEST_THRESHOLD);
}

void set_culling(int32_t mode) {
  if (mode == current_culling) return;
  flush_batch();
  current_culling = mode;
  if (mode == 0) {
    gl.disable(GL_CULL_FACE);
    return;
  }
  gl.front_face(mode == 2 ? GL_CCW : GL_CW);
  gl.enable(GL_CULL_FACE);
}
