// The 2D quad renderer: batching into one draw call, cached state without
// repeated calls, texture coordinates, the frame-to-window mapping, and the
// window's projection.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/renderer.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/runtime_setup.h"

namespace {

// Test frames are made at this size and scales are computed against it. Neither number is a power
// of two, so padded storage has to round both up.
constexpr int32_t FRAME_WIDTH = 640;
constexpr int32_t FRAME_HEIGHT = 400;

// One flush records exactly these three calls in this order. Tests compare the whole recording, or
// its first three names, with this list.
const std::vector<std::string> FLUSH_CALLS = {"glVertexPointer", "glTexCoordPointer", "glDrawArrays"};

// The six corners of one rectangle, as the batch holds them.
std::vector<float> quad(float x1, float y1, float x2, float y2) {
  // Two triangles share the diagonal from top right to bottom left: (x1,y1) (x2,y1) (x1,y2), then
  // (x1,y2) (x2,y1) (x2,y2). The right and bottom values are exclusive edges, so a draw ending at
  // pixel 639 is expected as 640. The same order serves for texture coordinates, with u in place
  // of x and v in place of y.
  return {x1, y1, x2, y1, x1, y2, x1, y2, x2, y1, x2, y2};
}

void expect_floats(const std::vector<float>& actual, const std::vector<float>& expected) {
  // The size check stops the loop from reading past the shorter vector. A failed ASSERT leaves
  // just this helper, and the calling test runs on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "float " << i;
}

// Gives null once the image has been freed, which TearDown relies on. The pointer belongs to the
// list, so callers must not free it.
hardware_image* image_of(int32_t handle) {
  return static_cast<hardware_image*>(list_get(hardware_image_list, handle));
}

// Sets by hand the globals that the mapping reads: window size, destination and scale. The
// rectangle is inclusive, hence the + 1: {96, 0, 1823, 1079} is 1728 by 1080, which gives 1728 /
// 640 = 2.7 and 1080 / 400 = 2.7. It does not reset the render mode, so call it before the first
// draw, while the projection has yet to be set.
void show_in_window(int32_t width, int32_t height, pixel_rect rect) {
  window_width = width;
  window_height = height;
  destination_rect = rect;
  scale_x = static_cast<float>(rect.x2 - rect.x1 + 1) / static_cast<float>(FRAME_WIDTH);
  scale_y = static_cast<float>(rect.y2 - rect.y1 + 1) / static_cast<float>(FRAME_HEIGHT);
}

// Runs a test against the recording GL functions. Images are freed while the recorder is still
// running, then the recorder ends, and the runtime is reset last.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_recorded_renderer();
    // One buffer large enough for a whole frame supplies the pixels of images of different sizes,
    // so make() must not be asked for more than 640 x 400 = 256000 pixels.
    pixels.assign(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0xFF808080u);
  }
  void TearDown() override {
    for (int32_t handle : made) {
      // A test may already have freed an image whose handle is still in the list, so a handle that
      // no longer resolves is skipped rather than freed twice.
      if (image_of(handle) != nullptr) free_hardware_img(handle);
    }
    end_recorded_renderer();
    reset_runtime();
  }

  // Remembers the handle for TearDown, so tests need not free what they make. Creation records GL
  // calls of its own, which is why tests that count calls often clear the recording afterwards.
  int32_t make(int32_t width, int32_t height) {
    const int32_t handle = create_hardware_image(width, height, pixels.data(), 0);
    made.push_back(handle);
    return handle;
  }

  // Draws the full source over the full frame, both with inclusive corners, so the last pixel is
  // 639, 399. The rectangle is just queued: state changes are recorded at once, but glDrawArrays
  // waits for flush_batch() or for a state change that forces a flush.
  void draw_frame(int32_t frame, int32_t blend = 0, int32_t smooth = 0) {
    draw_image_rect(0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1, frame, 0, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1, blend,
                    smooth);
  }

  // Counts draws since the recording was last cleared. It uses EXPECT because ASSERT cannot be
  // used in a function that returns a value, and the empty call returned after a failure keeps the
  // caller from indexing an empty vector.
  gl_call only_draw() {
    const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
    EXPECT_EQ(draws.size(), 1u);
    return draws.empty() ? gl_call{} : draws[0];
  }

  std::vector<uint32_t> pixels;
  std::vector<int32_t> made;
};

