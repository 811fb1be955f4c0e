// The OpenGL and GLU entry points the renderer uses, reached through one
// table so that tests can record the calls without a display or a context.
#pragma once
#include <GL/glew.h>
#include <GL/glu.h>

struct gl_functions {
  void (*gen_textures)(GLsizei n, GLuint* textures);
  void (*bind_texture)(GLenum target, GLuint texture);
  GLenum (*get_error)();
  void (*tex_image_2d)(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const void* pixels);
  void (*tex_parameteri)(GLenum target, GLenum name, GLint value);
  void (*delete_textures)(GLsizei n, const GLuint* textures);
  GLint (*build_2d_mipmaps)(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels);
  void (*enable)(GLenum capability);
  void (*disable)(GLenum capability);
  void (*blend_func)(GLenum source, GLenum destination);
  void (*blend_func_separate)(GLenum source_rgb, GLenum destination_rgb, GLenum source_alpha,
                              GLenum destination_alpha);
  void (*alpha_func)(GLenum function, GLclampf reference);
  void (*depth_mask)(GLboolean write);
  void (*depth_func)(GLenum function);
  void (*front_face)(GLenum mode);
  void (*cull_face)(GLenum mode);
  void (*color_4f)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
  void (*enable_client_state)(GLenum array);
  void (*disable_client_state)(GLenum array);
  void (*vertex_pointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
  void (*tex_coord_pointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
  void (*draw_arrays)(GLenum mode, GLint first, GLsizei count);
  void (*matrix_mode)(GLenum mode);
  void (*load_identity)();
  void (*ortho)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_value,
                GLdouble far_value);
  void (*scalef)(GLfloat x, GLfloat y, GLfloat z);
  void (*translatef)(GLfloat x, GLfloat y, GLfloat z);
  void (*viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
  void (*clear)(GLbitfield mask);
  void (*delete_framebuffers)(GLsizei n, const GLuint* framebuffers);
  void (*bind_framebuffer)(GLenum target, GLuint framebuffer);
};

// The table every GL call of the display goes through; starts with the real
// entry points (a seam: tests put a recording table in its place).
extern gl_functions gl;
