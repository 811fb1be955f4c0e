// The box process: a child forked while the process has one thread, which
// shows each box asked of it over a socket and answers with the button.
#pragma once
#include <sys/types.h>

#include <cstdint>

// Asks the box process to show a box and waits for the answer: the button
// and the server's time of the event that gave it, or 0 (time 0) when no box
// could be shown, also when the box process is gone (it is reaped then). When the box went because the X server did (the box process
// ended with the lost-connection code, or found the server no longer takes
// connections), it ends the process as for a lost server instead and does not
// return. False, and nothing asked, only when this process never asked for a
// box process: only then may it show boxes itself. Does not allocate and takes
// no mutex: async-signal-safe.
bool ask_message_box_process(const char* text, const char* caption, uint32_t style, int* answer,
                             uint32_t* answer_time);
// True while a box of the box process is open (asked and not answered):
// an end that would take the box process with it can wait for the answer.
bool message_box_open();

// The box socket lock: one thread at a time talks to the box process. Taking
// it waits while another thread holds it (a box is open); it cannot be taken
// when the calling thread holds it already, or when a thread that held it
// was stopped for good (abandoned).
enum class box_socket_hold { taken, already_held, abandoned };
box_socket_hold take_box_socket();
void give_box_socket();
// A thread that is stopped for good gives the socket up as unusable.
void abandon_box_socket_if_held();

// The box process's id; 0 when there is none.
pid_t message_box_process_id();

// Ends the box process (and with it a box it shows) and waits until it is
// gone, so that nothing of this process outlives it.
void end_message_box_process();