TEST_F(RendererTest, TwoSameStateDrawsMakeNoCallsBetweenThemAndOneDrawCall) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  // The first draw brings in the texture, mode and filter state. Clearing after it leaves the
  // second draw with nothing to set, so even one recorded call is a failure.
  draw_frame(frame);
  clear_recorded_gl_calls();

  draw_frame(frame);
  EXPECT_TRUE(recorded_gl_calls().empty());

  flush_batch();
  EXPECT_EQ(recorded_gl_names(), FLUSH_CALLS);
  const gl_call draw = only_draw();
  // The arguments are the mode, the first vertex and the vertex count: two rectangles of six
  // corners make 12.
  EXPECT_EQ(draw.args, (std::vector<double>{GL_TRIANGLES, 0, 12}));
  std::vector<float> both = quad(0, 0, 640, 400);
  const std::vector<float> second = quad(0, 0, 640, 400);
  both.insert(both.end(), second.begin(), second.end());
  expect_floats(draw.vertices, both);
  // Two floats per vertex with a stride of 8 bytes, so positions are tightly packed. Texture
  // coordinates have the same layout in an array of their own.
  EXPECT_EQ(gl_calls_named("glVertexPointer")[0].args, (std::vector<double>{2, GL_FLOAT, 8}));
  EXPECT_EQ(gl_calls_named("glTexCoordPointer")[0].args, (std::vector<double>{2, GL_FLOAT, 8}));

  clear_recorded_gl_calls();
  flush_batch();  // emptied by the first flush
  EXPECT_TRUE(recorded_gl_calls().empty());
}

TEST_F(RendererTest, WholeFrameOnAnEqualWindowIsOneRectangleCoveringIt) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame);
  flush_batch();

  const gl_call draw = only_draw();
  expect_floats(draw.vertices, quad(0, 0, 640, 400));
  // Samples start and end a hundredth of a texel inside the image, so filtering and rounding
  // cannot reach across the edge. The last texel is 639, its far edge is 640, and 640 - 0.01 =
  // 639.99.
  const float u1 = 0.01f / 640, u2 = 639.99f / 640, v1 = 0.01f / 400, v2 = 399.99f / 400;
  expect_floats(draw.tex_coords, quad(u1, v1, u2, v2));
  // The state is the one captured when glDrawArrays was called, so changes made after the draw
  // cannot affect these checks.
  EXPECT_EQ(draw.state.bound_texture, image_of(frame)->texture);
  EXPECT_TRUE(draw.state.texture_2d);
  EXPECT_TRUE(draw.state.vertex_array);
  EXPECT_TRUE(draw.state.tex_coord_array);
  EXPECT_FALSE(draw.state.blend);
  EXPECT_FALSE(draw.state.depth_test);
  EXPECT_FALSE(draw.state.cull_face);
  EXPECT_EQ(draw.state.min_filter, GL_NEAREST);
  EXPECT_EQ(draw.state.mag_filter, GL_NEAREST);
  EXPECT_EQ(draw.state.wrap_s, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(draw.state.wrap_t, GL_CLAMP_TO_EDGE);
}

TEST_F(RendererTest, PaddedTextureIsSampledOnlyInsideTheImage) {
  // Must be set before the image is made, because storage is chosen at creation. The texture
  // becomes 1024 x 512 and the image fills part of it.
  force_power_of_two = 1;
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  ASSERT_EQ(image_of(frame)->storage, TEXTURE_PADDED);
  draw_frame(frame);
  flush_batch();

  const gl_call draw = only_draw();
  expect_floats(draw.vertices, quad(0, 0, 640, 400));
  // Coordinates are divided by the texture size but stop at the image size: u ends at 639.99 /
  // 1024, about 0.625, so the padding to the right and below is not sampled.
  expect_floats(draw.tex_coords, quad(0.01f / 1024, 0.01f / 512, 639.99f / 1024, 399.99f / 512));
}

TEST_F(RendererTest, MipmappedTextureIsFilteredLinearlyEvenWhenSharp) {
  // Two failed texture uploads push creation on to mipmapped storage. The failures have to be
  // queued before make(), and the ASSERT confirms that this path was reached.
  fail_next_tex_images(2, GL_OUT_OF_MEMORY);
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  ASSERT_EQ(image_of(frame)->storage, TEXTURE_MIPMAPPED);
  // Smooth is 0, which gives GL_NEAREST for an ordinary texture, as the whole-frame test shows.
  // Here the storage overrides the request.
  draw_frame(frame, 0, 0);
  flush_batch();

  const gl_call draw = only_draw();
  EXPECT_EQ(draw.state.min_filter, GL_LINEAR);
  EXPECT_EQ(draw.state.mag_filter, GL_LINEAR);
  expect_floats(draw.tex_coords, quad(0.01f / 640, 0.01f / 400, 639.99f / 640, 399.99f / 400));
}

// Destination and source corners are inclusive and may be given in reverse order on either axis,
// which mirrors the image along it.
struct mirror_case {
  const char* name;
  int32_t dx1, dy1, dx2, dy2;
  int32_t sx1, sy1, sx2, sy2;
  std::vector<float> tex_coords;
};

class MirrorTest : public RendererTest, public ::testing::WithParamInterface<mirror_case> {};

TEST_P(MirrorTest, SamplesStayATexelHundredthInsideTheEdges) {
  const mirror_case& c = GetParam();
  const int32_t image = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_image_rect(c.dx1, c.dy1, c.dx2, c.dy2, image, 0, c.sx1, c.sy1, c.sx2, c.sy2, 0, 0);
  flush_batch();

  const gl_call draw = only_draw();
  // The same vertices are expected in every case: 10 to 109 and 20 to 69 inclusive become 10, 20,
  // 110, 70. Mirroring must show up in the texture coordinates alone, so the triangles keep their
  // winding.
  expect_floats(draw.vertices, quad(10, 20, 110, 70));
  expect_floats(draw.tex_coords, c.tex_coords);
}

