// The process's connections to the X server: which server they go to, and
// what happens when the server goes away, reports an error, or another
// client destroys the program's window.
#pragma once

struct _XDisplay;  // Xlib's Display

constexpr int EXIT_CODE_X_FAILURE = 1;
inline constexpr char LOST_X_SERVER_TEXT[] = "lost the connection to the X server";

// Picks the server: the name after the last "-display" on the command line
// (as freeglut reads it), else $DISPLAY. A name from the command line is
// exported as DISPLAY, so libraries and child processes that connect on
// their own (the box process's dialogs) reach the same server. Without any
// name (DISPLAY unset or empty) the process ends at once with a line saying
// so. Then ignores SIGPIPE (a write to a server that is gone fails instead),
// installs the error handlers below and connects once: a server
// that refuses the connection or is not there ends the process with one line
// naming the display and Xlib's reason (Xlib's own text is held back). Call
// it first, before any thread or connection.
void prepare_x_display(int argc, char** argv);
// The name picking alone, as above, without the check and the handlers.
void choose_x_display(int argc, char** argv);
// The chosen name; "" when there is none.
const char* x_display_name();

// A new connection to the chosen server; null when it cannot be had (never,
// once the server answered at start-up: a server that takes no new
// connection then is a lost one, and the process ends as for it).
// Connections stay open until the process ends: closing one whose server is
// gone would run the lost-connection path again, inside the exit.
_XDisplay* open_x_display();

// True when the server has closed one of the connections opened above (it
// went away, or dropped this client). Only polls their sockets: safe in a
// signal handler, and it never blocks.
bool x_connection_lost();

// True when the server is gone: a connection above saw it close, or a new
// connection to the server that answered at start-up is refused or gets no
// answer (within two seconds). Asks afresh, with system calls alone: safe in
// a signal handler, and right even while no connection of this process has
// seen the hang-up yet. False when the server was never reached.
bool x_server_gone();

// Xlib's handlers for the whole process: a lost connection ends the process
// with one line, "lost the connection to the X server", and code 1; an error
// about the watched window once it is gone reports its destruction and is
// dropped; any other error ends the process with one line naming it.
void install_x_error_handlers();

// Errors on this one connection are counted rather than fatal, until
// stop_counting_x_errors (one connection at a time): a request that may be
// refused (a GL context, a shared-memory attach) is tried and its answer
// read. x_errors_counted waits for the server's answers first.
void count_x_errors(_XDisplay* display);
int x_errors_counted(_XDisplay* display);
void stop_counting_x_errors(_XDisplay* display);

// The program's window: on_destroyed runs (once, on whichever thread sees it
// first) when another client destroys it.
void watch_x_window(unsigned long window, void (*on_destroyed)());
// Reports that the watched window was destroyed.
void x_window_destroyed();

// Ends the process (end_process) with code 1 and the line "NAME: text". A
// thread that finds the end taken by another is held until the process is
// gone. Async-signal-safe.
[[noreturn]] void end_for_x_failure(const char* text);
// The same with "lost the connection to the X server".
[[noreturn]] void end_for_lost_x_server();
// True once this process has had a connection to the X server.
bool x_server_reached();
