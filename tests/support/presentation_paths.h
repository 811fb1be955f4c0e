// The program's two ways of presenting its window, for end-to-end tests
// that must hold on both: OpenGL through freeglut (the default on a server
// with GLX) and the software path's plain X window (forced by -software).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct presentation_path_case {
  const char* name;
  std::vector<std::string> arguments;  // the program's arguments that choose it
};

inline const presentation_path_case PRESENTATION_PATHS[] = {{"opengl", {}}, {"software", {"-software"}}};

inline std::string presentation_path_name(const ::testing::TestParamInfo<presentation_path_case>& info) {
  return info.param.name;
}
inline void PrintTo(const presentation_path_case& path, std::ostream* out) { *out << path.name; }
