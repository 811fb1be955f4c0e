// The end-to-end tests' vocabulary in one include, and its index: where each
// helper lives and what it is for. Every wait ends as soon as its state
// holds; its deadline comes from the one table of budgets.
//
// Budgets            wait_budgets.h       SERVER_START_MS, WINDOW_WAIT_MS, PICTURE_WAIT_MS,
//                                         BOX_WAIT_MS, END_WAIT_MS, STATE_WAIT_MS, CALL_WAIT_MS,
//                                         FOCUS_WAIT_MS, GEOMETRY_WAIT_MS, QUIET_MS, ...
//                    wait_until.h         wait_until(condition, budget)
// Environment        child_process.h      start_child, test_environment, empty_program_path,
//                                         program_path_with, tool_path, stop_child
// The program on a   x_session.h          start_x_session / stop_x_session, start_executable_on,
//   server                                wait_for_exit, kill_process_group, process_group_gone,
//                                         kill_x_server, find_window, find_window_in_tree
//                    program_on_x.h       fixtures x_server_test and program_on_x (server, program,
//                                         its pipes and window, all ended in TearDown)
//                    program_end.h        expect_end: code, one line or none, nothing left
//                    desktop_session.h    window managers, compositors, Weston, Xephyr
//                    window_manager_thread.h  a window manager the test plays itself: its
//                                         connection, redirect and event thread; grant_configure_request
//                    presentation_paths.h PRESENTATION_PATHS: the OpenGL and the software path,
//                                         as test parameters (the program's arguments)
// Typing             x_session.h          type_keys, xdotool
//                    key_probe_session.h  the key probe program: marks, pairs, status bytes;
//                                         focus_window, open_other_window
//                    layer_call_recorder.h  the window layer's calls: RECORDED, calls_until,
//                                         wait_for_calls, key_calls
// Client messages    x_session.h          send_client_message, send_delete_window, resize_window
// The window's text  expected_screen.h    expected_screen, count_differences (names the rows that
//                                         differ), window_shows, window_shows_picture
//                    program_states.h     screen_text, median_number, wait_for_count, the
//                                         program's threads held or running
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/expected_screen.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/layer_call_recorder.h"
#include "tests/support/presentation_paths.h"
#include "tests/support/program_end.h"
#include "tests/support/program_on_x.h"
#include "tests/support/program_states.h"
#include "tests/support/wait_budgets.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_manager_thread.h"
#include "tests/support/x_session.h"