// The inset edges of a full 640 x 400 source, in texture coordinates. A mirrored case swaps L with
// R or T with B, so the inset stays inside the image whichever way it is drawn.
constexpr float L = 0.01f / 640, R = 639.99f / 640, T = 0.01f / 400, B = 399.99f / 400;

// Reversing source or destination on one axis gives the same swap, and reversing both cancels out.
// For the partial source, texels 100 to 199 span the edges 100 and 200, and the inset makes that
// 100.01 / 640 to 199.99 / 640.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorTest,
    ::testing::Values(mirror_case{"Upright", 10, 20, 109, 69, 0, 0, 639, 399, quad(L, T, R, B)},
                      mirror_case{"SourceMirroredAcross", 10, 20, 109, 69, 639, 0, 0, 399, quad(R, T, L, B)},
                      mirror_case{"DestinationMirroredAcross", 109, 20, 10, 69, 0, 0, 639, 399, quad(R, T, L, B)},
                      mirror_case{"SourceMirroredDown", 10, 20, 109, 69, 0, 399, 639, 0, quad(L, B, R, T)},
                      mirror_case{"DestinationMirroredDown", 10, 69, 109, 20, 0, 0, 639, 399, quad(L, B, R, T)},
                      mirror_case{"BothMirroredCancel", 109, 69, 10, 20, 639, 399, 0, 0, quad(L, T, R, B)},
                      mirror_case{"PartOfTheSource", 10, 20, 109, 69, 100, 50, 199, 99,
                                  quad(100.01f / 640, 50.01f / 400, 199.99f / 640, 99.99f / 400)}),
    [](const ::testing::TestParamInfo<mirror_case>& info) { return std::string(info.param.name); });

// The whole frame maps onto exactly the presenter's destination rectangle.
struct window_case {
  // Becomes the last part of the test name, so it must be unique within the suite and hold just
  // letters, digits and underscores.
  const char* name;
  int32_t window_width;
  int32_t window_height;
  pixel_rect rect;
  float scale_x;
  float scale_y;
};

class WholeFrameMappingTest : public RendererTest, public ::testing::WithParamInterface<window_case> {};

TEST_P(WholeFrameMappingTest, GivesExactlyTheDestinationRect) {
  const window_case& c = GetParam();
  show_in_window(c.window_width, c.window_height, c.rect);
  // Checks the table against the arithmetic in show_in_window(), so a mistyped rectangle or scale
  // is reported before the mapping is tested.
  ASSERT_FLOAT_EQ(scale_x, c.scale_x);
  ASSERT_FLOAT_EQ(scale_y, c.scale_y);

  int32_t x1 = 0, y1 = 0, x2 = FRAME_WIDTH - 1, y2 = FRAME_HEIGHT - 1;
  // Rewrites the four corners in place, from inclusive frame pixels to inclusive window pixels.
  map_to_window(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, c.rect.x1);
  EXPECT_EQ(y1, c.rect.y1);
  EXPECT_EQ(x2, c.rect.x2);
  EXPECT_EQ(y2, c.rect.y2);

  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame);
  flush_batch();
  // The mapped corners are inclusive but vertices are edges, so the right and bottom gain one: a
  // rectangle ending at 1823 is drawn to 1824.
  expect_floats(only_draw().vertices, quad(static_cast<float>(c.rect.x1), static_cast<float>(c.rect.y1),
                                           static_cast<float>(c.rect.x2 + 1), static_cast<float>(c.rect.y2 + 1)));
  // The viewport spans the whole window, not the destination rectangle. Letterboxing comes from
  // the vertices, which leaves the bars reachable by draws in window pixels.
  const std::vector<gl_call> viewports = gl_calls_named("glViewport");
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0].args, (std::vector<double>{0, 0, static_cast<double>(c.window_width),
                                                    static_cast<double>(c.window_height)}));
}

// The two scales are independent. In LetterboxedFourThree, rows 51 to 549 are 499 high, so the
// vertical scale is 499 / 400 = 1.2475 while the horizontal one is 800 / 640 = 1.25.
// StretchedOddWidth gives 1366 / 640 = 2.134375, a scale that leaves most frame columns between
// whole window pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFrameMappingTest,
    ::testing::Values(window_case{"OneToOne", 640, 400, {0, 0, 639, 399}, 1.0f, 1.0f},
                      window_case{"LetterboxedWide", 1920, 1080, {96, 0, 1823, 1079}, 2.7f, 2.7f},
                      window_case{"StretchedWide", 1920, 1080, {0, 0, 1919, 1079}, 3.0f, 2.7f},
                      window_case{"LetterboxedNarrow", 1280, 1024, {0, 112, 1279, 911}, 2.0f, 2.0f},
                      window_case{"LetterboxedFourThree", 800, 600, {0, 51, 799, 549}, 1.25f, 1.2475f},
                      window_case{"LetterboxedSixteenNine", 1600, 900, {80, 0, 1519, 899}, 2.25f, 2.25f},
                      window_case{"StretchedOddWidth", 1366, 768, {0, 0, 1365, 767}, 2.134375f, 1.92f},
                      window_case{"OneToOneInALargerWindow", 1024, 768, {0, 0, 639, 399}, 1.0f, 1.0f}),
    [](const ::testing::TestParamInfo<window_case>& info) { return std::string(info.param.name); });

