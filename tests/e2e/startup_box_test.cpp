// A critical error raised while the window is being made on a display
// without GLX: its box comes up and waits for its answer, then the process
// ends with code 0 and nothing on standard error; nothing of the group is
// left. A preloaded GLX (late_no_glx_shim) says "no GLX" only once the box is
// up, so the error is raised before the window fails, every time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/program_end.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {
constexpr char CRITICAL_CODE[] = "257";  // out of memory: "Critical Error #1"
constexpr char CRITICAL_TITLE[] = "Critical Error #1";
constexpr char AT_START[] = "at-start";
constexpr char ENV_PATH[] = "/usr/bin/env";
constexpr char SANITIZER_PRELOAD[] = "ASAN_OPTIONS=verify_asan_link_order=0";

class StartupBoxTest : public program_on_x<> {
 protected:
  void SetUp() override {
    needs_xwininfo = true;
    release_file = "/tmp/late_no_glx_release_" + std::to_string(getpid());
    std::remove(release_file.c_str());
    executable = ENV_PATH;
    program_arguments = {std::string("LD_PRELOAD=") + LATE_NO_GLX_SHIM, "LATE_NO_GLX_RELEASE=" + release_file,
                         SANITIZER_PRELOAD, ERROR_PROGRAM_EXECUTABLE, CRITICAL_CODE, AT_START,
                         // GL only: elsewhere a display without GLX takes the software path.
                         "-opengl"};
    read_errors = true;
    has_window = false;
    program_on_x::SetUp();
  }
  void TearDown() override {
    program_on_x::TearDown();
    std::remove(release_file.c_str());
  }
  // Lets the window thread learn that there is no GLX.
  bool release_no_glx() {
    FILE* file = std::fopen(release_file.c_str(), "w");
    return file != nullptr && std::fclose(file) == 0;
  }
  std::string release_file;
};

TEST_F(StartupBoxTest, CriticalErrorBoxComesBeforeTheEndForNoGlx) {
  if (!started()) return;
  const Window box = find_window_in_tree(session, CRITICAL_TITLE, BOX_WAIT_MS);
  ASSERT_NE(box, 0u) << "no critical error box; standard error: " << read_without_waiting(error_output);
  ASSERT_TRUE(release_no_glx());
  // The window's end for no GLX waits for the box: the process is still
  // there, its box open, as long as the box is not answered. (A wrong end
  // comes within milliseconds of the release; this waits for the stderr
  // line that would tell of it or for the time a start-up end takes.)
  const int status_with_box = wait_for_exit(program, QUIET_MS);
  EXPECT_EQ(status_with_box, -1) << "ended with the box still open; standard error: "
                                 << read_without_waiting(error_output);
  if (status_with_box != -1) return;
  ASSERT_TRUE(type_keys(session, box, "key Return"));  // OK
  // The critical error's end comes first: code 0, and nothing on standard
  // error (the box was shown, and the display's end never came). Two ends
  // can meet here; a box process one of them killed may be reaped by init a
  // moment after the leader, so expect_end waits for the group too.
  expect_end(program, error_output, END_WAIT_MS, 0, nullptr);
}

}  // namespace
