// Which path presents the frames: OpenGL through freeglut wherever a
// direct-rendering context can be had, else the software path (frames put
// as plain images). The command line can force either.
#pragma once

// The command-line words that choose the path; start-up takes them off the
// command line before the program sees it.
inline constexpr char SOFTWARE_OPTION[] = "-software";
inline constexpr char OPENGL_OPTION[] = "-opengl";

enum class presentation_path { automatic, opengl, software };

// Takes the path words off argv (the last one counts) and shifts the rest
// down; argc shrinks to match. Before the program and freeglut see them.
void take_presentation_option(int* argc, char** argv);
presentation_path chosen_presentation_path();
// Back to automatic (tests).
void reset_presentation_path();

// Window thread, before the window is made: the software path is forced, or
// is not forced off and no usable GL context can be had.
bool software_presentation_chosen();
// Makes the software path's window and serves it; does not return.
[[noreturn]] void run_software_presentation();