// Sweeps the sizes because size / 640 is often inexact in a float, and scaling it back by 640 may
// land just beside the whole number. The mapped end must still be exact, or a stretched picture
// would lose or gain a column or row.
TEST(MapToWindow, EveryStretchedSizeEndsAtTheLastWindowPixel) {
  const pixel_rect kept = destination_rect;
  const float kept_x = scale_x, kept_y = scale_y;
  for (int32_t size = 1; size <= 4096; ++size) {
    // The offsets differ, so swapping the axes would show. At size 1 the whole frame collapses
    // onto the single pixel 3, 5, and the end equals the start.
    destination_rect = {3, 5, 3 + size - 1, 5 + size - 1};
    scale_x = static_cast<float>(size) / static_cast<float>(FRAME_WIDTH);
    scale_y = static_cast<float>(size) / static_cast<float>(FRAME_HEIGHT);
    int32_t x1 = 0, y1 = 0, x2 = FRAME_WIDTH - 1, y2 = FRAME_HEIGHT - 1;
    map_to_window(&x1, &y1, &x2, &y2);
    ASSERT_EQ(x1, 3) << size;
    ASSERT_EQ(y1, 5) << size;
    ASSERT_EQ(x2, 3 + size - 1) << "width " << size;
    ASSERT_EQ(y2, 5 + size - 1) << "height " << size;
  }
  destination_rect = kept;
  scale_x = kept_x;
  scale_y = kept_y;
}

// One scale serves both axes here. Both the part and the expected result are inclusive, the first
// in frame pixels and the second in window pixels.
struct part_case {
  const char* name;
  pixel_rect rect;
  float scale;
  pixel_rect frame_part;
  pixel_rect expected;
};

class PartMappingTest : public ::testing::TestWithParam<part_case> {};

TEST_P(PartMappingTest, RoundsTheCornerToEvenAndTheSizeUp) {
  const part_case& c = GetParam();
  const pixel_rect kept = destination_rect;
  const float kept_x = scale_x, kept_y = scale_y;
  destination_rect = c.rect;
  scale_x = c.scale;
  scale_y = c.scale;
  pixel_rect r = c.frame_part;
  map_to_window(&r.x1, &r.y1, &r.x2, &r.y2);
  // The result is already in r, so the globals go back before the checks.
  destination_rect = kept;
  scale_x = kept_x;
  scale_y = kept_y;
  EXPECT_EQ(r.x1, c.expected.x1);
  EXPECT_EQ(r.y1, c.expected.y1);
  EXPECT_EQ(r.x2, c.expected.x2);
  EXPECT_EQ(r.y2, c.expected.y2);
}

