// How the program thread stops and how the window asks to close.
#pragma once

// Parks the calling (program) thread until the process ends. Never returns.
[[noreturn]] void request_exit();

// Called on the window's close message: asks the main loop to end the program.
void window_close_hook();
