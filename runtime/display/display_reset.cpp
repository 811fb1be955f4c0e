/*
 * Runs the four display resets in a fixed order, keeping no state itself.
 */
#include "runtime/display/display_reset.h"

#include "runtime/display/hardware_image.h"
#include "runtime/display/presenter.h"
#include "runtime/display/software_frame.h"

void display_reset() {
  frame_pool_reset();
  frame_builder_reset();
  presenter_reset();
  handle_lists_init();
}
