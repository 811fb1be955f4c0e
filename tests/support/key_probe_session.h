// The key probe (tests/e2e/key_probe.cpp) on a private Xvfb: started, known
// to read keys, and its reports read mark by mark. Keys go through the X
// server (xdotool, XTEST) to the window that has the focus.
#pragma once
// gtest before Xlib: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

constexpr int PROBE_WAIT_MS = CALL_WAIT_MS;

// What the probe reported between two marks; the mark key F12 itself is
// left out of the pairs, key hits and scan codes.
struct probe_mark {
  std::vector<std::pair<int, int>> pairs;  // keyboard buffer, oldest first
  std::vector<int> hits;                   // key-hit values
  std::vector<int> scans;                  // scan-code bytes added
  std::vector<uint32_t> held;              // held-keys list at the mark
  int status[3] = {};                      // 0x417, 0x418, 0x496 at the mark
};

// The probe's window and the read end of its standard output, and what was
// read from it.
struct key_probe {
  int output = -1;
  Window window = 0;
  std::string unread;  // read from the probe, not yet parsed
  probe_mark current;  // parsed since the last mark
  int status[3] = {};  // the status bytes as last reported
};

// Types into the probe's window until a mark comes back: the probe reads
// its keys from then on.
bool await_key_probe(x_session& session, key_probe& probe);
// Gives the probe's window the focus, presses F12 and waits for the mark:
// everything reported since the previous one. False on timeout.
bool take_mark(x_session& session, key_probe& probe, probe_mark* mark);

// Reads the probe's reports until the status byte at 0x417 has all the bits
// of mask set (set true) or clear (false). False on timeout, or when a mark
// comes first.
bool wait_for_status(key_probe& probe, int mask, bool set);
// Reads the probe's reports (into probe.current, for the next mark) until
// count pairs equal to pair came. False on timeout, or when a mark comes first.
bool wait_for_pairs(key_probe& probe, std::pair<int, int> pair, size_t count);

// Sets the keyboard focus (XSetInputFocus) and waits until the server did.
void focus_window(x_session& session, Window window);
// A mapped window of the test's own connection, to move the focus to.
Window open_other_window(x_session& session);

// The probe on program_on_x. SetUp starts it and waits until it reads keys;
// a fixture that must act before the start overrides SetUp and calls
// start_server, launch_probe and await_key_probe itself.
class key_probe_on_x : public program_on_x<> {
 protected:
  void SetUp() override {
    start_server();
    if (!started()) return;
    launch_probe();
    if (!started()) return;
    ASSERT_TRUE(await_key_probe(session, probe)) << "the probe does not read keys";
  }
  // The probe process and its window.
  void launch_probe() {
    executable = KEY_PROBE_EXECUTABLE;
    read_output = true;
    start_program();
    probe = key_probe{};
    probe.output = output;
    probe.window = window;
  }
  // Sends keys with the focus on the window.
  void keys(Window to, const std::string& arguments) {
    focus_window(session, to);
    ASSERT_TRUE(xdotool(session, arguments)) << arguments;
  }

  key_probe probe;
};

// The tests start the probe (or another program) themselves, after what they
// set up; `other` is a window of the test's own to move the focus to.
class key_probe_and_other_window : public key_probe_on_x {
 protected:
  void SetUp() override {
    start_server();
    if (!started()) return;
    other = open_other_window(session);
  }
  void start_probe() {
    launch_probe();
    if (!started()) return;
    ASSERT_TRUE(await_key_probe(session, probe));
  }

  Window other = 0;
};

// A private server as this process's DISPLAY and a window of the test's own
// (`window`) whose keys the window layer reads; keys() types into a window
// with the focus on it. Base is ::testing::Test or a ::testing::TestWithParam.
template <typename Base = ::testing::Test>
class own_window_test : public x_server_test<Base> {
 protected:
  void SetUp() override {
    this->as_display = true;
    this->start_server();
    if (!this->started()) return;
    window = open_other_window(this->session);
  }
  void keys(Window to, const std::string& arguments) {
    focus_window(this->session, to);
    ASSERT_TRUE(xdotool(this->session, arguments)) << arguments;
  }

  Window window = 0;
};

// own_window_test with a second window of the test's own (`other`) to move
// the focus to.
class own_window_and_other_test : public own_window_test<> {
 protected:
  void SetUp() override {
    own_window_test::SetUp();
    if (!started()) return;
    other = open_other_window(session);
  }

  Window other = 0;
};

// The mark's three keyboard status bytes (0x417, 0x418, 0x496) are these.
inline void expect_status(const probe_mark& mark, const int (&status)[3], const std::string& what) {
  EXPECT_EQ(mark.status[0], status[0]) << what;
  EXPECT_EQ(mark.status[1], status[1]) << what;
  EXPECT_EQ(mark.status[2], status[2]) << what;
}
