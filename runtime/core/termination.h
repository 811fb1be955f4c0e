// How the program thread stops and how the window asks to close.
#pragma once

// Parks the calling (program) thread until the process ends. Never returns.
[[noreturn]] void request_exit();

// Called on the window's close message: asks the main loop to end the program.
void window_close_hook();

// The program thread back from a box's answer: an end another thread took
// while the box was open holds it for good, and a stop asked for before the
// answer (the close button, a termination signal, the break keys) parks it,
// so that no statement runs after the answer. Returns when neither came.
void stop_if_asked_before_answer();
