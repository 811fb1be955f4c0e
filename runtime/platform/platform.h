// The thin layer over the operating system and the window system's dialogs.
#pragma once
#include <cstddef>
#include <cstdint>

// Milliseconds since the process started, from a monotonic clock.
int64_t clock_ms();
// Milliseconds since local midnight, read from the wall clock; -1 on failure.
int64_t wall_clock_ms_since_midnight();

void sleep_ms(uint32_t milliseconds);  // 0 yields the processor

// Message-box styles and answers (the classic values).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal box with the caption, the text and OK or Yes/No buttons (style as
// the classic flags). Returns IDOK, IDYES or IDNO, or 0 when no box can be
// shown. Any thread may call it. Goes through message_box_hook.
int message_box(const char* text, const char* caption, uint32_t style);
using message_box_function = int (*)(const char* text, const char* caption, uint32_t style);
extern message_box_function message_box_hook;  // tests replace it
int show_platform_message_box(const char* text, const char* caption, uint32_t style);
// A box as its one line on standard error, "caption: text" with the text's
// line breaks as spaces (what an unanswered box leaves). Allocates nothing.
void write_message_box_line(const char* text, const char* caption);
// Forks the process that shows the boxes; call it before any other thread
// exists, so that the child has one thread and no lock held by another. A box
// may be asked for on any thread, from a signal handler too (a critical
// error on a faulted thread), where nothing may allocate or take a lock: the
// asker only talks over a socket, the box process lays out and draws the
// box on its own X connection. The box process ends with this one.
// A process that never started one shows boxes itself; once started, a box
// that cannot be shown by it (gone, no fonts, no display) goes to standard
// error as one line.
void start_message_box_process();

// Writes the bytes to standard error in as few writes as the system allows
// (one for a line of a few kilobytes, so it is not torn by another writer),
// retrying after a signal. Allocates nothing; usable on any thread.
void write_standard_error(const char* bytes, size_t size);

// The one end of the process. Every way the process ends goes through
// end_process: the first thread to decide the end takes it (one
// compare-exchange on the owner's thread id) and every other thread that
// tries later is held for good, so the exit code and the words on standard
// error (or the box) are the first decision's. Everything here is
// async-signal-safe.
struct process_end {
  int code = 0;
  // A box shown before the end (caption null: none); when it cannot be shown
  // it is its one line on standard error.
  const char* box_caption = nullptr;
  const char* box_text = nullptr;
  uint32_t box_style = MB_OK;
  bool box_as_line = false;  // the box's line only, no box (a fault inside the box path)
  // "NAME: line" on standard error (null: none).
  const char* line = nullptr;
  // Set: a box another thread has open is answered first, so that the end
  // does not take it away; the wait ends early once this returns true (a
  // termination signal came).
  bool (*wait_for_open_box_unless)() = nullptr;
  // Ending from a signal handler: the standard streams are not flushed (the
  // interrupted thread may be inside them), also when a later step of the
  // same end calls end_process again.
  bool in_signal_handler = false;
};

// Takes the end (or holds the calling thread when another thread has it),
// waits for an open box when asked, shows the box, writes the line, then
// ends the process with the code at once, without running static
// destructors or the exit handlers of libraries that other threads may still
// be inside. Called again by the thread that took the end (a box that went
// with the X server ends as a lost server), it goes on for the later one.
[[noreturn]] void end_process(const process_end& end);
// The same with only a code.
[[noreturn]] void end_process(int code);
// True once a thread other than the calling one has taken the end.
bool process_end_taken_elsewhere();
// The one hold: a thread that finds the end taken by another thread runs
// nothing more. Holds it until the process is gone (giving up the box socket
// first should it hold it); returns when the end is nobody's or its own.
void hold_if_end_taken_elsewhere();
// How many threads are held so (tests wait for it).
int32_t threads_held_for_process_end();
// Takes the end for the calling thread without ending yet: true when it is
// now (or already was) this thread's, false when another thread has it.
// Tests use it to stand for a slow end.
bool take_process_end();

// "NAME: text" and a line end on standard error, built without formatting
// calls (NAME is the program's short name). Async-signal-safe.
void write_program_line(const char* text);

// The signals that ask the process to end (SIGINT, SIGTERM, SIGHUP): each
// runs handler; and whether one of them is pending for the process or the
// calling thread, not yet handled.
void install_termination_handler(void (*handler)(int));
bool termination_signal_pending();

// Full path of the running executable into buffer; false on failure.
bool executable_path(char* buffer, size_t size);
// Changes the working directory; false on failure.
bool change_directory(const char* path);

// Starts a detached thread at normal priority running entry(). False on failure.
bool start_thread(void (*entry)());
// Names the calling thread (as seen in /proc/PID/task/*/comm).
void name_current_thread(const char* name);
