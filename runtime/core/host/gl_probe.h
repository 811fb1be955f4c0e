// Whether the window can be drawn with OpenGL here: a direct-rendering
// context of the kind the window asks for (RGBA, double-buffered, with a
// depth buffer), tried on a connection of its own before freeglut is asked.
#pragma once

enum class gl_probe_result { usable, no_glx, no_config, no_context, indirect_only };

// Window thread, before the window is made.
gl_probe_result probe_gl_window_support();
