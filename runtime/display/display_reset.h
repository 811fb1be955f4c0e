// The display layer's state back to its start: one call for start-up and
// tests.
#pragma once

// The frame slots free, the builder's memory of the last frame gone, the
// presenter at the start size and the hardware image list made.
void display_reset();
