// Hardware images: power-of-two padding, the upload fallbacks driven by the
// GL error flag, deferred uploads, freeing, and the alerts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/display/hardware_image.h"
#include "runtime/display/renderer.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/runtime_setup.h"
#include "tests/support/message_box_recorder.h"

namespace {

// Distinct, non-zero pixels: the word tells where it came from.
std::vector<uint32_t> numbered_pixels(int32_t width, int32_t height) {
  // Both sides are widened to size_t before multiplying, so the element count is not computed in
  // 32 bits.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    // The row sits from bit 12 up and the column below it, so x=5, y=2 gives 0xFF002005. Columns
    // must stay under 4096 to keep out of the row bits, and rows under 4096 to keep out of the
    // alpha byte. The widest image here is 1025.
    for (int32_t x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (y << 12 | x);
  }
  return pixels;
}

// Returns a malloc block that belongs to the caller until it is handed on. The deferred test
// passes it to the image and does not free it itself.
uint32_t* malloc_copy(const std::vector<uint32_t>& pixels) {
  auto* copy = static_cast<uint32_t*>(std::malloc(pixels.size() * sizeof(uint32_t)));
  std::copy(pixels.begin(), pixels.end(), copy);
  return copy;
}

// Looks the handle up afresh on each call and gives null once the image is freed. TearDown and the
// freeing tests depend on that null.
hardware_image* image_of(int32_t handle) {
  return static_cast<hardware_image*>(list_get(hardware_image_list, handle));
}

// Checks a padded layout of a width x height image against the source.
void expect_padded_layout(const uint32_t* padded, int32_t padded_width, const std::vector<uint32_t>& source,
                          int32_t width, int32_t height, int32_t padded_height) {
  // Rows in the padded buffer are padded_width apart, those of the source width apart, so each
  // side needs its own stride. A failing ASSERT leaves only this helper; the calling test carries
  // on.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      ASSERT_EQ(padded[static_cast<size_t>(y) * padded_width + x], source[static_cast<size_t>(y) * width + x])
          << "pixel " << x << "," << y;
    }
  }
  // Just one column past the image is compared. For 640 in 1024, column 640 must equal column 639,
  // and columns 641 to 1023 are not looked at.
  const bool extra_column = padded_width > width;
  if (extra_column) {
    for (int32_t y = 0; y < height; ++y) {
      ASSERT_EQ(padded[static_cast<size_t>(y) * padded_width + width],
                source[static_cast<size_t>(y) * width + width - 1])
          << "extra column, row " << y;
    }
  }
  if (padded_height > height) {
    // With an extra column the extra row is one pixel longer, which takes in the corner. For 640 x
    // 400 that is 641 pixels of row 400, compared with padded row 399, whose own extra pixel was
    // checked above.
    const int32_t columns = extra_column ? width + 1 : width;
    for (int32_t x = 0; x < columns; ++x) {
      ASSERT_EQ(padded[static_cast<size_t>(height) * padded_width + x],
                padded[static_cast<size_t>(height - 1) * padded_width + x])
          << "extra row, column " << x;
    }
  }
}

// Runs each test against the recorded renderer and frees what the test made through make().
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override { start_recorded_renderer(); }
  void TearDown() override {
    // Images a test freed itself are skipped, since freeing a missing one raises an alert. A
    // handle listed twice through reuse is freed once, because the second lookup finds null. This
    // comes before the renderer ends because freeing issues GL calls.
    for (int32_t handle : made) {
      if (image_of(handle) != nullptr) free_hardware_img(handle);
    }
    end_recorded_renderer();
    reset_runtime();
  }

  // Tests create images through this instead of calling create_hardware_image directly, so that
  // TearDown knows the handle even when an ASSERT ends the test early.
  int32_t make(int32_t width, int32_t height, const uint32_t* pixels, int32_t flags) {
    const int32_t handle = create_hardware_image(width, height, pixels, flags);
    made.push_back(handle);
    return handle;
  }

  std::vector<int32_t> made;
};

