/*
 * Keeps images as records in a handle list and gives each one a GL texture, either at creation or
 * later from pixels held in pending_pixels. handle_lists_init has to run first, since list_add on
 * a null list yields handle 0 and creation then fails. Uploads and releases flush the queued
 * rectangles before touching textures and reset the cached binding afterwards where it no longer
 * holds. The padding buffer is shared without a lock, so uploads must not overlap.
 */
#include "runtime/display/hardware_image.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/display/gl_table.h"
#include "runtime/display/renderer.h"

handle_list* hardware_image_list = nullptr;
int32_t force_power_of_two = 0;

namespace {
// Reused by every padded upload; grows, never shrinks.
uint32_t* pad_scratch = nullptr;
// Capacity of pad_scratch in pixels, not bytes.
int64_t pad_scratch_words = 0;

constexpr int64_t LARGEST_PADDED_WORDS = int64_t{1} << 28;  // 1 GiB of pixels

// Gives 1 for anything up to 1; 300 gives 512 and 512 stays 512. The 64-bit result keeps the
// doubling from overflowing for any int32_t size.
int64_t power_of_two_at_least(int64_t n) {
  int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

void upload_at(int32_t width, int32_t height, const void* pixels) {
  gl.tex_image_2d(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

// Exact size, then padded to powers of two, then mipmaps built by GLU; only
// the last failure is reported.
void upload_pixels(hardware_image* image, const uint32_t* pixels) {
  flush_batch();  // queued rectangles sample the texture bound now
  GLuint name = 0;
  gl.gen_textures(1, &name);
  image->texture = name;
  gl.bind_texture(GL_TEXTURE_2D, name);
  gl.get_error();  // clears a flag left by earlier calls

  bool failed = true;
  if (force_power_of_two == 0) {
    upload_at(image->width, image->height, pixels);
    // Set before the outcome is known; a later attempt overwrites it.
    image->storage = TEXTURE_EXACT;
    failed = gl.get_error() != GL_NO_ERROR;
  }
  if (failed) {
    int32_t padded_width = 0;
    int32_t padded_height = 0;
    const uint32_t* padded = pixels;
    if (pixels != nullptr) {
      padded = pad_to_power_of_two(pixels, image->width, image->height, &padded_width, &padded_height);
    } else {
      // With no pixels there is nothing to copy, so only the padded size is worked out and GL
      // allocates storage with undefined contents.
      padded_width = static_cast<int32_t>(power_of_two_at_least(image->width));
      padded_height = static_cast<int32_t>(power_of_two_at_least(image->height));
    }
    // A null result for real pixels means padding was refused or memory ran out. Uploading it
    // would create an empty texture without an error, so failed stays true and the mipmap attempt
    // follows.
    if (padded != nullptr || pixels == nullptr) {
      upload_at(padded_width, padded_height, padded);
      image->storage = TEXTURE_PADDED;
      // The storage is now larger than the image: 300x200 sits in 512x256, while width and height
      // keep the image's own size.
      image->texture_width = padded_width;
      image->texture_height = padded_height;
      failed = gl.get_error() != GL_NO_ERROR;
    }
  }
  if (failed) {
    const GLint result = gl.build_2d_mipmaps(GL_TEXTURE_2D, GL_RGBA, image->width, image->height, GL_BGRA,
                                             GL_UNSIGNED_BYTE, pixels);
    image->storage = TEXTURE_MIPMAPPED;
    image->texture_width = image->width;
    image->texture_height = image->height;
    // GLU reports bad arguments itself; what its GL calls refused is in the flag.
    const GLenum error = gl.get_error();
    if (result != 0 || error != GL_NO_ERROR) {
      alert_text("gluBuild2DMipmaps failed");
      alert_number(error != GL_NO_ERROR ? static_cast<int32_t>(error) : result);
    }
  }
  bind_source_texture(RENDER_STATE_UNSET);  // bound outside the cache
}
}  // namespace

void handle_lists_init() {
  if (hardware_image_list == nullptr) hardware_image_list = list_new_locked(sizeof(hardware_image));
}

// The result is either the caller's own pixels, when both sides are already powers of two, or
// pad_scratch. The caller must not free it, and the next padded call may overwrite or replace it.
const uint32_t* pad_to_power_of_two(const uint32_t* pixels, int32_t width, int32_t height, int32_t* padded_width,
                                    int32_t* padded_height) {
  if (width < 1 || height < 1) return nullptr;
  const int64_t pw = power_of_two_at_least(width);
  const int64_t ph = power_of_two_at_least(height);
  *padded_width = static_cast<int32_t>(pw);
  *padded_height = static_cast<int32_t>(ph);
  if (pw == width && ph == height) return pixels;
  // 16384x16384 is exactly the limit and passes; a padded 32768x16384 is refused.
  if (pw * ph > LARGEST_PADDED_WORDS) return nullptr;
  if (pad_scratch_words < pw * ph) {
    auto* grown = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(pw * ph) * sizeof(uint32_t)));
    if (grown == nullptr) return nullptr;
    // Freed only once the larger buffer exists, so a failed allocation leaves the old one usable.
    // Its contents need not be kept, as each call writes its image afresh.
    std::free(pad_scratch);
    pad_scratch = grown;
    pad_scratch_words = pw * ph;
  }
  const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
  // Equal row lengths make the image one contiguous run, so a single copy does.
  if (pw == width) {
    std::memcpy(pad_scratch, pixels, row_bytes * static_cast<size_t>(height));
  } else {
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* row = pad_scratch + y * pw;
      std::memcpy(row, pixels + static_cast<int64_t>(y) * width, row_bytes);
      row[width] = row[width - 1];  // keeps linear filtering off the padding
    }
  }
  if (ph > height) {
    // Repeats the last row below the image, including the extra column so the corner is covered
    // too. For 300x200 in 512x256, row 200 receives 301 pixels from row 199.
    const int64_t columns = pw > width ? width + 1 : width;
    std::memcpy(pad_scratch + height * pw, pad_scratch + (height - 1) * pw,
                static_cast<size_t>(columns) * sizeof(uint32_t));
  }
  return pad_scratch;
}

