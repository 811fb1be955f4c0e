// How long the tests wait for each kind of state before they give up: the
// one table of deadlines, stretched under a sanitizer as the code is. A wait
// ends as soon as its state holds, so a budget only bounds a state that never
// comes; QUIET_MS is the one window a test watches through to its end, for
// something that must not happen.
#pragma once

// Sanitizer builds run the code several times slower: waits stretch by this.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int SANITIZER_SLOWDOWN = 5;
#else
constexpr int SANITIZER_SLOWDOWN = 1;
#endif

// A condition in this process (a thread's flag, a word another thread writes).
constexpr int IN_PROCESS_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;
// A private X server writes its display number.
constexpr int SERVER_START_MS = 10000 * SANITIZER_SLOWDOWN;
// A server, desktop process or process group asked to end by SIGTERM goes
// before it is killed.
constexpr int SERVER_STOP_MS = 3000 * SANITIZER_SLOWDOWN;
// A window manager, compositor or nested server runs.
constexpr int DESKTOP_START_MS = 15000 * SANITIZER_SLOWDOWN;
// A started program's window appears.
constexpr int WINDOW_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
// A window shows the picture or text expected.
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
// A message box appears.
constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
// A program ends after what ends it (a signal, an answer, a lost server).
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
// A program's thread or count reaches a state (program_states.h).
constexpr int STATE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
// Keys typed into a window come out of the window layer or a probe.
constexpr int CALL_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;
// The keyboard focus or a window's size or place reaches what was asked.
constexpr int FOCUS_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;
constexpr int GEOMETRY_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
// A project script (script/run) builds and starts the program.
constexpr int SCRIPT_START_MS = 20000 * SANITIZER_SLOWDOWN;
// Watched through: nothing of what must not happen happens in this time.
constexpr int QUIET_MS = 1000 * SANITIZER_SLOWDOWN;