struct pad_case {
  int32_t width;
  int32_t height;
  int32_t padded_width;
  int32_t padded_height;
};

class PadToPowerOfTwoTest : public ::testing::TestWithParam<pad_case> {};

TEST_P(PadToPowerOfTwoTest, RepeatsTheLastColumnAndRow) {
  const pad_case c = GetParam();
  const std::vector<uint32_t> source = numbered_pixels(c.width, c.height);
  int32_t padded_width = 0;
  int32_t padded_height = 0;
  // The result may point at scratch memory shared between calls, so it is read here and not freed.
  const uint32_t* padded = pad_to_power_of_two(source.data(), c.width, c.height, &padded_width, &padded_height);
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(padded_width, c.padded_width);
  EXPECT_EQ(padded_height, c.padded_height);
  // Each size in the table has at least one side that is not a power of two, so the source itself
  // cannot be the answer.
  EXPECT_NE(padded, source.data());
  expect_padded_layout(padded, padded_width, source, c.width, c.height, padded_height);
}

// Each side rounds up on its own: 1025 becomes 2048 while a height of 1 stays, being a power of
// two already. 5 x 5 pads both ways and so reaches the corner pixel.
INSTANTIATE_TEST_SUITE_P(Sizes, PadToPowerOfTwoTest,
                         ::testing::Values(pad_case{640, 400, 1024, 512},  // the text screen's frame
                                           pad_case{512, 3, 512, 4},       // rows only, no extra column
                                           pad_case{3, 4, 4, 4},           // a column only
                                           pad_case{1, 3, 1, 4}, pad_case{5, 5, 8, 8}, pad_case{1025, 1, 2048, 1}));

// No copy is made when both sides already fit, so the result lives only as long as the source
// pixels do.
TEST(PadToPowerOfTwo, PowerOfTwoSidesUseThePixelsThemselves) {
  const std::vector<uint32_t> source = numbered_pixels(256, 128);
  int32_t padded_width = 0;
  int32_t padded_height = 0;
  EXPECT_EQ(pad_to_power_of_two(source.data(), 256, 128, &padded_width, &padded_height), source.data());
  EXPECT_EQ(padded_width, 256);
  EXPECT_EQ(padded_height, 128);
}

// The second call overwrites what the first returned, so a padded result has to be used before the
// next image is padded.
TEST(PadToPowerOfTwo, ScratchIsReusedForSmallerImages) {
  const std::vector<uint32_t> large = numbered_pixels(640, 400);
  const std::vector<uint32_t> small = numbered_pixels(3, 5);
  int32_t w = 0;
  int32_t h = 0;
  const uint32_t* first = pad_to_power_of_two(large.data(), 640, 400, &w, &h);
  const uint32_t* second = pad_to_power_of_two(small.data(), 3, 5, &w, &h);
  EXPECT_EQ(first, second);
  // 3 x 5 pads to 4 x 8, so rows now lie 4 words apart where the large image had them 1024 apart.
  // Words left over from the large image would not match here.
  expect_padded_layout(second, w, small, 3, 5, h);
}

// Upload fallbacks: each glTexImage2D is judged by the glGetError right after it.
struct upload_case {
  const char* name;
  int32_t force;
  // How many glTexImage2D calls in a row are refused, counted from the first.
  int failing_tex_images;
  std::vector<std::string> calls;
  std::vector<std::pair<int, int>> tex_image_sizes;
  int32_t storage;
  int32_t texture_width;   // checked when storage != TEXTURE_EXACT
  int32_t texture_height;
};

// TextureTest already brings in ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second copy of that base.
class UploadFallbackTest : public TextureTest, public ::testing::WithParamInterface<upload_case> {};

