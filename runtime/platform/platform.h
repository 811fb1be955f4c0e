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

// The one end of the process. Every way the process ends goes through it:
// the first thread to decide the end takes it (one compare-exchange on the
// owner's thread id) and every other thread that tries later is held for
// good, so the exit code and the words on standard error are the first
// decision's. All of these are async-signal-safe.
//
// Takes the end for the calling thread: true when it is now (or already
// was) this thread's, false when another thread has it.
bool take_process_end();
// True once a thread other than the calling one has taken the end.
bool process_end_taken_elsewhere();
// Holds the calling thread until the process is gone (a thread that lost the
// end, or that must run nothing more). Gives up the box socket first should
// it hold it. Never returns.
[[noreturn]] void hold_for_process_end();
// How many threads hold_for_process_end holds (tests wait for it).
int32_t threads_held_for_process_end();
// Takes the end (or holds the thread when another has it), then ends the
// process with the code at once, without running static destructors or the
// exit handlers of libraries that other threads may still be inside.
[[noreturn]] void end_process(int code);

// Full path of the running executable into buffer; false on failure.
bool executable_path(char* buffer, size_t size);
// Changes the working directory; false on failure.
bool change_directory(const char* path);

// Starts a detached thread at normal priority running entry(). False on failure.
bool start_thread(void (*entry)());
// Names the calling thread (as seen in /proc/PID/task/*/comm).
void name_current_thread(const char* name);
