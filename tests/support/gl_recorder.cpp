/*
 * Replaces the runtime's table of GL functions with fakes that draw nothing and log each call with
 * its arguments, so renderer code runs without a GL context. State setters also write to two
 * shadow copies of the GL state: one supplies the state stored with each draw, the other tells
 * whether a call changed anything. A test installs the fakes with record_gl_calls or
 * start_recorded_renderer, may arrange errors, runs the code and then reads the log.
 */
#include "tests/support/gl_recorder.h"

#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "runtime/core/runtime_errors.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/renderer.h"
#include "tests/support/message_box_recorder.h"

namespace {

// An empty slot or a missing key means "not set yet", which equals no value, so the first setting
// is never marked redundant, even when it matches GL's initial state.
struct shadow_state {
  std::map<GLenum, bool> capabilities;
  std::map<GLenum, bool> client_arrays;
  std::optional<GLuint> bound_texture;
  // Keyed by texture and parameter name, because GL keeps these parameters with the texture and
  // not with the binding.
  std::map<std::pair<GLuint, GLenum>, GLint> texture_parameters;
  std::optional<std::tuple<GLenum, GLenum, GLenum, GLenum>> blend_function;
  std::optional<std::pair<GLenum, GLfloat>> alpha_function;
  std::optional<GLboolean> depth_mask;
  std::optional<GLenum> depth_function;
  std::optional<GLenum> front_face;
  std::optional<GLenum> cull_face;
  std::optional<std::tuple<GLfloat, GLfloat, GLfloat, GLfloat>> color;
  std::optional<GLenum> matrix_mode;
  std::optional<GLuint> framebuffer;
  // Only the address is kept. As with GL's client arrays the data is read at the draw, so the
  // caller's array must still be alive then.
  const void* vertex_pointer = nullptr;
  GLint vertex_size = 0;
  const void* tex_coord_pointer = nullptr;
  GLint tex_coord_size = 0;
};

// Test-only globals, made once and never destroyed.
std::vector<gl_call>* calls = new std::vector<gl_call>();
shadow_state* shadow = new shadow_state();  // everything set, for what a draw used
shadow_state* known = new shadow_state();   // set since the last forget, for redundancy
// Starts at 1 because 0 is GL's default texture.
GLuint next_texture_name = 1;
GLenum error_flag = GL_NO_ERROR;
// How many of the coming glTexImage2D calls raise tex_image_error; each failing call takes one
// off.
int failing_tex_images = 0;
GLenum tex_image_error = GL_NO_ERROR;
// Result and error of the next gluBuild2DMipmaps call only; that call resets both.
GLint mipmap_result = 0;
GLenum mipmap_error = GL_NO_ERROR;

// The reference holds only until the next log_call, since the vector may move its elements as it
// grows. The fakes therefore add pixels, vertices or draw state to it before anything else is
// logged.
gl_call& log_call(const char* name, std::vector<double> args, bool redundant = false) {
  calls->push_back(gl_call{name, std::move(args), {}, {}, {}, {}, redundant});
  return calls->back();
}

// Sets a shadow value; true when it already held that value.
template <typename T, typename V>
bool set_shadow(std::optional<T>& slot, const V& value) {
  // Compared before the slot is overwritten; afterwards the two would always be equal.
  const bool same = slot.has_value() && *slot == value;
  slot = value;
  return same;
}

// The same for one entry of a map; a key not yet there counts as changed.
template <typename K, typename V>
bool set_shadow(std::map<K, V>& map, const K& key, const V& value) {
  const auto found = map.find(key);
  const bool same = found != map.end() && found->second == value;
  map[key] = value;
  return same;
}

// Applies a change to both shadows; true when the known shadow already held it.
template <typename F>
bool update(F change) {
  // The change runs on both copies, but only the answer from known is returned. Bind texture 5,
  // forget, bind 5 again: that second bind is not redundant although shadow still holds 5; a third
  // bind is.
  change(*shadow);
  return change(*known);
}

void raise(GLenum error) {
  if (error_flag == GL_NO_ERROR) error_flag = error;  // GL keeps the first
}

// A capability that was not set since the last reset reads as off.
bool capability(GLenum name) {
  const auto found = shadow->capabilities.find(name);
  return found != shadow->capabilities.end() && found->second;
}

bool client_array(GLenum name) {
  const auto found = shadow->client_arrays.find(name);
  return found != shadow->client_arrays.end() && found->second;
}

// Gives 0 for a parameter not set on this texture, not the initial value GL would report.
GLint texture_parameter(GLuint texture, GLenum name) {
  const auto found = shadow->texture_parameters.find({texture, name});
  return found != shadow->texture_parameters.end() ? found->second : 0;
}

void fake_gen_textures(GLsizei n, GLuint* textures) {
  std::vector<double> args{static_cast<double>(n)};
  for (GLsizei i = 0; i < n; ++i) {
    textures[i] = next_texture_name++;
    // The log holds the count first and then the names handed out, so generating two textures
    // after a reset logs 2, 1, 2.
    args.push_back(textures[i]);
  }
  log_call("glGenTextures", args);
}

void fake_bind_texture(GLenum target, GLuint texture) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.bound_texture, texture); });
  log_call("glBindTexture", {static_cast<double>(target), static_cast<double>(texture)}, same);
}

