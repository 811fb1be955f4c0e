/*
 * Settles the answer from plain flags where it can; the frame pool is searched only when neither
 * the window nor a fullscreen request has already decided.
 */
#include "runtime/display/redraw_decision.h"

#include "runtime/core/runtime_flags.h"
#include "runtime/display/presenter.h"
#include "runtime/display/software_frame.h"

namespace {
constexpr uint32_t HOLD_ODD_BIT = 1u;
}

bool presenter_has_something_new(bool window_changed) {
  if (window_changed) return true;
  if (fullscreen_request.load() != FULLSCREEN_NONE_REQUESTED) return true;
  if (pause_request.load() == 0) return frame_newer_than_shown_waiting();
  // Read once, so the odd test and the search use the same hold.
  const uint32_t hold = program_holds.load();
  return (hold & HOLD_ODD_BIT) != 0 && frame_built_in_hold_waiting(hold);
}