// In LastPixelLetterboxed, 639 x 2.7 = 1725.3 rounds to 1725, and adding the left offset 96 gives
// 1821. The size 2.7 + 0.99 = 3.69 is cut to 3, so the pixel ends at 1823. In SizeOfAReversedSpan,
// 10 to 1 counts 10 pixels, or 20 after scaling, and they run forward from the mapped first
// corner: 20 to 39.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartMappingTest,
    ::testing::Values(
        // 5 x 2.5 = 12.5 goes to 12 and 7 x 2.5 = 17.5 to 18; one pixel is 2.5 + 0.99 -> 3 wide.
        part_case{"TiesToEven", {0, 0, 1599, 999}, 2.5f, {5, 7, 5, 7}, {12, 18, 14, 20}},
        // The last frame pixel of the letterboxed frame ends on the rectangle's last pixel.
        part_case{"LastPixelLetterboxed", {96, 0, 1823, 1079}, 2.7f, {639, 399, 639, 399}, {1821, 1077, 1823, 1079}},
        // A span given right to left has the same size.
        part_case{"SizeOfAReversedSpan", {0, 0, 1279, 799}, 2.0f, {10, 10, 1, 1}, {20, 20, 39, 39}}),
    [](const ::testing::TestParamInfo<part_case>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, WindowProjectionPutsPixelZeroTopLeft) {
  window_width = 800;
  window_height = 600;
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  // Drops the calls made while creating the image, so the recording holds just what the first draw
  // sets up.
  clear_recorded_gl_calls();
  draw_frame(frame);

  std::vector<std::string> matrix_names;
  // Other state calls are mixed in with these, so the matrix and viewport calls are picked out and
  // their relative order is compared.
  for (const gl_call& call : recorded_gl_calls()) {
    if (call.name == "glMatrixMode" || call.name == "glLoadIdentity" || call.name == "glOrtho" ||
        call.name == "glScalef" || call.name == "glTranslatef" || call.name == "glViewport") {
      matrix_names.push_back(call.name);
    }
  }
  EXPECT_EQ(matrix_names, (std::vector<std::string>{"glMatrixMode", "glLoadIdentity", "glOrtho", "glMatrixMode",
                                                    "glLoadIdentity", "glScalef", "glTranslatef", "glViewport"}));
  const std::vector<gl_call> modes = gl_calls_named("glMatrixMode");
  EXPECT_EQ(modes[0].args[0], GL_PROJECTION);
  EXPECT_EQ(modes[1].args[0], GL_MODELVIEW);
  EXPECT_EQ(gl_calls_named("glOrtho")[0].args, (std::vector<double>{0, 800, 0, 600, -1, 1}));
  EXPECT_EQ(gl_calls_named("glScalef")[0].args, (std::vector<double>{1, -1, 1}));
  // Vertices meet the translation first and the flip second: y becomes -(y - 600) = 600 - y, so
  // row 0 lands at 600, the top of the projection. With the two calls exchanged the result would
  // be -y - 600, which is outside the window.
  EXPECT_EQ(gl_calls_named("glTranslatef")[0].args, (std::vector<double>{0, -600, 0}));
  EXPECT_EQ(gl_calls_named("glViewport")[0].args, (std::vector<double>{0, 0, 800, 600}));
  EXPECT_EQ(gl_calls_named("glColor4f")[0].args, (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(RendererTest, ReshapeSetsTheProjectionAgainForTheNewSize) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame);
  flush_batch();
  clear_recorded_gl_calls();

  draw_frame(frame);  // same window: no projection again
  flush_batch();
  EXPECT_EQ(count_gl_calls("glOrtho"), 0u);
  EXPECT_EQ(count_gl_calls("glViewport"), 0u);

  window_width = 1920;
  window_height = 1080;
  // Makes the next draw enter 2D mode again and so read the new window size. The recording is
  // cleared afterwards, so the single glOrtho counted below comes from that draw.
  renderer_reset_mode();
  clear_recorded_gl_calls();
  draw_frame(frame);
  flush_batch();
  ASSERT_EQ(count_gl_calls("glOrtho"), 1u);
  EXPECT_EQ(gl_calls_named("glOrtho")[0].args, (std::vector<double>{0, 1920, 0, 1080, -1, 1}));
  EXPECT_EQ(gl_calls_named("glViewport")[0].args, (std::vector<double>{0, 0, 1920, 1080}));
}

// Entering 2D mode turns blending on; a draw without blending after it must
// not be left blending with the function an earlier draw set.
TEST_F(RendererTest, DrawWithoutBlendingAfterAReshapeIsNotBlended) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame, 1);
  flush_batch();
  // Leaves the cached blending at off, which is also what the last draw asks for. If entering 2D
  // mode enabled blending without updating that cache, the last draw would see no change to make
  // and would come out blended.
  draw_frame(frame, 0);
  flush_batch();
  renderer_reset_mode();
  clear_recorded_gl_calls();

  draw_frame(frame, 0);
  flush_batch();
  EXPECT_FALSE(only_draw().state.blend);
}

// A run of draws changing source, blending and filtering: every draw sees
// the state it asked for, and no call sets what is already in effect.
struct draw_step {
  int32_t image;  // index into the images made
  int32_t blend;
  int32_t smooth;
};

TEST_F(RendererTest, NoStateCallRepeatsWhatIsAlreadyInEffect) {
  // With framebuffer objects on, choosing the window target makes a real bind call, which is what
  // the count at the end needs.
  framebuffer_objects_supported = 1;
  const int32_t images[2] = {make(FRAME_WIDTH, FRAME_HEIGHT), make(32, 32)};
  // Filtering belongs to the texture, not to the context, and the order tests that. Image 0 is
  // left smooth by the fourth step. When the seventh asks for it sharp, image 1 has just been
  // drawn sharp, so a single cached filter for both would wrongly skip the change.
  const std::vector<draw_step> steps = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 0, 0},
                                        {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  clear_recorded_gl_calls();
  forget_gl_shadow_state();

  for (const draw_step& step : steps) {
    draw_image_rect(0, 0, 9, 9, images[step.image], 0, 0, 0, 9, 9, step.blend, step.smooth);
    // Flushing after each step gives it a draw call and a state snapshot of its own, even where
    // two neighbouring steps share the same state and would otherwise be merged.
    flush_batch();
  }

  // Turning blending back on sets its function with it, by design.
  for (const gl_call& call : recorded_gl_calls()) {
    if (call.name != "glBlendFunc" && call.name != "glBlendFuncSeparate") {
      EXPECT_FALSE(call.redundant) << call.name;
    }
  }
  const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
  ASSERT_EQ(draws.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const gl_draw_state& state = draws[i].state;
    const GLint filter = steps[i].smooth != 0 ? GL_LINEAR : GL_NEAREST;
    EXPECT_EQ(state.bound_texture, image_of(images[steps[i].image])->texture) << "step " << i;
    EXPECT_EQ(state.blend, steps[i].blend != 0) << "step " << i;
    EXPECT_EQ(state.min_filter, filter) << "step " << i;
    EXPECT_EQ(state.mag_filter, filter) << "step " << i;
    // The blend function has no effect while blending is off, so whatever an earlier step left
    // there is accepted.
    if (steps[i].blend != 0) {
      EXPECT_EQ(state.blend_source, static_cast<GLenum>(GL_SRC_ALPHA)) << "step " << i;
      EXPECT_EQ(state.blend_destination, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA)) << "step " << i;
    }
  }
  EXPECT_EQ(count_gl_calls("glBindFramebufferEXT"), 1u);  // the window stayed the target
}

