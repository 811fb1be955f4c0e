/*
 * Routes the display's OpenGL and GLU calls through one writable table of function pointers.
 * Entries that GL libraries export directly are stored as they are. Blending, framebuffer and
 * mipmap entries go through small wrappers, and those for GLEW extensions test the loaded pointer
 * at each call, so the table can be filled before glewInit runs.
 */
#include "runtime/display/gl_table.h"

namespace {
// GLEW reaches these through pointers it loads at glewInit; before that (or
// on a GL without them) the pointers are null.
void real_blend_func_separate(GLenum source_rgb, GLenum destination_rgb, GLenum source_alpha,
                              GLenum destination_alpha) {
  if (__glewBlendFuncSeparate != nullptr) {
    glBlendFuncSeparate(source_rgb, destination_rgb, source_alpha, destination_alpha);
  } else {
    // Without separate factors the alpha channel is blended with the colour factors, and
    // source_alpha and destination_alpha are dropped.
    glBlendFunc(source_rgb, destination_rgb);
  }
}

// Does nothing when the extension is absent, so callers need no check of their own.
void real_delete_framebuffers(GLsizei n, const GLuint* framebuffers) {
  if (__glewDeleteFramebuffersEXT != nullptr) glDeleteFramebuffersEXT(n, framebuffers);
}

void real_bind_framebuffer(GLenum target, GLuint framebuffer) {
  if (__glewBindFramebufferEXT != nullptr) glBindFramebufferEXT(target, framebuffer);
}

GLint real_build_2d_mipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels) {
  return gluBuild2DMipmaps(target, internal_format, width, height, format, type, pixels);
}

constexpr gl_functions REAL_GL_FUNCTIONS = {
    .gen_textures = glGenTextures,
    .bind_texture = glBindTexture,
    .get_error = glGetError,
    .tex_image_2d = glTexImage2D,
    .tex_parameteri = glTexParameteri,
    .delete_textures = glDeleteTextures,
    .build_2d_mipmaps = real_build_2d_mipmaps,
    .enable = glEnable,
    .disable = glDisable,
    .blend_func = glBlendFunc,
    .blend_func_separate = real_blend_func_separate,
    .alpha_func = glAlphaFunc,
    .depth_mask = glDepthMask,
    .depth_func = glDepthFunc,
    .front_face = glFrontFace,
    .cull_face = glCullFace,
    .color_4f = glColor4f,
    .enable_client_state = glEnableClientState,
    .disable_client_state = glDisableClientState,
    .vertex_pointer = glVertexPointer,
    .tex_coord_pointer = glTexCoordPointer,
    .draw_arrays = glDrawArrays,
    .matrix_mode = glMatrixMode,
    .load_identity = glLoadIdentity,
    .ortho = glOrtho,
    .scalef = glScalef,
    .translatef = glTranslatef,
    .viewport = glViewport,
    .clear = glClear,
    .delete_framebuffers = real_delete_framebuffers,
    .bind_framebuffer = real_bind_framebuffer,
};
}  // namespace

// A writable copy: replacing entries here leaves REAL_GL_FUNCTIONS intact for restoring them. Its
// initialiser is constant, so it is filled before any dynamic initialiser runs.
gl_functions gl = REAL_GL_FUNCTIONS;
