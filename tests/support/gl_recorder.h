// A GL table that records every call instead of drawing, keeps a shadow of
// the GL state the calls set, and answers glGetError from a script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/display/gl_table.h"

// What a glDrawArrays call drew with; 0 / false where never set.
struct gl_draw_state {
  GLuint bound_texture;
  bool blend;
  bool depth_test;
  bool alpha_test;
  bool cull_face;
  bool texture_2d;
  bool vertex_array;
  bool tex_coord_array;
  GLint min_filter;  // of the bound texture
  GLint mag_filter;
  GLint wrap_s;
  GLint wrap_t;
  GLenum blend_source;
  GLenum blend_destination;
};

struct gl_call {
  std::string name;               // the GL name, e.g. "glTexImage2D"
  std::vector<double> args;       // numeric arguments in order (pointers left out)
  std::vector<uint32_t> pixels;   // uploads: the pixels passed (width x height words)
  std::vector<float> vertices;    // glDrawArrays: the positions drawn
  std::vector<float> tex_coords;  // glDrawArrays: the texture coordinates drawn
  gl_draw_state state;            // glDrawArrays: the state in effect
  bool redundant;                 // a state call that set what was already in effect
};

// Installs the recorder with an empty log, unknown state, no scripted errors
// and texture names counting from 1.
void record_gl_calls();

const std::vector<gl_call>& recorded_gl_calls();
std::vector<std::string> recorded_gl_names();
size_t count_gl_calls(const std::string& name);
std::vector<gl_call> gl_calls_named(const std::string& name);
// Empties the log; the shadow state stays.
void clear_recorded_gl_calls();
// Every piece of state counts as unknown again (nothing is redundant next).
void forget_gl_shadow_state();

// The GL error flag as glGetError will report (and clear) it next.
void set_gl_error_flag(GLenum error);
// The next `count` glTexImage2D calls raise `error`.
void fail_next_tex_images(int count, GLenum error);
// The next gluBuild2DMipmaps returns `glu_result` and raises `gl_error`.
void fail_next_mipmaps(GLint glu_result, GLenum gl_error);

// For renderer and texture tests: the recorder installed, message boxes
// recorded (answered OK), the renderer's caches and GL state reset, a
// 640 x 400 window showing the frame 1:1, no framebuffer objects, no forced
// padding, and an empty log.
void start_recorded_renderer();
// Drops anything queued and resets the renderer; reset_runtime then puts
// the real GL table and message boxes back.
void end_recorded_renderer();
