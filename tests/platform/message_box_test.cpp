// The real message box, shown on the X display that script/test starts and
// answered with the keyboard through xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/platform.h"
#include "tests/e2e/x_session.h"

namespace {

// Shows message boxes from forked children while the parent finds each window by its title, sends
// it a key and reads the answer from the child's exit status. The same steps run with the box
// shown by the asking process and by a separate box process. A test that needs a display starts
// its own X session and sets DISPLAY before forking, so the child inherits it. This constant
// limits the waits for a window to appear or go.
constexpr int BOX_WAIT_MS = 10000;

// How a box is shown: from the asking process, or by the box process.
enum class shown_by { this_process, box_process };

// Runs the box in a child process; returns the child's pid. The child exits
// with the pressed button's identifier.
pid_t show_box_in_child(const char* caption, uint32_t style, shown_by way) {
  // The call returns only once the box is answered, so it needs a process of its own; the parent
  // stays free to press the key.
  const pid_t pid = fork();
  if (pid == 0) {
    if (way == shown_by::box_process) start_message_box_process();
    // _exit skips the exit handlers and buffered output copied from the test process. Only the low
    // 8 bits of the identifier reach the parent.
    _exit(show_platform_message_box("Line: 7 (in main module)\nOverflow\nContinue?", caption, style));
  }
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
    // The quotes around the caption are part of the search, so a longer title that merely contains
    // it does not match.
    const std::string id = run("xwininfo -root -tree 2>/dev/null | grep '\"" + caption + "\"' | awk '{print $1}' | head -n 1");
    if (!id.empty()) return id.substr(0, id.find('\n'));
    sleep_ms(50);
  }
  return "";
}

int answer_box(const char* caption, uint32_t style, const char* key, shown_by way) {
  const pid_t pid = show_box_in_child(caption, style, way);
  const std::string window = find_box(caption);
  if (window.empty()) {
    // A child whose box was not found may still be waiting for an answer, so it is killed and then
    // reaped.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "no box titled " << caption;
    return -1;
  }
  // --sync waits for the focus to change before the key is sent; otherwise the key could go to
  // another window.
  run("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + key);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool tools_available() { return std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null") == 0; }

TEST(MessageBox, WithoutADisplayReportsThatNoBoxCouldBeShown) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Unset in the child only, so the tests that follow keep their environment.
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
  for (const shown_by way : {shown_by::this_process, shown_by::box_process}) {
    SCOPED_TRACE(way == shown_by::box_process ? "box process" : "this process");
    EXPECT_EQ(answer_box("Unhandled Error #6", MB_SYSTEMMODAL | MB_YESNO, "Return", way), IDYES);
    EXPECT_EQ(answer_box("Unhandled Error #13", MB_SYSTEMMODAL | MB_YESNO, "Escape", way), IDNO);
    EXPECT_EQ(answer_box("Critical Error #12", MB_SYSTEMMODAL | MB_OK, "Return", way), IDOK);
    EXPECT_EQ(answer_box("Alert", MB_OK, "Escape", way), IDOK);
  }
  stop_x_session(session);
}

TEST(MessageBox, TheBoxProcessShowsOneBoxAfterAnother) {
  x_session session;
  if (!tools_available() || !start_x_session(session)) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
  setenv("DISPLAY", session.display_name.c_str(), 1);
  const pid_t pid = fork();
  if (pid == 0) {
    // Started once for both boxes, so the second request meets a box process that has already
    // given an answer.
    start_message_box_process();
    const int first = show_platform_message_box("first", "First box", MB_YESNO);
    const int second = show_platform_message_box("second", "Second box", MB_YESNO);
    _exit(first == IDYES && second == IDNO ? 0 : 1);
  }
  for (const auto& [caption, key] : {std::pair{"First box", "Return"}, std::pair{"Second box", "Escape"}}) {
    // The second box appears only after the first is answered, so this search may have to poll for
    // a while.
    const std::string window = find_box(caption);
    ASSERT_FALSE(window.empty()) << "no box titled " << caption;
    run("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + key);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the answers did not come back in order";
  stop_x_session(session);
}

TEST(MessageBox, AnOpenBoxGoesWhenItsProcessIsKilled) {
  x_session session;
  if (!tools_available() || !start_x_session(session)) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
  setenv("DISPLAY", session.display_name.c_str(), 1);
  const pid_t pid = show_box_in_child("Left open", MB_OK, shown_by::box_process);
  ASSERT_FALSE(find_box("Left open").empty());
  // SIGKILL cannot be caught, so the child gets no chance to close its box itself.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool gone = false;
  for (int waited = 0; waited < BOX_WAIT_MS && !gone; waited += 50) {
    // grep -c prints the number of matching lines, so "0" and a newline mean that the window has
    // left the tree.
    gone = run("xwininfo -root -tree 2>/dev/null | grep -c '\"Left open\"'") == "0\n";
    if (!gone) sleep_ms(50);
  }
  EXPECT_TRUE(gone) << "the box outlived the process that asked for it";
  stop_x_session(session);
}

}  // namespace