TEST_P(UploadFallbackTest, FallsBackInOrder) {
  const upload_case& c = GetParam();
  force_power_of_two = c.force;
  // The refusals have to be set up before make(), because an image without the deferred flag is
  // uploaded during creation.
  fail_next_tex_images(c.failing_tex_images, GL_INVALID_VALUE);
  const std::vector<uint32_t> frame = numbered_pixels(640, 400);

  const int32_t handle = make(640, 400, frame.data(), 0);

  ASSERT_NE(handle, 0);
  // The whole call sequence is compared, so an extra upload or a missing glGetError fails as well
  // as a wrong order.
  EXPECT_EQ(recorded_gl_names(), c.calls);
  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), c.tex_image_sizes.size());
  for (size_t i = 0; i < uploads.size(); ++i) {
    // Indexes follow the glTexImage2D parameters: 2 is the internal format, 3 the width, 4 the
    // height, 6 the pixel format and 7 the type.
    EXPECT_EQ(uploads[i].args[3], c.tex_image_sizes[i].first) << "upload " << i;
    EXPECT_EQ(uploads[i].args[4], c.tex_image_sizes[i].second) << "upload " << i;
    EXPECT_EQ(uploads[i].args[2], GL_RGBA);
    EXPECT_EQ(uploads[i].args[6], GL_BGRA);
    EXPECT_EQ(uploads[i].args[7], GL_UNSIGNED_BYTE);
    // In this table a width of 1024 occurs only for the padded attempt; the exact attempt must
    // send the frame unchanged.
    if (c.tex_image_sizes[i].first == 1024) {
      expect_padded_layout(uploads[i].pixels.data(), 1024, frame, 640, 400, 512);
    } else {
      EXPECT_EQ(uploads[i].pixels, frame);
    }
  }
  const hardware_image* image = image_of(handle);
  EXPECT_EQ(image->texture, 1u);
  EXPECT_EQ(image->storage, c.storage);
  if (c.storage != TEXTURE_EXACT) {
    EXPECT_EQ(image->texture_width, c.texture_width);
    EXPECT_EQ(image->texture_height, c.texture_height);
  }
  // Falling back is silent: even BothRefused shows no box, since its mipmaps succeed.
  EXPECT_TRUE(recorded_boxes().empty());
}

// The glGetError here comes before any upload and empties the error flag, so that the one after
// glTexImage2D reports on that upload alone.
const std::vector<std::string> START = {"glGenTextures", "glBindTexture", "glGetError"};

std::vector<std::string> after_start(std::vector<std::string> rest) {
  std::vector<std::string> all = START;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// Without forcing, the order is exact 640 x 400, then padded 1024 x 512, then mipmaps, and each
// refusal moves one step on. Forcing drops the exact step, so a single refusal already leads to
// mipmaps, which record the image's own 640 x 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFallbackTest,
    ::testing::Values(
        upload_case{"ExactAccepted", 0, 0, after_start({"glTexImage2D", "glGetError"}), {{640, 400}}, TEXTURE_EXACT,
                    0, 0},
        upload_case{"ExactRefused", 0, 1, after_start({"glTexImage2D", "glGetError", "glTexImage2D", "glGetError"}),
                    {{640, 400}, {1024, 512}}, TEXTURE_PADDED, 1024, 512},
        upload_case{"BothRefused", 0, 2,
                    after_start({"glTexImage2D", "glGetError", "glTexImage2D", "glGetError", "gluBuild2DMipmaps",
                                 "glGetError"}),
                    {{640, 400}, {1024, 512}}, TEXTURE_MIPMAPPED, 640, 400},
        upload_case{"ForcedPadding", 1, 0, after_start({"glTexImage2D", "glGetError"}), {{1024, 512}},
                    TEXTURE_PADDED, 1024, 512},
        upload_case{"ForcedPaddingRefused", 1, 1,
                    after_start({"glTexImage2D", "glGetError", "gluBuild2DMipmaps", "glGetError"}), {{1024, 512}},
                    TEXTURE_MIPMAPPED, 640, 400}),
    [](const ::testing::TestParamInfo<upload_case>& info) { return std::string(info.param.name); });