GLenum fake_get_error() {
  // Reading the error clears it, as in GL, so a second call returns GL_NO_ERROR. The returned
  // value is logged as the call's argument.
  const GLenum error = error_flag;
  error_flag = GL_NO_ERROR;
  log_call("glGetError", {static_cast<double>(error)});
  return error;
}

void fake_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const void* pixels) {
  gl_call& call = log_call("glTexImage2D", {static_cast<double>(target), static_cast<double>(level),
                                            static_cast<double>(internal_format), static_cast<double>(width),
                                            static_cast<double>(height), static_cast<double>(border),
                                            static_cast<double>(format), static_cast<double>(type)});
  // Null pixels only reserve storage in GL, so the logged call then has none. Otherwise width x
  // height 32-bit words are copied, whatever format and type say, and the caller's buffer must
  // hold that many: 64 words for an 8 x 8 texture.
  if (pixels != nullptr) {
    const auto* words = static_cast<const uint32_t*>(pixels);
    call.pixels.assign(words, words + static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  // A failing upload is logged like any other; the failure shows only in the next glGetError.
  if (failing_tex_images > 0) {
    --failing_tex_images;
    raise(tex_image_error);
  }
}

void fake_tex_parameteri(GLenum target, GLenum name, GLint value) {
  // Parameters belong to the bound texture; unknown binding, unknown texture.
  const bool same = update([&](shadow_state& s) {
    // Without a known binding nothing is stored in that copy. After a forget this can be so for
    // known while shadow still has its texture, and the call then counts as not redundant.
    if (!s.bound_texture.has_value()) return false;
    return set_shadow(s.texture_parameters, std::pair<GLuint, GLenum>{*s.bound_texture, name}, value);
  });
  log_call("glTexParameteri", {static_cast<double>(target), static_cast<double>(name), static_cast<double>(value)},
           same);
}

void fake_delete_textures(GLsizei n, const GLuint* textures) {
  std::vector<double> args{static_cast<double>(n)};
  for (GLsizei i = 0; i < n; ++i) {
    args.push_back(textures[i]);
    // Both copies must drop the texture. Otherwise a later bind of 0 would look like a change, or
    // a draw would report a texture that is gone.
    for (shadow_state* s : {shadow, known}) {
      if (s->bound_texture == textures[i]) s->bound_texture = 0;  // GL falls back to texture 0
      // The parameters go with the texture, whether it was bound or not.
      std::erase_if(s->texture_parameters, [&](const auto& entry) { return entry.first.first == textures[i]; });
    }
  }
  log_call("glDeleteTextures", args);
}

GLint fake_build_2d_mipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels) {
  gl_call& call = log_call("gluBuild2DMipmaps",
                           {static_cast<double>(target), static_cast<double>(internal_format),
                            static_cast<double>(width), static_cast<double>(height), static_cast<double>(format),
                            static_cast<double>(type)});
  if (pixels != nullptr) {
    const auto* words = static_cast<const uint32_t*>(pixels);
    call.pixels.assign(words, words + static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  // Taken before the reset below, so that the arranged failure strikes one call. The GLU result
  // and the GL error are independent: either can be set without the other.
  const GLint result = mipmap_result;
  if (mipmap_error != GL_NO_ERROR) raise(mipmap_error);
  mipmap_result = 0;
  mipmap_error = GL_NO_ERROR;
  return result;
}

void fake_enable(GLenum name) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.capabilities, name, true); });
  log_call("glEnable", {static_cast<double>(name)}, same);
}

