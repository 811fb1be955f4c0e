// The stores and the default screen as start-up makes them, without threads.
#pragma once

// Low memory, the string store, fonts and palettes, the image table with the
// 80 x 25 screen, and empty key queues.
void set_up_screen_stores();

// The flags as a fresh start leaves them (no error, event, stop request or
// held events; autodisplay on; no main loop; display lock free), then the
// screen stores: what an INPUT run in process needs.
void set_up_input_runtime();