// Were the old error still set after the first upload, it would pass for a refusal: the storage
// would be TEXTURE_PADDED and there would be two uploads.
TEST_F(TextureTest, AnErrorLeftBeforeTheUploadIsClearedFirst) {
  set_gl_error_flag(GL_INVALID_OPERATION);
  const std::vector<uint32_t> frame = numbered_pixels(640, 400);
  const int32_t handle = make(640, 400, frame.data(), 0);
  EXPECT_EQ(image_of(handle)->storage, TEXTURE_EXACT);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 1u);
}

// Two refusals use up the exact and padded attempts. The mipmaps must then start from the caller's
// 640 x 400 pixels, not from the padded 1024 x 512 copy.
TEST_F(TextureTest, MipmapsBuiltFromTheImageAtItsOwnSize) {
  fail_next_tex_images(2, GL_OUT_OF_MEMORY);
  const std::vector<uint32_t> frame = numbered_pixels(640, 400);
  make(640, 400, frame.data(), 0);
  const std::vector<gl_call> builds = gl_calls_named("gluBuild2DMipmaps");
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_RGBA, 640, 400, GL_BGRA, GL_UNSIGNED_BYTE}));
  EXPECT_EQ(builds[0].pixels, frame);
}

struct mipmap_failure_case {
  const char* name;
  // gluBuild2DMipmaps reports failure by its return value, while the GL error flag is separate;
  // either one may be set without the other.
  GLint glu_result;
  GLenum gl_error;
  const char* number_shown;
};

class MipmapFailureTest : public TextureTest, public ::testing::WithParamInterface<mipmap_failure_case> {};

// A failed mipmap build is reported but does not undo the creation: the handle stays valid and the
// storage still says TEXTURE_MIPMAPPED.
TEST_P(MipmapFailureTest, ShowsTwoAlertsAndKeepsTheImage) {
  const mipmap_failure_case& c = GetParam();
  fail_next_tex_images(2, GL_OUT_OF_MEMORY);
  fail_next_mipmaps(c.glu_result, c.gl_error);
  const std::vector<uint32_t> frame = numbered_pixels(640, 400);

  const int32_t handle = make(640, 400, frame.data(), 0);

  ASSERT_EQ(recorded_boxes().size(), 2u);
  EXPECT_EQ(recorded_boxes()[0].text, "gluBuild2DMipmaps failed");
  EXPECT_EQ(recorded_boxes()[0].caption, "Alert");
  EXPECT_EQ(recorded_boxes()[1].text, c.number_shown);
  EXPECT_EQ(recorded_boxes()[1].caption, "Alert");
  ASSERT_NE(image_of(handle), nullptr);
  EXPECT_EQ(image_of(handle)->storage, TEXTURE_MIPMAPPED);
}

// The GL flag takes precedence: with both set the box shows 1285, which is GL_OUT_OF_MEMORY, and
// not the GLU code. The GLU code is shown when the flag is clear, and a GLU result of 0 still
// counts as failure if the flag is set.
INSTANTIATE_TEST_SUITE_P(Cases, MipmapFailureTest,
                         ::testing::Values(mipmap_failure_case{"GlErrorFlag", GLU_OUT_OF_MEMORY, GL_OUT_OF_MEMORY,
                                                               "1285"},
                                           mipmap_failure_case{"GluOnly", GLU_INVALID_VALUE, GL_NO_ERROR, "100901"},
                                           mipmap_failure_case{"GlOnly", 0, GL_INVALID_ENUM, "1280"}),
                         [](const ::testing::TestParamInfo<mipmap_failure_case>& info) {
                           return std::string(info.param.name);
                         });

