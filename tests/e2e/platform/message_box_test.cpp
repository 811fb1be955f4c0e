// The real message box, shown on the X display that script/test starts and
// answered with the keyboard through xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <X11/keysym.h>

#include "runtime/core/runtime_errors.h"
#include "runtime/platform/message_box_process.h"
#include "runtime/platform/platform.h"
#include "tests/support/x_session.h"
#include "tests/e2e/platform/counted_allocations.h"
#include "tests/support/program_on_x.h"

namespace {

// How a box is shown: from the asking process, or by the box process.
enum class shown_by { this_process, box_process };

// Runs the box in a child process; returns the child's pid. The child exits
// with the pressed button's identifier.
pid_t show_box_in_child(const char* caption, uint32_t style, shown_by way) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("PATH", EMPTY_PROGRAM_PATH, 1);  // a box finds no tool on PATH
    if (way == shown_by::box_process) start_message_box_process();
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

// The box's window, found by its title in the window tree once it is
// viewable; 0 when none comes within the box's budget.
Window find_box(x_session& session, const char* caption) { return find_window_in_tree(session, caption, BOX_WAIT_MS); }

// Gives the box the focus and types the keys (xdotool's key names) into it.
void type_into_box(Window box, const std::string& keys) {
  run("xdotool windowfocus --sync " + std::to_string(box) + " 2>/dev/null; xdotool key " + keys);
}

int answer_box(x_session& session, const char* caption, uint32_t style, const char* key, shown_by way) {
  const pid_t pid = show_box_in_child(caption, style, way);
  const Window window = find_box(session, caption);
  if (window == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "no box titled " << caption;
    return -1;
  }
  type_into_box(window, key);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where no box can be shown, each box is one line on standard error and
// message_box answers 0. The child asks for two boxes; its exit code holds
// what went wrong.
enum class no_box_display { none, no_core_fonts, with_fonts };
struct no_box_case {
  const char* name;
  no_box_display display;
  bool box_process;  // the child starts a box process first
  bool kill_box_process;  // and kills it before the first box
};

void PrintTo(const no_box_case& c, std::ostream* os) { *os << c.name; }

// Each is a real way for the box to fail. The box process killed under a
// display with fonts: a box shown from the child itself would come up there
// and wait for an answer, so the child would not end.
const no_box_case NO_BOX_CASES[] = {
    {"no_display_this_process", no_box_display::none, false, false},
    {"no_display_box_process", no_box_display::none, true, false},
    {"no_core_fonts_box_process", no_box_display::no_core_fonts, true, false},
    {"box_process_killed", no_box_display::with_fonts, true, true},
};
constexpr int FIRST_ANSWER_NOT_0 = 1;
constexpr int SECOND_ANSWER_NOT_0 = 2;
constexpr int BOX_PROCESS_NOT_REAPED = 4;
constexpr int NO_BOX_PROCESS = 8;

const char EXPECTED_LINES[] =
    "Unhandled Error #6: Line: 20 (in main module) Overflow Continue?\n"
    "Critical Error: Division by zero\n";

int ask_two_boxes(const no_box_case& c) {
  int failures = 0;
  pid_t box = 0;
  if (c.box_process) {
    start_message_box_process();
    box = message_box_process_id();
    if (box <= 0) return NO_BOX_PROCESS;
  }
  if (c.kill_box_process) kill(box, SIGKILL);
  if (show_platform_message_box("Line: 20 (in main module)\nOverflow\nContinue?", "Unhandled Error #6",
                                MB_SYSTEMMODAL | MB_YESNO) != 0)
    failures |= FIRST_ANSWER_NOT_0;
  // Reaped: no zombie is left for this process to wait for.
  if (c.kill_box_process && !(waitpid(box, nullptr, WNOHANG) == -1 && errno == ECHILD))
    failures |= BOX_PROCESS_NOT_REAPED;
  if (show_platform_message_box("Division by zero", "Critical Error", MB_SYSTEMMODAL | MB_OK) != 0)
    failures |= SECOND_ANSWER_NOT_0;
  return failures;
}

// What the pipe holds once every write end is closed (the child and the
// processes it started are gone), or when the wait runs out.
std::string read_until_closed(int fd, int wait_ms) {
  std::string text;
  const int64_t deadline = clock_ms() + wait_ms;
  char buffer[256];
  for (;;) {
    const int64_t left = deadline - clock_ms();
    if (left <= 0) break;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// A server unless the case has no display; the child names it itself.
class NoBoxTest : public x_server_test<::testing::TestWithParam<no_box_case>> {
 protected:
  void SetUp() override {
    const no_box_case& c = GetParam();
    if (c.display == no_box_display::none) return;
    if (c.display == no_box_display::no_core_fonts) server_arguments = {"-fp", "built-ins"};
    needs_xdotool = false;
    start_server();
  }
};

TEST_P(NoBoxTest, EachBoxIsOneLineOnStandardErrorAndTheAnswerIs0) {
  const no_box_case& c = GetParam();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PATH", EMPTY_PROGRAM_PATH, 1);  // a box finds no tool on PATH
    close(ends[0]);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    unsetenv("WAYLAND_DISPLAY");
    if (c.display == no_box_display::none)
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", session.display_name.c_str(), 1);
    _exit(ask_two_boxes(c));
  }
  close(ends[1]);
  const int status = wait_for_exit(pid, END_WAIT_MS);
  if (status == -1) {
    kill_program(pid);
    stop_x_session(session);  // a box the child left up goes with its server
  }
  const std::string error_output = read_until_closed(ends[0], END_WAIT_MS);
  close(ends[0]);
  ASSERT_NE(status, -1) << "the child did not end: a box was shown from it, or it hung";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failures (bits): 1 first answer, 2 second answer, 4 not reaped, 8 no process";
  EXPECT_EQ(error_output, EXPECTED_LINES);
}

// The box tests start the server, as DISPLAY, themselves: one of them needs none.
class MessageBoxTest : public x_server_test<> {
 protected:
  void SetUp() override {
    needs_xdotool = false;
    needs_xwininfo = true;
    as_display = true;
  }
};

// A critical error can come from a thread while another, stopped by a signal,
// holds the allocator's lock: asking for a box (and writing its line) must not
// allocate, whether the box process answers or has gone.
TEST_F(MessageBoxTest, AskingTheBoxProcessAllocatesNothing) {
  if (!allocations_can_be_counted()) GTEST_SKIP() << "sanitizer builds bring their own operator new";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PATH", EMPTY_PROGRAM_PATH, 1);  // a box finds no tool on PATH
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    unsetenv("DISPLAY");  // the box process answers 0 at once
    unsetenv("WAYLAND_DISPLAY");
    start_message_box_process();
    // Longer than a string's inline buffer, so a copy would allocate.
    const char caption[] = "Unhandled Error #6 with a long caption";
    const char text[] = "Line: 20 (in main module)\nOverflow\nContinue?";
    start_counting_allocations();
    show_platform_message_box(text, caption, MB_SYSTEMMODAL | MB_YESNO);
    const int32_t while_answered = stop_counting_allocations();
    kill(message_box_process_id(), SIGKILL);
    start_counting_allocations();
    show_platform_message_box(text, caption, MB_SYSTEMMODAL | MB_YESNO);
    show_platform_message_box(text, caption, MB_SYSTEMMODAL | MB_YESNO);
    const int32_t after_gone = stop_counting_allocations();
    _exit((while_answered > 0 ? 1 : 0) | (after_gone > 0 ? 2 : 0));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "allocated while the box process answered";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "allocated after the box process was gone";
}

INSTANTIATE_TEST_SUITE_P(Ways, NoBoxTest, ::testing::ValuesIn(NO_BOX_CASES),
                         [](const ::testing::TestParamInfo<no_box_case>& info) { return std::string(info.param.name); });

TEST_F(MessageBoxTest, EnterAnswersYesOrOkAndEscapeAnswersNo) {
  start_server();
  if (!started()) return;
  for (const shown_by way : {shown_by::this_process, shown_by::box_process}) {
    SCOPED_TRACE(way == shown_by::box_process ? "box process" : "this process");
    EXPECT_EQ(answer_box(session, "Unhandled Error #6", MB_SYSTEMMODAL | MB_YESNO, "Return", way), IDYES);
    EXPECT_EQ(answer_box(session, "Unhandled Error #13", MB_SYSTEMMODAL | MB_YESNO, "Escape", way), IDNO);
    EXPECT_EQ(answer_box(session, "Critical Error #12", MB_SYSTEMMODAL | MB_OK, "Return", way), IDOK);
    EXPECT_EQ(answer_box(session, "Alert", MB_OK, "Escape", way), IDOK);
  }
}

TEST_F(MessageBoxTest, TheBoxProcessShowsOneBoxAfterAnother) {
  start_server();
  if (!started()) return;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("PATH", EMPTY_PROGRAM_PATH, 1);  // a box finds no tool on PATH
    start_message_box_process();
    const int first = show_platform_message_box("first", "First box", MB_YESNO);
    const int second = show_platform_message_box("second", "Second box", MB_YESNO);
    _exit(first == IDYES && second == IDNO ? 0 : 1);
  }
  for (const auto& [caption, key] : {std::pair{"First box", "Return"}, std::pair{"Second box", "Escape"}}) {
    const Window window = find_box(session, caption);
    ASSERT_NE(window, 0u) << "no box titled " << caption;
    type_into_box(window, key);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the answers did not come back in order";
}

TEST_F(MessageBoxTest, AnOpenBoxGoesWhenItsProcessIsKilled) {
  start_server();
  if (!started()) return;
  const pid_t pid = show_box_in_child("Left open", MB_OK, shown_by::box_process);
  const Window box = find_box(session, "Left open");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_NE(box, 0u) << "no box titled Left open";
  EXPECT_TRUE(window_gone(session, box, BOX_WAIT_MS)) << "the box outlived the process that asked for it";
}

// The box's other answers: the focus mark moved with Tab and the arrow keys
// and pressed with Space, a click on a button, the frame's close button.
enum class gesture { keys, click_first, click_last, frame_close };
struct answer_case {
  const char* name;
  uint32_t style;
  gesture how;
  const char* keys;  // for gesture::keys, typed into the box
  int answer;
};

void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

const answer_case ANSWER_CASES[] = {
    {"tab_moves_the_mark_to_no", MB_YESNO, gesture::keys, "Tab space", IDNO},
    {"tab_twice_brings_it_back_to_yes", MB_YESNO, gesture::keys, "Tab Tab space", IDYES},
    {"right_then_left_is_yes_again", MB_YESNO, gesture::keys, "Right Left space", IDYES},
    {"enter_is_yes_wherever_the_mark_is", MB_YESNO, gesture::keys, "Tab Return", IDYES},
    {"escape_is_no_wherever_the_mark_is", MB_YESNO, gesture::keys, "Left Escape", IDNO},
    {"other_keys_answer_nothing", MB_YESNO, gesture::keys, "a y n Tab Escape", IDNO},
    {"click_on_yes", MB_YESNO, gesture::click_first, "", IDYES},
    {"click_on_no", MB_YESNO, gesture::click_last, "", IDNO},
    {"click_on_ok", MB_OK, gesture::click_first, "", IDOK},
    {"frame_close_is_no", MB_YESNO, gesture::frame_close, "", IDNO},
    {"frame_close_of_ok_is_ok", MB_OK, gesture::frame_close, "", IDOK},
};

// Where the box's buttons are: a row of equal buttons centred at the bottom.
constexpr int BUTTON_ROW_CENTRE_FROM_BOTTOM = 28;
constexpr int BUTTON_WIDTH_AND_GAP = 92;

class BoxAnswersTest : public x_server_test<::testing::TestWithParam<answer_case>> {
 protected:
  void SetUp() override {
    needs_xdotool = false;
    needs_xwininfo = true;
    as_display = true;
    start_server();
  }
};

TEST_P(BoxAnswersTest, TheAnswerIsTheButtonChosen) {
  const answer_case& c = GetParam();
  const pid_t pid = show_box_in_child("Which one", c.style, shown_by::box_process);
  ASSERT_GT(pid, 0);
  const Window box = find_box(session, "Which one");
  if (box == 0) {
    kill_program(pid);
    FAIL() << "no box titled Which one";
  }
  const window_geometry area = geometry_of(session, box);
  const int buttons = (c.style & MB_YESNO) == MB_YESNO ? 2 : 1;
  const int row_y = area.height - BUTTON_ROW_CENTRE_FROM_BOTTOM;
  const int first_x = area.width / 2 - (buttons - 1) * BUTTON_WIDTH_AND_GAP / 2;
  const int last_x = area.width / 2 + (buttons - 1) * BUTTON_WIDTH_AND_GAP / 2;
  switch (c.how) {
    case gesture::keys: type_into_box(box, c.keys); break;
    case gesture::click_first:
    case gesture::click_last:
      run("xdotool mousemove --window " + std::to_string(box) + " " +
          std::to_string(c.how == gesture::click_first ? first_x : last_x) + " " + std::to_string(row_y) +
          " click 1");
      break;
    case gesture::frame_close: send_delete_window(session, box); break;
  }
  const int status = wait_for_exit(pid, END_WAIT_MS);
  if (status == -1) kill_program(pid);
  ASSERT_NE(status, -1) << "the box was not answered";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Ways, BoxAnswersTest, ::testing::ValuesIn(ANSWER_CASES),
                         [](const ::testing::TestParamInfo<answer_case>& info) { return std::string(info.param.name); });

// Enter held down in another window when the box comes up: its repeats
// reach the box (which takes the focus, no window manager running) and
// answer nothing; a key pressed after it does.
TEST_F(MessageBoxTest, AKeyHeldBeforeTheBoxAnswersNothingWithItsRepeats) {
  start_server();
  if (!started()) return;
  Display* display = session.display;
  const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(display, other);
  XSync(display, False);
  ASSERT_TRUE(wait_until([&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, other, &attributes) != 0 && attributes.map_state == IsViewable;
  }));
  XSetInputFocus(display, other, RevertToParent, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(xdotool(session, "keydown Return"));
  const pid_t pid = show_box_in_child("Held key", MB_YESNO, shown_by::box_process);
  ASSERT_GT(pid, 0);
  const Window box = find_box(session, "Held key");
  bool repeats_reached_the_box = false;
  if (box != 0) {
    XSelectInput(display, box, KeyPressMask);
    XSync(display, False);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    int repeats = 0;
    repeats_reached_the_box = wait_until([&] {
      XEvent event;
      while (XCheckWindowEvent(display, box, KeyPressMask, &event))
        if (event.xkey.keycode == enter) ++repeats;
      return repeats >= 2;
    }, END_WAIT_MS);
  }
  const bool answered_by_the_repeats = wait_for_exit(pid, 0) != -1;
  xdotool(session, "keyup Return");
  if (box == 0 || answered_by_the_repeats) kill_program(pid);
  ASSERT_NE(box, 0u) << "no box titled Held key";
  ASSERT_FALSE(answered_by_the_repeats) << "a repeat of the key held before the box answered it";
  ASSERT_TRUE(repeats_reached_the_box) << "the held key's repeats never reached the box";
  type_into_box(box, "Escape");
  const int status = wait_for_exit(pid, END_WAIT_MS);
  if (status == -1) kill_program(pid);
  ASSERT_NE(status, -1) << "Escape did not answer the box";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), IDNO);
}

}  // namespace
