// The real message box, shown on the X display that script/test starts and
// answered with the keyboard through xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/platform.h"
#include "tests/e2e/x_session.h"

namespace {

constexpr int BOX_WAIT_MS = 10000;

// Runs the box in a child process; returns the child's pid. The child exits
// with the pressed button's identifier.
pid_t show_box_in_child(const char* caption, uint32_t style) {
  const pid_t pid = fork();
  if (pid == 0) _exit(show_platform_message_box("Line: 7 (in main module)\nOverflow\nContinue?", caption, style));
  return pid;
}

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

// The box's window id, found by its title in the window tree.
std::string find_box(const std::string& caption) {
  for (int waited = 0; waited < BOX_WAIT_MS; waited += 50) {
    const std::string id = run("xwininfo -root -tree 2>/dev/null | grep '\"" + caption + "\"' | awk '{print $1}' | head -n 1");
    if (!id.empty()) return id.substr(0, id.find('\n'));
    sleep_ms(50);
  }
  return "";
}

int answer_box(const char* caption, uint32_t style, const char* key) {
  const pid_t pid = show_box_in_child(caption, style);
  const std::string window = find_box(caption);
  if (window.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "no box titled " << caption;
    return -1;
  }
  run("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + key);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool tools_available() { return std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") == 0; }

TEST(MessageBox, WithoutADisplayReportsThatNoBoxCouldBeShown) {
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    _exit(show_platform_message_box("text", "caption", MB_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MessageBox, EnterAnswersYesOrOkAndEscapeAnswersNo) {
  x_session session;
  if (!tools_available() || !start_x_session(session)) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
  setenv("DISPLAY", session.display_name.c_str(), 1);
  EXPECT_EQ(answer_box("Unhandled Error #6", MB_SYSTEMMODAL | MB_YESNO, "Return"), IDYES);
  EXPECT_EQ(answer_box("Unhandled Error #13", MB_SYSTEMMODAL | MB_YESNO, "Escape"), IDNO);
  EXPECT_EQ(answer_box("Critical Error #12", MB_SYSTEMMODAL | MB_OK, "Return"), IDOK);
  EXPECT_EQ(answer_box("Alert", MB_OK, "Escape"), IDOK);
  stop_x_session(session);
}

}  // namespace
