/*
 * Chooses between the OpenGL window and the software window, and starts the latter. A path word on
 * the command line settles the choice; without one the GL probe decides, and any result but usable
 * means software. The words must therefore be taken before the choice is asked for.
 */
#include "runtime/core/host/software_window_startup.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/host/gl_probe.h"
#include "runtime/core/host/window_startup.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/display/software_presenter.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_desktop.h"
#include "runtime/platform/x_key_events.h"

namespace {
presentation_path chosen_path = presentation_path::automatic;  // set at start-up, before any thread

void keys_waiting() { poll_x_key_events(); }

// The GL path's redisplay tick: its interval and the sleep after each post.
unsigned software_redisplay_interval_ms() { return redisplay_interval_ms(redisplay_rate) + REDISPLAY_SLEEP_MS; }
}  // namespace

void take_presentation_option(int* argc, char** argv) {
  // The next free slot, never ahead of i, so the list is compacted in place: for {prog, -software,
  // a}, a moves from slot 2 to slot 1, slot 2 becomes null and argc ends as 2.
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], SOFTWARE_OPTION) == 0) {
      chosen_path = presentation_path::software;
    } else if (std::strcmp(argv[i], OPENGL_OPTION) == 0) {
      chosen_path = presentation_path::opengl;
    } else {
      argv[kept++] = argv[i];
    }
  }
  if (kept < *argc) argv[kept] = nullptr;
  *argc = kept;
}

presentation_path chosen_presentation_path() { return chosen_path; }

void reset_presentation_path() { chosen_path = presentation_path::automatic; }

bool software_presentation_chosen() {
  // A forced path returns here without opening the probe's connection.
  if (chosen_path != presentation_path::automatic) return chosen_path == presentation_path::software;
  // The result is not kept, so each call under automatic probes again.
  return probe_gl_window_support() != gl_probe_result::usable;
}

void run_software_presentation() {
  // Without a window manager the window stays where it is made: the corner.
  _XDisplay* probe = open_x_display();
  // Without a connection this is false, as if a manager were running.
  const bool window_manager_absent = probe != nullptr && !x_window_manager_running(probe);
  const software_window_place place = {WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT, window_manager_absent,
                                       WINDOW_TITLE_DEFAULT, program_invocation_short_name, WINDOW_CLASS_NAME};
  const software_window_hooks hooks = {watch_window_events, window_close_hook, keys_waiting,
                                       software_redisplay_interval_ms, end_for_unusable_window};
  run_software_window(place, hooks);
}