void fake_disable(GLenum name) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.capabilities, name, false); });
  log_call("glDisable", {static_cast<double>(name)}, same);
}

void fake_blend_func(GLenum source, GLenum destination) {
  // Stored in the four-factor form, with the same factors for colour and alpha. glBlendFunc(a, b)
  // followed by glBlendFuncSeparate(a, b, a, b) is thus recognised as redundant, and so is the
  // reverse order.
  const bool same = update([&](shadow_state& s) { return set_shadow(s.blend_function, std::make_tuple(source, destination, source, destination)); });
  log_call("glBlendFunc", {static_cast<double>(source), static_cast<double>(destination)}, same);
}

void fake_blend_func_separate(GLenum source_rgb, GLenum destination_rgb, GLenum source_alpha,
                              GLenum destination_alpha) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.blend_function,
                               std::make_tuple(source_rgb, destination_rgb, source_alpha, destination_alpha)); });
  log_call("glBlendFuncSeparate",
           {static_cast<double>(source_rgb), static_cast<double>(destination_rgb),
            static_cast<double>(source_alpha), static_cast<double>(destination_alpha)},
           same);
}

void fake_alpha_func(GLenum function, GLclampf reference) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.alpha_function, std::make_pair(function, reference)); });
  log_call("glAlphaFunc", {static_cast<double>(function), static_cast<double>(reference)}, same);
}

void fake_depth_mask(GLboolean write) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.depth_mask, write); });
  log_call("glDepthMask", {static_cast<double>(write)}, same);
}

void fake_depth_func(GLenum function) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.depth_function, function); });
  log_call("glDepthFunc", {static_cast<double>(function)}, same);
}

void fake_front_face(GLenum mode) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.front_face, mode); });
  log_call("glFrontFace", {static_cast<double>(mode)}, same);
}

void fake_cull_face(GLenum mode) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.cull_face, mode); });
  log_call("glCullFace", {static_cast<double>(mode)}, same);
}

void fake_color_4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  // All four components are compared together; a change in alpha alone makes the call not
  // redundant.
  const bool same = update([&](shadow_state& s) { return set_shadow(s.color, std::make_tuple(red, green, blue, alpha)); });
  log_call("glColor4f", {red, green, blue, alpha}, same);
}

void fake_enable_client_state(GLenum array) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.client_arrays, array, true); });
  log_call("glEnableClientState", {static_cast<double>(array)}, same);
}

void fake_disable_client_state(GLenum array) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.client_arrays, array, false); });
  log_call("glDisableClientState", {static_cast<double>(array)}, same);
}

void fake_vertex_pointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // Written to shadow alone and never marked redundant: the same address may hold new vertices by
  // the next draw. The address itself is not among the logged arguments.
  shadow->vertex_pointer = pointer;
  shadow->vertex_size = size;
  log_call("glVertexPointer", {static_cast<double>(size), static_cast<double>(type), static_cast<double>(stride)});
}

void fake_tex_coord_pointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  shadow->tex_coord_pointer = pointer;
  shadow->tex_coord_size = size;
  log_call("glTexCoordPointer", {static_cast<double>(size), static_cast<double>(type), static_cast<double>(stride)});
}

