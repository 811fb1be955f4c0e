// The stores and the default screen as start-up makes them, without threads.
#pragma once

// Low memory, the string store, fonts and palettes, the image table with the
// 80 x 25 screen, and empty key queues.
void set_up_screen_stores();