// Every state change draws what was queued under the old state first.
struct change_case {
  const char* name;
  // Receives the image with a queued rectangle and a second one that has not been drawn. A plain
  // function pointer is enough because the lambdas capture nothing.
  void (*change)(int32_t image, int32_t other);
};

class FlushBeforeChangeTest : public RendererTest, public ::testing::WithParamInterface<change_case> {};

TEST_P(FlushBeforeChangeTest, DrawsTheQueueBeforeTheChange) {
  const int32_t image = make(16, 16);
  const int32_t other = make(16, 16);
  // Leaves one rectangle queued, unblended, with depth testing and culling off, sharp filtering
  // and clamped edges. The cases below must ask for something different, since a setter given the
  // cached value does not flush.
  draw_image_rect(0, 0, 15, 15, image, 0, 0, 0, 15, 15, 0, 0);
  const uint32_t texture = image_of(image)->texture;
  clear_recorded_gl_calls();

  GetParam().change(image, other);

  const std::vector<std::string> names = recorded_gl_names();
  // Three calls for the flush and at least one for the change itself. A case that flushed but set
  // nothing would fail here.
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), FLUSH_CALLS);
  // Entry 2 is glDrawArrays. Its snapshot must still show the old texture and no blending, or the
  // queue was drawn after the change took effect.
  EXPECT_EQ(recorded_gl_calls()[2].state.bound_texture, texture);
  EXPECT_FALSE(recorded_gl_calls()[2].state.blend);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, FlushBeforeChangeTest,
    ::testing::Values(change_case{"Blending", [](int32_t, int32_t) { set_blending(1); }},
                      change_case{"DepthMode", [](int32_t, int32_t) { set_depth_mode(1); }},
                      change_case{"Culling", [](int32_t, int32_t) { set_culling(1); }},
                      change_case{"SourceTexture", [](int32_t, int32_t other) { bind_source_texture(other); }},
                      change_case{"Filter", [](int32_t image, int32_t) { set_texture_filter(image_of(image), 1); }},
                      change_case{"Wrap", [](int32_t image, int32_t) { set_texture_wrap(image_of(image), 1); }},
                      change_case{"Reset", [](int32_t, int32_t) { set_render_mode(RENDER_MODE_RESET); }},
                      change_case{"WindowTargetAgain",
                                  [](int32_t, int32_t) {
                                    // Without framebuffer objects the window target makes no GL
                                    // call, so there would be nothing after the flush. Unsetting
                                    // the target first makes the cache differ, so that choosing
                                    // the window again counts as a change.
                                    framebuffer_objects_supported = 1;
                                    set_render_target(RENDER_STATE_UNSET);
                                    set_render_target(RENDER_TARGET_WINDOW);
                                  }}),
    [](const ::testing::TestParamInfo<change_case>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, SettersWithTheCachedValueNeitherCallNorFlush) {
  const int32_t image = make(16, 16);
  draw_image_rect(0, 0, 15, 15, image, 0, 0, 0, 15, 15, 1, 1);
  clear_recorded_gl_calls();

  // These values repeat what the blended, smooth draw above has just put in effect: window target,
  // 2D mode, this image, linear filter, clamping, blending on, depth and culling off.
  set_render_target(RENDER_TARGET_WINDOW);
  set_render_mode(RENDER_MODE_2D);
  bind_source_texture(image);
  set_texture_filter(image_of(image), 1);
  set_texture_wrap(image_of(image), 0);
  set_blending(1);
  set_depth_mode(0);
  set_culling(0);

  EXPECT_TRUE(recorded_gl_calls().empty());
  // Counts floats, not vertices: six corners of two floats show that the rectangle is still
  // queued.
  EXPECT_EQ(vertex_batch.count, 12);
}

// The framebuffer flag is applied before the setter runs, and the list must match the complete
// recording in order, not just contain the calls.
struct setter_case {
  const char* name;
  void (*set)();
  int32_t framebuffer_objects;
  std::vector<std::pair<std::string, std::vector<double>>> calls;
};

class StateSetterTest : public RendererTest, public ::testing::WithParamInterface<setter_case> {};

TEST_P(StateSetterTest, SetsTheGlState) {
  const setter_case& c = GetParam();
  framebuffer_objects_supported = c.framebuffer_objects;
  // Runs with no draw before it, so the caches are still unset. That is why setters given 0 are
  // expected to make their calls instead of treating off as already in effect.
  c.set();
  std::vector<std::pair<std::string, std::vector<double>>> calls;
  for (const gl_call& call : recorded_gl_calls()) calls.emplace_back(call.name, call.args);
  ASSERT_EQ(calls.size(), c.calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, c.calls[i].first) << i;
    ASSERT_EQ(calls[i].second.size(), c.calls[i].second.size()) << i;
    for (size_t j = 0; j < calls[i].second.size(); ++j) {
      // Compared as floats because a value such as 0.001 passes through a float parameter and no
      // longer equals the double written in the table.
      EXPECT_FLOAT_EQ(static_cast<float>(calls[i].second[j]), static_cast<float>(c.calls[i].second[j])) << i;
    }
  }
}