void fake_draw_arrays(GLenum mode, GLint first, GLsizei count) {
  gl_call& call =
      log_call("glDrawArrays", {static_cast<double>(mode), static_cast<double>(first), static_cast<double>(count)});
  // The vertices are copied now because the caller may refill its array after the draw. They are
  // read as tightly packed floats; type and stride play no part. With size 2, first 4 and count 4,
  // floats 8 to 15 are taken. The copy is made even when the array is disabled, so
  // state.vertex_array must be looked at too.
  if (shadow->vertex_pointer != nullptr) {
    const auto* floats = static_cast<const float*>(shadow->vertex_pointer);
    call.vertices.assign(floats + first * shadow->vertex_size, floats + (first + count) * shadow->vertex_size);
  }
  if (shadow->tex_coord_pointer != nullptr) {
    const auto* floats = static_cast<const float*>(shadow->tex_coord_pointer);
    call.tex_coords.assign(floats + first * shadow->tex_coord_size,
                           floats + (first + count) * shadow->tex_coord_size);
  }
  gl_draw_state& state = call.state;
  // Taken from shadow, not known, so a forget does not change what a draw reports. No binding yet
  // means texture 0.
  state.bound_texture = shadow->bound_texture.value_or(0);
  state.blend = capability(GL_BLEND);
  state.depth_test = capability(GL_DEPTH_TEST);
  state.alpha_test = capability(GL_ALPHA_TEST);
  state.cull_face = capability(GL_CULL_FACE);
  state.texture_2d = capability(GL_TEXTURE_2D);
  state.vertex_array = client_array(GL_VERTEX_ARRAY);
  state.tex_coord_array = client_array(GL_TEXTURE_COORD_ARRAY);
  state.min_filter = texture_parameter(state.bound_texture, GL_TEXTURE_MIN_FILTER);
  state.mag_filter = texture_parameter(state.bound_texture, GL_TEXTURE_MAG_FILTER);
  state.wrap_s = texture_parameter(state.bound_texture, GL_TEXTURE_WRAP_S);
  state.wrap_t = texture_parameter(state.bound_texture, GL_TEXTURE_WRAP_T);
  // Only the colour factors are kept; the alpha factors are found in the logged
  // glBlendFuncSeparate call. If no blend function was set, both fields stay as gl_draw_state
  // initialised them.
  if (shadow->blend_function.has_value()) {
    state.blend_source = std::get<0>(*shadow->blend_function);
    state.blend_destination = std::get<1>(*shadow->blend_function);
  }
}

void fake_matrix_mode(GLenum mode) {
  const bool same = update([&](shadow_state& s) { return set_shadow(s.matrix_mode, mode); });
  log_call("glMatrixMode", {static_cast<double>(mode)}, same);
}

// The calls from here to glClear leave both shadows alone and are never marked redundant. Scale
// and translate multiply the current matrix, so repeating one with equal arguments still has an
// effect.
void fake_load_identity() { log_call("glLoadIdentity", {}); }

void fake_ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_value,
                GLdouble far_value) {
  log_call("glOrtho", {left, right, bottom, top, near_value, far_value});
}

void fake_scalef(GLfloat x, GLfloat y, GLfloat z) { log_call("glScalef", {x, y, z}); }

void fake_translatef(GLfloat x, GLfloat y, GLfloat z) { log_call("glTranslatef", {x, y, z}); }

void fake_viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  log_call("glViewport",
           {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)});
}

void fake_clear(GLbitfield mask) { log_call("glClear", {static_cast<double>(mask)}); }

void fake_delete_framebuffers(GLsizei n, const GLuint* framebuffers) {
  std::vector<double> args{static_cast<double>(n)};
  for (GLsizei i = 0; i < n; ++i) args.push_back(framebuffers[i]);
  log_call("glDeleteFramebuffersEXT", args);
}

void fake_bind_framebuffer(GLenum target, GLuint framebuffer) {
  // One slot serves every target, so binding the same framebuffer to a different target is marked
  // redundant as well.
  const bool same = update([&](shadow_state& s) { return set_shadow(s.framebuffer, framebuffer); });
  log_call("glBindFramebufferEXT", {static_cast<double>(target), static_cast<double>(framebuffer)}, same);
}

