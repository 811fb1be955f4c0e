// Start-up on a display the program cannot use: each way ends with code 1,
// nothing of its group left, and exactly one line on standard error, ours,
// naming the cause (no box, no line of Xlib's or freeglut's before it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/program_end.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {
constexpr char ENV_PATH[] = "/usr/bin/env";
// A preloaded library comes before a sanitizer's run-time; let it.
constexpr char SANITIZER_PRELOAD[] = "ASAN_OPTIONS=verify_asan_link_order=0";

constexpr char AUTHORITY_FILE[] = "AUTHORITY_FILE";  // stands for the test's own file
constexpr char COOKIE_NAME[] = "MIT-MAGIC-COOKIE-1";
constexpr unsigned FAMILY_WILD = 0xFFFF;  // any address, any display
constexpr size_t COOKIE_BYTES = 16;

// An authority file with one cookie for every display, in Xauthority's
// format: family, address, display number, name, data, each length-prefixed
// (16-bit, big-endian).
bool write_authority_file(const char* path) {
  std::string bytes;
  auto add_short = [&bytes](size_t value) {
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(value & 0xFF));
  };
  auto add_field = [&](const std::string& field) {
    add_short(field.size());
    bytes += field;
  };
  add_short(FAMILY_WILD);
  add_field("");
  add_field("");
  add_field(COOKIE_NAME);
  std::random_device entropy;
  std::string cookie;
  for (size_t i = 0; i < COOKIE_BYTES; ++i) cookie.push_back(static_cast<char>(entropy() & 0xFF));
  add_field(cookie);
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

struct startup_case {
  const char* name;
  std::vector<std::string> server_arguments;
  std::vector<std::string> environment;  // NAME=value words for env
  const char* error_line;                // the part of the one line that names the cause
  // Mesa's indirect GLX reads past a heap buffer (strtol on the server's
  // version string), which AddressSanitizer stops in the library.
  bool library_fault_under_asan = false;
  // The GL path asked for: without it a display without usable GL takes
  // the software path instead.
  bool forced_opengl = false;
};

void PrintTo(const startup_case& c, std::ostream* os) { *os << c.name; }

const startup_case CASES[] = {
    // The server wants a cookie the program does not have.
    {"connection_refused",
     {"-auth", AUTHORITY_FILE},
     {"XAUTHORITY=/dev/null"},
     "failed to open display ':N': Authorization required"},
    {"DISPLAY_empty", {}, {"DISPLAY="}, "DISPLAY is empty"},
    // Only indirect GLX, as over a remote connection: a server that refuses
    // indirect contexts, and one that gives them.
    {"indirect_refused",
     {"-iglx"},
     {"LIBGL_ALWAYS_INDIRECT=1"},
     "no usable OpenGL on display ':N': no GL context",
     false,
     true},
    {"indirect_only",
     {"+iglx"},
     {"LIBGL_ALWAYS_INDIRECT=1"},
     "no usable OpenGL on display ':N': only indirect",
     true,
     true},
    {"no_display_mode",
     {},
     {std::string("LD_PRELOAD=") + NO_VISUAL_SHIM, SANITIZER_PRELOAD},
     "no usable OpenGL on display ':N': it offers no RGBA visual with double buffering and a depth buffer",
     false,
     true},
    // An 8-bit screen takes the software path, where no colour can be had:
    // neither the screen's colormap nor one of the window's own gives any.
    {"no_colours",
     {"-screen", "0", "1280x800x8"},
     {std::string("LD_PRELOAD=") + NO_COLOUR_SHIM, SANITIZER_PRELOAD},
     "no colours to show the screen on display ':N': its 8-bit PseudoColor visual has no room for 16 colours"},
};

// The expected line with ":N" standing for the session's display.
std::string with_display(const char* line, const std::string& display_name) {
  std::string text = line;
  const size_t at = text.find(":N");
  if (at != std::string::npos) text.replace(at, 2, display_name);
  return text;
}

class StartupMessagesTest : public program_on_x<::testing::TestWithParam<startup_case>> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam().library_fault_under_asan) GTEST_SKIP() << "Mesa's indirect GLX faults under AddressSanitizer";
#endif
    needs_xdotool = false;
    server_arguments = GetParam().server_arguments;
    if (GetParam().name == std::string("connection_refused")) {
      // The test itself is refused too: the server is up once it has told
      // its display number.
      authority_file = "/tmp/startup_messages_authority_" + std::to_string(getpid());
      ASSERT_TRUE(write_authority_file(authority_file.c_str()));
      for (std::string& word : server_arguments)
        if (word == AUTHORITY_FILE) word = authority_file;
      start_x_session(session, screen_width, screen_height, server_arguments);
      ASSERT_GT(session.server, 0);
      ASSERT_FALSE(session.display_name.empty()) << "Xvfb did not start";
    } else {
      start_server();
      if (!started()) return;
    }
    executable = ENV_PATH;
    program_arguments = GetParam().environment;
    program_arguments.push_back(COUNTING_EXECUTABLE);
    if (GetParam().forced_opengl) program_arguments.push_back("-opengl");
    read_errors = true;
    has_window = false;
    start_program();
  }
  void TearDown() override {
    program_on_x::TearDown();
    if (!authority_file.empty()) std::remove(authority_file.c_str());
  }
  std::string authority_file;
};

TEST_P(StartupMessagesTest, EndsWithOneLineNamingTheCause) {
  if (HasFatalFailure() || IsSkipped()) return;
  expect_end(program, error_output, END_WAIT_MS, 1,
             with_display(GetParam().error_line, session.display_name).c_str());
}

INSTANTIATE_TEST_SUITE_P(Ways, StartupMessagesTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<startup_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