// Both sides are powers of two, so the upload carries the same words whether or not padding is
// applied.
TEST_F(TextureTest, DeferredImageTakesTheCallersBufferAndUploadsWhenFirstDrawn) {
  const std::vector<uint32_t> pixels = numbered_pixels(16, 8);
  uint32_t* buffer = malloc_copy(pixels);

  // Without HARDWARE_IMAGE_PRIVATE_COPY the image keeps this very pointer and owns it from here
  // on.
  const int32_t handle = make(16, 8, buffer, HARDWARE_IMAGE_DEFERRED);

  EXPECT_TRUE(recorded_gl_calls().empty());
  EXPECT_EQ(image_of(handle)->texture, 0u);
  EXPECT_EQ(image_of(handle)->pending_pixels, buffer);

  draw_image_rect(0, 0, 15, 7, handle, 0, 0, 0, 15, 7, 0, 0);
  // Rectangles are queued, so the draw call is only certain to be recorded after the flush.
  flush_batch();

  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].pixels, pixels);
  EXPECT_EQ(image_of(handle)->pending_pixels, nullptr);  // and the buffer freed
  const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
  ASSERT_EQ(draws.size(), 1u);
  // A texture of 0 would let the next comparison pass with nothing bound.
  EXPECT_NE(image_of(handle)->texture, 0u);
  EXPECT_EQ(draws[0].state.bound_texture, image_of(handle)->texture);
}

TEST_F(TextureTest, PrivateCopyKeepsThePixelsAsTheyWereAtCreation) {
  std::vector<uint32_t> pixels = numbered_pixels(4, 4);
  const std::vector<uint32_t> original = pixels;

  const int32_t handle = make(4, 4, pixels.data(), HARDWARE_IMAGE_DEFERRED | HARDWARE_IMAGE_PRIVATE_COPY);
  EXPECT_NE(image_of(handle)->pending_pixels, pixels.data());
  // Done before the upload, so an image still reading the caller's buffer would send zeros.
  pixels.assign(pixels.size(), 0u);  // the caller reuses its buffer

  upload_hardware_image(handle);

  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].pixels, original);
  EXPECT_EQ(image_of(handle)->pending_pixels, nullptr);

  // Starting from an empty record, the second upload must add no GL call at all.
  clear_recorded_gl_calls();
  upload_hardware_image(handle);  // already has its texture
  EXPECT_TRUE(recorded_gl_calls().empty());
}

TEST_F(TextureTest, FreeDeletesEveryGlObjectAndReleasesTheHandle) {
  framebuffer_objects_supported = 1;
  const std::vector<uint32_t> pixels = numbered_pixels(8, 8);
  const int32_t handle = make(8, 8, pixels.data(), 0);
  hardware_image* image = image_of(handle);
  // Made-up names, different from each other, let each delete call below be matched to its field.
  image->framebuffer = 70;
  image->depth_buffer = 90;
  // Read before the free, after which the image must not be touched.
  const uint32_t texture = image->texture;
  clear_recorded_gl_calls();

  free_hardware_img(handle);

  const std::vector<gl_call>& calls = recorded_gl_calls();
  // The framebuffer goes first, then what it refers to. The depth buffer is a texture too, so it
  // is deleted by glDeleteTextures; the arguments are the count, 1, and the name.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "glDeleteFramebuffersEXT");
  EXPECT_EQ(calls[0].args, (std::vector<double>{1, 70}));
  EXPECT_EQ(calls[1].name, "glDeleteTextures");
  EXPECT_EQ(calls[1].args, (std::vector<double>{1, 90}));
  EXPECT_EQ(calls[2].name, "glDeleteTextures");
  EXPECT_EQ(calls[2].args, (std::vector<double>{1, static_cast<double>(texture)}));
  EXPECT_EQ(image_of(handle), nullptr);
  EXPECT_TRUE(recorded_boxes().empty());
}