// Copied over the whole gl table by record_gl_calls; code that calls GL through that table then
// reaches these fakes.
constexpr gl_functions RECORDING_FUNCTIONS = {
    .gen_textures = fake_gen_textures,
    .bind_texture = fake_bind_texture,
    .get_error = fake_get_error,
    .tex_image_2d = fake_tex_image_2d,
    .tex_parameteri = fake_tex_parameteri,
    .delete_textures = fake_delete_textures,
    .build_2d_mipmaps = fake_build_2d_mipmaps,
    .enable = fake_enable,
    .disable = fake_disable,
    .blend_func = fake_blend_func,
    .blend_func_separate = fake_blend_func_separate,
    .alpha_func = fake_alpha_func,
    .depth_mask = fake_depth_mask,
    .depth_func = fake_depth_func,
    .front_face = fake_front_face,
    .cull_face = fake_cull_face,
    .color_4f = fake_color_4f,
    .enable_client_state = fake_enable_client_state,
    .disable_client_state = fake_disable_client_state,
    .vertex_pointer = fake_vertex_pointer,
    .tex_coord_pointer = fake_tex_coord_pointer,
    .draw_arrays = fake_draw_arrays,
    .matrix_mode = fake_matrix_mode,
    .load_identity = fake_load_identity,
    .ortho = fake_ortho,
    .scalef = fake_scalef,
    .translatef = fake_translatef,
    .viewport = fake_viewport,
    .clear = fake_clear,
    .delete_framebuffers = fake_delete_framebuffers,
    .bind_framebuffer = fake_bind_framebuffer,
};

}  // namespace

// Begins from nothing: log, both shadows, texture names and arranged failures are all reset, so no
// test sees the state of an earlier one. Resetting shadow also drops array addresses that may no
// longer be valid.
void record_gl_calls() {
  calls->clear();
  *shadow = shadow_state();
  *known = shadow_state();
  next_texture_name = 1;
  error_flag = GL_NO_ERROR;
  failing_tex_images = 0;
  tex_image_error = GL_NO_ERROR;
  mipmap_result = 0;
  mipmap_error = GL_NO_ERROR;
  gl = RECORDING_FUNCTIONS;
}


// This is the live log, not a copy: later calls appear in it and may move its elements, and
// clearing empties it.
const std::vector<gl_call>& recorded_gl_calls() { return *calls; }

std::vector<std::string> recorded_gl_names() {
  std::vector<std::string> names;
  for (const gl_call& call : *calls) names.push_back(call.name);
  return names;
}

size_t count_gl_calls(const std::string& name) {
  size_t count = 0;
  for (const gl_call& call : *calls) count += call.name == name ? 1 : 0;
  return count;
}

// Returns copies in call order, which stay valid when the log grows or is cleared.
std::vector<gl_call> gl_calls_named(const std::string& name) {
  std::vector<gl_call> named;
  for (const gl_call& call : *calls) {
    if (call.name == name) named.push_back(call);
  }
  return named;
}

// Empties the log only. Shadows, texture names and arranged failures stay, so later draws still
// report state set before this.
void clear_recorded_gl_calls() { calls->clear(); }

// Makes the next setting of each state count as a change, while draws go on reporting the state
// set earlier.
void forget_gl_shadow_state() { *known = shadow_state(); }

// Overwrites an error already pending, unlike raise, which keeps the first one.
void set_gl_error_flag(GLenum error) { error_flag = error; }

// With a count of 2 the next two uploads raise the error and the third succeeds. A new call
// replaces what was left of the old count.
void fail_next_tex_images(int count, GLenum error) {
  failing_tex_images = count;
  tex_image_error = error;
}

void fail_next_mipmaps(GLint glu_result, GLenum gl_error) {
  mipmap_result = glu_result;
  mipmap_error = gl_error;
}

// The fakes go in first, so that GL calls made by the setup itself reach the recorder. Renderer
// globals are then set for a 640 x 400 window at scale 1 before the render mode is reset.
void start_recorded_renderer() {
  record_gl_calls();
  record_message_boxes(IDOK);
  handle_lists_init();
  framebuffer_objects_supported = 0;
  force_power_of_two = 0;
  window_width = 640;
  window_height = 400;
  // Right and bottom are the last pixel inside the window: 640 - 1 and 400 - 1.
  destination_rect = {0, 0, 639, 399};
  scale_x = 1.0f;
  scale_y = 1.0f;
  set_render_mode(RENDER_MODE_RESET);
  // Last, so that a test's log starts empty while the shadows keep what the reset has set.
  clear_recorded_gl_calls();
}

// The batches are emptied before the mode is reset, so vertices a test left pending are gone by
// then and do not reach the next test. The fakes stay installed in gl.
void end_recorded_renderer() {
  vertex_batch.count = 0;
  tex_coord_batch.count = 0;
  set_render_mode(RENDER_MODE_RESET);
  framebuffer_objects_supported = 0;
  force_power_of_two = 0;
}