int32_t create_hardware_image(int32_t width, int32_t height, const uint32_t* pixels, int32_t flags) {
  const int32_t handle = list_add(hardware_image_list);
  if (handle == 0) return 0;
  auto* image = static_cast<hardware_image*>(list_get(hardware_image_list, handle));
  image->width = width;
  image->height = height;
  image->bookkeeping_b[1] = 1;
  image->bookkeeping_b[2] = 1;
  image->mag_filter_state = RENDER_STATE_UNSET;
  image->min_filter_state = RENDER_STATE_UNSET;
  image->wrap_state = RENDER_STATE_UNSET;
  image->storage = TEXTURE_EXACT;

  if ((flags & HARDWARE_IMAGE_DEFERRED) == 0) {
    upload_pixels(image, pixels);
    return handle;
  }
  if ((flags & HARDWARE_IMAGE_PRIVATE_COPY) == 0 || pixels == nullptr) {
    // The record takes over the caller's buffer: it is later passed to std::free, so it must come
    // from malloc and the caller must not free it.
    image->pending_pixels = const_cast<uint32_t*>(pixels);
    return handle;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  auto* copy = static_cast<uint32_t*>(std::malloc(bytes > 0 ? bytes : 1));
  if (copy == nullptr) {
    // No room for the copy: the caller's pixels are still valid now.
    upload_pixels(image, pixels);
    return handle;
  }
  std::memcpy(copy, pixels, bytes);
  image->pending_pixels = copy;
  return handle;
}

void upload_hardware_image(int32_t handle) {
  auto* image = static_cast<hardware_image*>(list_get(hardware_image_list, handle));
  // A texture name other than 0 means the upload has already been done, so repeated calls are
  // harmless.
  if (image == nullptr || image->texture != 0) return;
  upload_pixels(image, image->pending_pixels);
  // GL has copied the pixels by the time the upload returns, so they can go.
  std::free(image->pending_pixels);
  image->pending_pixels = nullptr;
}

void free_hardware_img(int32_t handle) {
  auto* image = static_cast<hardware_image*>(list_get(hardware_image_list, handle));
  if (image == nullptr) {
    alert_text("free_hardware_img: image does not exist");
    return;
  }
  flush_batch();  // queued rectangles may still sample this texture
  if (image->framebuffer != 0) gl.delete_framebuffers(1, &image->framebuffer);
  if (image->depth_buffer != 0) gl.delete_textures(1, &image->depth_buffer);
  if (image->texture != 0) gl.delete_textures(1, &image->texture);
  std::free(image->pending_pixels);
  image->pending_pixels = nullptr;
  // GL unbinds a deleted texture, and the handle will come back for another image.
  if (bound_source_image == handle) bind_source_texture(RENDER_STATE_UNSET);
  if (current_render_target == handle) set_render_target(RENDER_STATE_UNSET);
  // Comes last: once removed, the handle can be reissued by list_add, which zeroes this same
  // record.
  list_remove(hardware_image_list, handle);
}