// With framebuffers, alpha gets GL_ONE, GL_ONE, so coverage adds up in the target instead of being
// scaled by the source alpha. Depth modes 1 and 2 differ in the depth mask alone; in both, the
// alpha test drops fragments at or below 0.001, which therefore write no depth. Depth off opens
// the alpha test with GL_ALWAYS and does not disable it.
INSTANTIATE_TEST_SUITE_P(
    Setters, StateSetterTest,
    ::testing::Values(
        setter_case{"BlendingOn", [] { set_blending(1); }, 0,
                    {{"glEnable", {GL_BLEND}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}}},
        setter_case{"BlendingOnKeepsAlphaWithFramebuffers",
                    [] { set_blending(1); },
                    1,
                    {{"glEnable", {GL_BLEND}},
                     {"glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE}}}},
        setter_case{"BlendingOff", [] { set_blending(0); }, 0, {{"glDisable", {GL_BLEND}}}},
        setter_case{"DepthOff", [] { set_depth_mode(0); }, 0,
                    {{"glDisable", {GL_DEPTH_TEST}}, {"glAlphaFunc", {GL_ALWAYS, 0}}}},
        setter_case{"DepthWithWrites",
                    [] { set_depth_mode(1); },
                    0,
                    {{"glEnable", {GL_DEPTH_TEST}},
                     {"glDepthMask", {GL_TRUE}},
                     {"glEnable", {GL_ALPHA_TEST}},
                     {"glAlphaFunc", {GL_GREATER, 0.001}}}},
        setter_case{"DepthWithoutWrites",
                    [] { set_depth_mode(2); },
                    0,
                    {{"glEnable", {GL_DEPTH_TEST}},
                     {"glDepthMask", {GL_FALSE}},
                     {"glEnable", {GL_ALPHA_TEST}},
                     {"glAlphaFunc", {GL_GREATER, 0.001}}}},
        setter_case{"CullingOff", [] { set_culling(0); }, 0, {{"glDisable", {GL_CULL_FACE}}}},
        setter_case{"CullingClockwise", [] { set_culling(1); }, 0,
                    {{"glFrontFace", {GL_CW}}, {"glEnable", {GL_CULL_FACE}}}},
        setter_case{"CullingCounterClockwise", [] { set_culling(2); }, 0,
                    {{"glFrontFace", {GL_CCW}}, {"glEnable", {GL_CULL_FACE}}}},
        setter_case{"WindowTargetWithFramebuffers", [] { set_render_target(RENDER_TARGET_WINDOW); }, 1,
                    {{"glBindFramebufferEXT", {GL_FRAMEBUFFER_EXT, 0}}}},
        setter_case{"WindowTargetWithoutFramebuffers", [] { set_render_target(RENDER_TARGET_WINDOW); }, 0, {}}),
    [](const ::testing::TestParamInfo<setter_case>& info) { return std::string(info.param.name); });

TEST_F(RendererTest, TextureWrapRepeatsOrClampsBothAxes) {
  const int32_t image = make(16, 16);
  draw_image_rect(0, 0, 15, 15, image, 0, 0, 0, 15, 15, 0, 0);
  flush_batch();
  clear_recorded_gl_calls();
  // Repeat sets two parameters, and the next draw sets two more to return to clamping, which makes
  // the four counted below. The filter is already right and adds none.
  set_texture_wrap(image_of(image), 1);
  draw_image_rect(0, 0, 15, 15, image, 0, 0, 0, 15, 15, 0, 0);  // back to clamp
  flush_batch();
  const std::vector<gl_call> parameters = gl_calls_named("glTexParameteri");
  ASSERT_EQ(parameters.size(), 4u);
  EXPECT_EQ(parameters[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}));
  EXPECT_EQ(parameters[1].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}));
  EXPECT_EQ(only_draw().state.wrap_s, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(only_draw().state.wrap_t, GL_CLAMP_TO_EDGE);
}

TEST_F(RendererTest, ChangingTheTargetRequestsTheProjectionAgain) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame);
  flush_batch();
  // A change of target drops the render mode as well, because the projection depends on the size
  // of what is drawn to. The next draw then enters 2D mode again.
  set_render_target(RENDER_STATE_UNSET);
  EXPECT_EQ(current_render_mode, RENDER_MODE_NONE);
  clear_recorded_gl_calls();
  draw_frame(frame);
  EXPECT_EQ(count_gl_calls("glOrtho"), 1u);
}

