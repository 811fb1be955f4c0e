// The error box of a running program, from both sides of its answer: a
// digit typed at once after Yes reaches the next INPUT, every time; and the
// box is the program's own whatever dialog programs the PATH holds (a
// zenity there is never run). The program is tests/e2e/error_program.cpp
// with error 6: a line and INPUT, the error's box, a second line and INPUT.
#include <gtest/gtest.h>
// After gtest, whose names X's macros (None) would shadow.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/error_program_lines.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_on_x.h"
#include "tests/support/x_session.h"

namespace {

constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int ROUNDS = 10;
constexpr char BOX_TITLE[] = "Unhandled Error #6";

const std::vector<std::string> FIRST_PROMPT = {"before the error", "? "};
const std::vector<std::string> AFTER_YES = {"before the error", "? ", "after the error", "? "};
const std::vector<std::string> AFTER_YES_AND_5 = {"before the error", "? ", "after the error", "? 5"};
const std::vector<std::string> NO_CORE_FONTS = {"-fp", "built-ins"};

// The error program on a private server, up to its first prompt answered.
class ErrorProgramBoxTest : public program_on_x<> {
 protected:
  void SetUp() override {}

  void start(const std::vector<std::string>& arguments_of_the_server) {
    needs_xwininfo = true;
    needs_xdotool = false;
    server_arguments = arguments_of_the_server;
    executable = ERROR_PROGRAM_EXECUTABLE;
    program_arguments = {"6"};
    read_output = true;
    read_errors = true;
    program_on_x<>::SetUp();
    if (!started()) return;
    ASSERT_NO_FATAL_FAILURE(on_to_the_error());
  }

  void on_to_the_error() {
    ASSERT_TRUE(window_shows(session, window, FIRST_PROMPT, 3, 2, PICTURE_WAIT_MS, &difference)) << difference;
    ASSERT_TRUE(type_keys(session, window, "key Return"));
  }

  // The second INPUT answered with Enter, the program ends with code 0.
  void expect_the_end() {
    ASSERT_TRUE(type_keys(session, window, "key Return"));
    const int status = wait_for_exit(program, END_WAIT_MS);
    ASSERT_NE(status, -1) << "still running";
    program = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lines_written(output), "10 15 20 30 40 50");
  }

  std::string difference;
};

TEST_F(ErrorProgramBoxTest, ADigitTypedRightAfterYesReachesTheNextInputEveryTime) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      end_program();
      ASSERT_NO_FATAL_FAILURE(start_program());
      ASSERT_NO_FATAL_FAILURE(on_to_the_error());
    }
    const Window box = find_window_in_tree(session, BOX_TITLE, BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled " << BOX_TITLE;
    // Yes, then at once (one xdotool, no pause) 5 into the program's window.
    ASSERT_TRUE(xdotool(session, "windowfocus --sync " + std::to_string(box) + " key --delay 0 Return windowfocus " +
                                     std::to_string(window) + " key --delay 0 5"));
    ASSERT_TRUE(window_shows(session, window, AFTER_YES_AND_5, 4, 4, PICTURE_WAIT_MS, &difference))
        << "the 5 typed after the answer is not in the INPUT: " << difference;
  }
}

// A zenity of the test's own on the program's PATH: it leaves a file when run.
class dialog_stand_in {
 public:
  dialog_stand_in() {
    char folder[] = "/tmp/box-path-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    directory = folder;
    ran_file = directory + "/zenity-ran";
    const std::string script = directory + "/zenity";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << ran_file << "'\nexit 0\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    had_path = path != nullptr;
    if (had_path) saved_path = path;
    setenv("PATH", (directory + ":" + (had_path ? saved_path : std::string("/usr/bin:/bin"))).c_str(), 1);
  }
  ~dialog_stand_in() {
    if (had_path)
      setenv("PATH", saved_path.c_str(), 1);
    else
      unsetenv("PATH");
    if (directory.empty()) return;
    std::remove(ran_file.c_str());
    std::remove((directory + "/zenity").c_str());
    rmdir(directory.c_str());
  }
  dialog_stand_in(const dialog_stand_in&) = delete;
  dialog_stand_in& operator=(const dialog_stand_in&) = delete;

