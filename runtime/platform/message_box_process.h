// The box process: a child forked while the process has one thread, which
// shows each box asked of it over a socket and answers with the button.
#pragma once
#include <cstdint>

// Shows the box in this process (SDL).
int show_sdl_message_box(const char* text, const char* caption, uint32_t style);

// Asks the box process to show a box and waits for the answer. False when
// there is no box process (never started, or gone): nothing was shown.
bool ask_message_box_process(const char* text, const char* caption, uint32_t style, int* answer);

// Ends the box process (and with it a box it shows) and waits until it is
// gone, so that nothing of this process outlives it.
void end_message_box_process();