TEST_F(RendererTest, ResetRestoresDefaultsAndForgetsEveryCache) {
  const int32_t frame = make(FRAME_WIDTH, FRAME_HEIGHT);
  draw_frame(frame, 1, 1);
  clear_recorded_gl_calls();

  // The reset draws the queued rectangle before it touches any state, so the flush after it finds
  // nothing and the draw count stays at one.
  set_render_mode(RENDER_MODE_RESET);
  flush_batch();  // emptied by the reset's own flush

  EXPECT_EQ(count_gl_calls("glDrawArrays"), 1u);
  EXPECT_EQ(current_render_mode, RENDER_MODE_NONE);
  EXPECT_EQ(current_render_target, RENDER_STATE_UNSET);
  EXPECT_EQ(bound_source_image, RENDER_STATE_UNSET);
  EXPECT_EQ(gl_calls_named("glClear")[0].args, (std::vector<double>{GL_DEPTH_BUFFER_BIT}));
  // The order of the disables does not matter, so each capability is searched for among the
  // recorded glDisable calls.
  for (GLenum off : {GL_TEXTURE_2D, GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE}) {
    bool disabled = false;
    for (const gl_call& call : gl_calls_named("glDisable")) disabled |= call.args[0] == off;
    EXPECT_TRUE(disabled) << off;
  }
  EXPECT_EQ(count_gl_calls("glDisableClientState"), 2u);

  clear_recorded_gl_calls();
  // The same draw as before the reset. A cache that survived would claim its state was still in
  // effect and skip the call, leaving texturing, blending or the arrays off.
  draw_frame(frame, 1, 1);
  flush_batch();
  const gl_draw_state state = only_draw().state;
  EXPECT_TRUE(state.texture_2d);
  EXPECT_TRUE(state.vertex_array);
  EXPECT_TRUE(state.blend);
  EXPECT_EQ(state.bound_texture, image_of(frame)->texture);
  EXPECT_EQ(count_gl_calls("glOrtho"), 1u);
}

TEST_F(RendererTest, ManyRectanglesGrowTheBatchIntoOneDraw) {
  const int32_t image = make(16, 16);
  constexpr int32_t RECTS = 300;
  // Rectangle i is one pixel wide and two high, at a place of its own: the last one, 299, covers
  // 299, 598 to 300, 600. Losing or overwriting earlier entries while the batch grows would
  // therefore show in the comparison.
  for (int32_t i = 0; i < RECTS; ++i) draw_image_rect(i, 2 * i, i, 2 * i + 1, image, 0, 0, 0, 15, 15, 0, 0);
  flush_batch();

  const gl_call draw = only_draw();
  // 300 rectangles of six corners give 1800 vertices in a single call.
  EXPECT_EQ(draw.args[2], 6 * RECTS);
  std::vector<float> expected;
  for (int32_t i = 0; i < RECTS; ++i) {
    const std::vector<float> one =
        quad(static_cast<float>(i), static_cast<float>(2 * i), static_cast<float>(i + 1), static_cast<float>(2 * i + 2));
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expect_floats(draw.vertices, expected);
  EXPECT_EQ(draw.tex_coords.size(), expected.size());
}

TEST_F(RendererTest, DrawingFromAMissingImageQueuesNothing) {
  const int32_t image = make(16, 16);
  free_hardware_img(image);
  clear_recorded_gl_calls();
  // A freed handle and then handle 0. The empty recording shows that both draws give up before
  // setting state, not merely before queueing.
  draw_image_rect(0, 0, 15, 15, image, 0, 0, 0, 15, 15, 0, 0);
  draw_image_rect(0, 0, 15, 15, 0, 0, 0, 0, 15, 15, 0, 0);
  flush_batch();
  EXPECT_TRUE(recorded_gl_calls().empty());
}

TEST_F(RendererTest, WindowRectIsPlacedInWindowPixels) {
  // The rectangle is 1728 wide inside 1920, which leaves bars of 96 pixels on the left and right.
  show_in_window(1920, 1080, {96, 0, 1823, 1079});
  const uint32_t black = 0;
  const int32_t bar = create_hardware_image(1, 1, &black, 0);
  made.push_back(bar);
  // Coordinates are used as given, without scale or offset: the left bar stays at 0 to 96, where
  // mapping it as frame pixels would have moved its start to 96. Both bars use the same image and
  // state, so they share one draw.
  draw_window_rect(0, 0, 95, 1079, bar, 0, 0, 0, 0, 0, 0);
  draw_window_rect(1824, 0, 1919, 1079, bar, 0, 0, 0, 0, 0, 0);
  flush_batch();

  const gl_call draw = only_draw();
  std::vector<float> expected = quad(0, 0, 96, 1080);
  const std::vector<float> right = quad(1824, 0, 1920, 1080);
  expected.insert(expected.end(), right.begin(), right.end());
  expect_floats(draw.vertices, expected);
  // The source is a single texel, so the inset runs from 0.01 to 0.99 of the texture.
  const std::vector<float> one_bar = quad(0.01f, 0.01f, 0.99f, 0.99f);
  std::vector<float> coords = one_bar;
  coords.insert(coords.end(), one_bar.begin(), one_bar.end());
  expect_floats(draw.tex_coords, coords);
  EXPECT_FALSE(draw.state.blend);
}

}  // namespace
