// The text screen layer's state back to its start: one call for start-up
// and tests.
#pragma once

// An empty image table (no screen yet) and PRINT's control characters acting.
void text_screen_reset();
