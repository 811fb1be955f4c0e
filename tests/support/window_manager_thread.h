// A window manager played by a test: a connection of its own that redirects
// the root's map and configure requests, and a thread that hands each event
// to the test's handler. The test decides every answer.
#pragma once
#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/x_session.h"

class window_manager_thread {
 public:
  window_manager_thread() = default;
  window_manager_thread(const window_manager_thread&) = delete;
  window_manager_thread& operator=(const window_manager_thread&) = delete;
  ~window_manager_thread() { stop(); }

  // Connects and redirects the root's requests; with `announce`, names
  // itself as EWMH has a manager do (_NET_SUPPORTING_WM_CHECK on the root
  // and on a check window). False when the server does not answer.
  bool open(const x_session& session, bool announce);
  // Runs on_event for each event from now on, on the manager's thread
  // (the connection flushed after each).
  void start(std::function<void(XEvent& event)> on_event);
  // Ends the thread and the connection (the redirect goes with it).
  void stop();

  Display* display = nullptr;
  Window root = 0;
  Window check = 0;

 private:
  std::thread loop_;
  std::atomic<bool> stop_{false};
};

// Grants a configure request exactly as asked.
void grant_configure_request(Display* display, const XConfigureRequestEvent& request);