  bool ready() const { return !directory.empty(); }
  bool was_run() const { return access(ran_file.c_str(), F_OK) == 0; }

 private:
  std::string directory;
  std::string ran_file;
  std::string saved_path;
  bool had_path = false;
};

std::string class_of(x_session& session, Window window) {
  XClassHint hint{};
  if (XGetClassHint(session.display, window, &hint) == 0) return "";
  const std::string both = std::string(hint.res_name) + "/" + hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return both;
}

std::string window_type_of(x_session& session, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(session.display, window, XInternAtom(session.display, "_NET_WM_WINDOW_TYPE", False), 0, 1,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      count == 1) {
    char* atom_name = XGetAtomName(session.display, *reinterpret_cast<Atom*>(data));
    name = atom_name;
    XFree(atom_name);
  }
  if (data != nullptr) XFree(data);
  return name;
}

// The box as a window manager reads it: one size, centred on the screen,
// owned by no window, closed by WM_DELETE_WINDOW. "" when it is so.
std::string dialog_faults(x_session& session, Window box) {
  std::string faults;
  const window_geometry area = geometry_on_screen(session, box);
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(session.display, box, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0 ||
      (hints.flags & PMaxSize) == 0 || hints.min_width != area.width || hints.max_width != area.width ||
      hints.min_height != area.height || hints.max_height != area.height)
    faults += "size hints not of its one size; ";
  const int screen = DefaultScreen(session.display);
  const int off_x = 2 * area.x + area.width - DisplayWidth(session.display, screen);
  const int off_y = 2 * area.y + area.height - DisplayHeight(session.display, screen);
  if (off_x < -1 || off_x > 1 || off_y < -1 || off_y > 1) faults += "not centred; ";
  Window owner = 0;
  if (XGetTransientForHint(session.display, box, &owner) != 0) faults += "transient for a window; ";
  Atom* protocols = nullptr;
  int count = 0;
  bool closes = false;
  if (XGetWMProtocols(session.display, box, &protocols, &count) != 0) {
    const Atom delete_window = XInternAtom(session.display, "WM_DELETE_WINDOW", False);
    for (int i = 0; i < count; ++i) closes = closes || protocols[i] == delete_window;
    XFree(protocols);
  }
  if (!closes) faults += "no WM_DELETE_WINDOW; ";
  return faults;
}

struct path_case {
  const char* name;
  bool core_fonts;  // else the server has only its built-in font: no box
};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

const path_case PATH_CASES[] = {{"box_with_fonts", true}, {"line_without_fonts", false}};

class DialogOnPathTest : public ErrorProgramBoxTest, public ::testing::WithParamInterface<path_case> {};

TEST_P(DialogOnPathTest, TheBoxIsTheProgramsOwnAndTheDialogProgramIsNeverRun) {
  dialog_stand_in zenity;  // before the program starts: its PATH
  ASSERT_TRUE(zenity.ready());
  ASSERT_NO_FATAL_FAILURE(start(GetParam().core_fonts ? std::vector<std::string>{} : NO_CORE_FONTS));
  if (GetParam().core_fonts) {
    const Window box = find_window_in_tree(session, BOX_TITLE, BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled " << BOX_TITLE;
    EXPECT_EQ(class_of(session, box), "error_program/Counting");
    EXPECT_EQ(window_type_of(session, box), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(dialog_faults(session, box), "");
    ASSERT_TRUE(type_keys(session, box, "key Return"));  // Yes
  }
  ASSERT_TRUE(window_shows(session, window, AFTER_YES, 3, 4, PICTURE_WAIT_MS, &difference)) << difference;
  EXPECT_EQ(read_without_waiting(error_output),
            GetParam().core_fonts ? "" : "Unhandled Error #6: Line: 20 (in main module) Overflow Continue?\n");
  ASSERT_NO_FATAL_FAILURE(expect_the_end());
  EXPECT_FALSE(zenity.was_run()) << "the program ran the zenity on its PATH";
}

INSTANTIATE_TEST_SUITE_P(Zenity, DialogOnPathTest, ::testing::ValuesIn(PATH_CASES),
                         [](const ::testing::TestParamInfo<path_case>& info) { return std::string(info.param.name); });

}  // namespace
