// The key probe (tests/e2e/key_probe.cpp) on a private Xvfb: started, known
// to read keys, and its reports read mark by mark. Keys go through the X
// server (xdotool, XTEST) to the window that has the focus.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/x_session.h"

constexpr int PROBE_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;

// What the probe reported between two marks; the mark key F12 itself is
// left out of the pairs, key hits and scan codes.
struct probe_mark {
  std::vector<std::pair<int, int>> pairs;  // keyboard buffer, oldest first
  std::vector<int> hits;                   // key-hit values
  std::vector<int> scans;                  // scan-code bytes added
  std::vector<uint32_t> held;              // held-keys list at the mark
  int status[3] = {};                      // 0x417, 0x418, 0x496 at the mark
};

// The probe process (its own process group, ended when this goes out of
// scope) and its window.
struct key_probe {
  pid_t group = -1;
  int output = -1;
  Window window = 0;
  std::string unread;  // read from the probe, not yet parsed
  probe_mark current;  // parsed since the last mark

  key_probe() = default;
  key_probe(const key_probe&) = delete;
  key_probe& operator=(const key_probe&) = delete;
  ~key_probe();
};

// Starts the probe and waits until a key typed into its window comes back:
// launch_key_probe (the process and its window) and then await_key_probe
// (gives it the focus and types until a mark comes).
bool start_key_probe(x_session& session, key_probe& probe);
bool launch_key_probe(x_session& session, key_probe& probe);
bool await_key_probe(x_session& session, key_probe& probe);
// Gives the probe's window the focus, presses F12 and waits for the mark:
// everything reported since the previous one. False on timeout.
bool take_mark(x_session& session, key_probe& probe, probe_mark* mark);

// Sets the keyboard focus (XSetInputFocus) and waits until the server did.
void focus_window(x_session& session, Window window);
// A mapped window of the test's own connection, to move the focus to.
Window open_other_window(x_session& session);