TEST_F(TextureTest, FreeingAMissingImageAlertsAndChangesNothing) {
  const std::vector<uint32_t> pixels = numbered_pixels(2, 2);
  const int32_t kept = make(2, 2, pixels.data(), 0);
  const int32_t freed = make(2, 2, pixels.data(), 0);
  free_hardware_img(freed);
  clear_recorded_gl_calls();

  // Covers a handle already freed, zero, a negative one and one far beyond the list; each must
  // raise its own alert.
  for (int32_t handle : {freed, 0, -3, 1 << 30}) free_hardware_img(handle);

  ASSERT_EQ(recorded_boxes().size(), 4u);
  for (const recorded_box& box : recorded_boxes()) {
    EXPECT_EQ(box.text, "free_hardware_img: image does not exist");
    EXPECT_EQ(box.caption, "Alert");
  }
  EXPECT_TRUE(recorded_gl_calls().empty());
  EXPECT_NE(image_of(kept), nullptr);
}

TEST_F(TextureTest, DeferredImageUnderAReusedHandleIsUploadedAndBound) {
  const std::vector<uint32_t> first_pixels = numbered_pixels(4, 4);
  const int32_t first = make(4, 4, first_pixels.data(), HARDWARE_IMAGE_DEFERRED | HARDWARE_IMAGE_PRIVATE_COPY);
  // Drawing the first image leaves the renderer with this handle's texture bound, which sets up
  // the stale state the second image must not inherit.
  draw_image_rect(0, 0, 3, 3, first, 0, 0, 0, 3, 3, 0, 0);
  flush_batch();
  free_hardware_img(first);

  // One solid colour, which no numbered pixel equals, so an upload of the first image's pixels
  // would show.
  const std::vector<uint32_t> second_pixels(16, 0xFF00FF00u);
  const int32_t second = make(4, 4, second_pixels.data(), HARDWARE_IMAGE_DEFERRED | HARDWARE_IMAGE_PRIVATE_COPY);
  // Fatal, because with a different handle the rest would prove nothing about reuse.
  ASSERT_EQ(second, first);  // handles are reused last-freed-first
  clear_recorded_gl_calls();
  draw_image_rect(0, 0, 3, 3, second, 0, 0, 0, 3, 3, 0, 0);
  flush_batch();

  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].pixels, second_pixels);
  const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].state.bound_texture, image_of(second)->texture);
  // Filters and wrap belong to the new texture, so they are set again.
  EXPECT_EQ(draws[0].state.mag_filter, GL_NEAREST);
  EXPECT_EQ(draws[0].state.wrap_s, GL_CLAMP_TO_EDGE);
}

TEST_F(TextureTest, QueuedRectanglesAreDrawnBeforeAnotherTextureIsMadeOrDeleted) {
  const std::vector<uint32_t> pixels = numbered_pixels(4, 4);
  const int32_t shown = make(4, 4, pixels.data(), 0);
  const uint32_t shown_texture = image_of(shown)->texture;

  draw_image_rect(0, 0, 3, 3, shown, 0, 0, 0, 3, 3, 0, 0);
  // The rectangle above stays queued, as nothing flushes it. Clearing now means a draw recorded
  // below was caused by make().
  clear_recorded_gl_calls();
  make(4, 4, pixels.data(), 0);
  ASSERT_FALSE(recorded_gl_calls().empty());
  // The queued rectangle must go out while its own texture is still bound, before the new
  // texture's upload changes the binding.
  EXPECT_EQ(recorded_gl_calls()[2].name, "glDrawArrays");
  EXPECT_EQ(recorded_gl_calls()[2].state.bound_texture, shown_texture);

  draw_image_rect(0, 0, 3, 3, shown, 0, 0, 0, 3, 3, 0, 0);
  clear_recorded_gl_calls();
  free_hardware_img(shown);
  const std::vector<std::string> names = recorded_gl_names();
  // Freeing sends the waiting rectangle first and deletes last. In the other order the rectangle
  // would be drawn with a texture that no longer exists.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[2], "glDrawArrays");
  EXPECT_EQ(recorded_gl_calls()[2].state.bound_texture, shown_texture);
  EXPECT_EQ(names[3], "glDeleteTextures");
}

}  // namespace
