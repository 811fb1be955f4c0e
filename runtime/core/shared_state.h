// The state that crosses threads, in one place: every shared word and every
// lock, who writes it, who reads it, and the rule that orders it.
//
// Threads: window (the first thread: start-up, then freeglut's loop, the key
// and focus events, the presenter), program, timer, main loop. "Start-up"
// below means the window thread before it starts the other three.
//
// Rules for atomics:
// - A word written on one thread and read on another is a std::atomic (or is
//   reached through std::atomic_ref where it must stay a plain byte of a
//   record or of emulated low memory).
// - Plain loads and stores (sequentially consistent) unless a note says
//   otherwise; relaxed only where a word orders nothing else.
// - Order matters in one place: the exit path stores stop_request before
//   event_pending, so a thread that sees event_pending also sees stop_request.
// - A word that one thread owns says so where it is declared ("window thread
//   only", "main-loop thread only", "program thread only").
// - A word set at start-up before the threads start, and only read later,
//   needs nothing: thread creation orders it (hosted_program,
//   program_input_poll, the chosen display). window_calls is filled in and
//   used on the window thread only.
//
// Seams: plain globals that tests replace (and the host fills in), each a
// function pointer or a table of them, set only while no thread that calls
// it runs (before the threads start, or after they parked), so thread
// creation or the parking flag orders them. tests/support/seams.h holds
// them in one record and reset_runtime puts them all back.
// - message_box_hook (runtime/platform/platform.h): shows a message box.
// - check_events_hook (runtime/core/runtime_errors.h): sees every
//   statement-boundary check.
// - list_allocate_hook (runtime/display/handle_list.h): the list container's
//   allocations.
// - gl (runtime/display/gl_table.h): every GL call of the renderer.
// - window_calls (runtime/display/presenter.h): the presenter's window-system
//   calls and clock; paint_frame (runtime/display/presenter.h): the
//   presenter's drawing, through GL or into the software path's picture.
// - image_allocator_hooks (runtime/text_screen/image_record.h): the image
//   table's, the images' and the page copies' allocations.
// - bell_sleep_hook (runtime/text_screen/print_engine.h): the bell's pause.
// - read_key_modifiers (runtime/keyboard/key_codes.h): the modifiers a
//   character key reads.
// - scan_code_hook (runtime/keyboard/key_queues.h): sees every byte the
//   scan-code buffer takes, under keyboard_state_lock.
// - input_statement_hook and input_poll_sleep_hook
//   (runtime/keyboard/input_statement.h): INPUT's whole work, and its wait
//   before each key poll.
//
// Locks (each protects only what is listed; none is taken while another is
// held, except a locked handle_list's two, always add_mutex then free_mutex,
// so none can deadlock):
// - frame_pool_lock (pthread mutex, runtime/display/software_frame.h): every
//   frame slot's state and frame_order, and every choice that looks at the
//   three slots; builder (main loop) and presenter (window). Pixels are
//   touched outside it, owned by the slot's state (runtime/display/frame_pool.cpp).
// - keyboard_state_lock (pthread mutex, runtime/keyboard/key_queues.h):
//   held_keys, key_hit_ring, scan_code_buffer, suppressed_releases, the
//   keyboard status bytes and window_reports_locks (key_lock_sync.cpp: once
//   the window thread reports the lock states from its own event stream, the
//   main loop's check leaves them alone); window thread (key_press,
//   key_release, focus sync, sync_window_lock_keys), main loop
//   (sync_lock_keys_with), program (key_hit_read, scan_code_read).
// - The box socket lock (box_socket_owner, an atomic word holding the
//   owner's thread id, runtime/platform/message_box_process.cpp): the socket
//   to the box process, one box at a time. It is held while the box is open,
//   so a second thread asking for a box waits (polling) for the answer to the
//   first (the program thread's error box, a critical error elsewhere). Not a
//   mutex: a thread stopped by a processor fault asks for its critical box
//   from the signal handler, and may hold it already (then no box: its line);
//   a thread held for good gives it up as abandoned (no box for anyone).
// - add_mutex and free_mutex of a locked handle_list
//   (runtime/display/handle_list.h): list_add and list_remove of that list;
//   list_get takes none (record_table and last_handle are atomics). The one
//   locked list, hardware_image_list, is used on the window thread only.
// - The display lock (display_lock_state below) is a handshake, not a mutex:
//   the builder never waits on it.
// - The timer table's lock (timer_table_lock, runtime/core/event_traps.h) is
//   a handshake of the same kind with the timer thread.
//
// Words declared elsewhere (each declaration says "see shared_state.h"):
// - runtime/display/software_frame.h: frame_pool (state atomic; state and
//   frame_order under frame_pool_lock; hold_stamp written by the builder
//   while the slot is BUILDING, read by the presenter under the lock when the
//   slot is READY, a state the builder sets under it); last_finished_order (builder writes
//   under the lock, presenter reads); next_frame_order (builder only, under
//   the lock); software_screen_layer (written only by resets, read by builder
//   and presenter). frame_pixel_width/height and the builder's memory of the
//   last frame are main-loop thread only.
// - runtime/display/presenter.h: the presenter is window thread only (its
//   fullscreen words are below, with the keys').
// - runtime/text_screen/image_record.h: visible_page.record (program thread
//   stores it atomically in page_reference_set/page_references_refresh; the
//   builder loads it with visible_page_record). The visible page's cells,
//   palette entries, cursor fields and pending_newline are written by PRINT,
//   CLS and INPUT and read by the builder's text pass without a lock: each
//   cell is read once per pass and what was drawn is what the builder
//   remembers, so the next pass corrects a torn frame (the one sharing
//   tests/tsan.supp names). The page's layout (size, mode, font, cells and
//   palette pointers) and the image table change only while the display lock
//   is granted.
// - runtime/keyboard/key_queues.h: the stores under keyboard_state_lock; the
//   keyboard buffer (emulated low memory 0x41A-0x43D): one producer
//   (keyboard_buffer_push, window thread) and one consumer (read_key_string,
//   program thread), each side storing its own index byte with release and
//   loading the other's with acquire. The keyboard status bytes (0x417,
//   0x418, 0x496) are stored under the lock as whole atomic bytes, for readers
//   on any thread.
// - runtime/core/event_traps.h: timer_table_lock (values there); the timer
//   entries' fired and last_seconds are the timer thread's while the table
//   lock is free (no trap is armed in this system).
// - runtime/platform/message_box_process.cpp: box_process (pid; exchanged to 0
//   by whoever kills it, compare-exchanged to 0 by the thread that reaped it
//   after it vanished), boxes_by_process (set at start-up), box_socket and
//   box_display_lost (set when the box process ended with the lost-connection
//   code or answered that its server takes no connections; read by every
//   later box) under the box socket lock, box_socket_owner (compare-exchange
//   0 -> thread id to take, back to 0 to give, to -1 when abandoned).
// - runtime/platform/process.cpp: process_end_owner, the one end of the
//   process: 0, then the thread id of the first end decision (one
//   compare-exchange in end_process, any thread, signal handlers included);
//   read by every later end, which is then held, and by the one hold check
//   (hold_if_end_taken_elsewhere: check_events, the program back from a box's
//   answer, the box path, a fault's handler). threads_held_for_end: fetch_add
//   by each thread so held; read by tests.
// - runtime/core/runtime_errors.cpp: fault_end_depth is thread_local (how
//   deep the thread is in a fault's own end); fault_title and fault_text are
//   written by the faulting thread before it takes the end, read by its own
//   handler of a second fault.
// - runtime/core/host/window_close.cpp: the close message's display, window
//   and atoms are window thread only (set once, read by Xlib's conversion of
//   events on that thread).
// - runtime/platform/message_box_state.h: message_box_state, the boxes open
//   and BOX_ANSWERED_UNREAD, and box_answer_time. The thread that shows a box
//   adds one before it and, after the answer, stores box_answer_time, sets
//   BOX_ANSWERED_UNREAD and then takes the one away (store, fetch_or,
//   fetch_sub: the word never reads 0 between them, and whoever sees the bit
//   sees the time); the window thread reads them at every key press (a press
//   waits while a box is open, and is dropped while the bit is set when it is
//   older than box_answer_time) and, once it read every event the server sent
//   up to a round trip after seeing BOX_ANSWERED_UNREAD, clears that bit
//   (fetch_and).
// - runtime/platform/x_connection.cpp: watched_window and
//   window_destroyed_callback (window thread stores them when the window is
//   watched; X error handlers read them on whichever thread's connection
//   failed), window_gone (first thread to exchange it acts), kept_connections
//   and kept_count (any thread that opens a connection; kept_count is also
//   read by the box path: x_server_reached), counted_connection and
//   counted_errors (the window thread sets the connection and reads the
//   count; the error handler adds on whichever thread read the error).
// - runtime/platform/keyboard_state.cpp: state_display is thread_local, one X
//   connection per asking thread; runtime/platform/x_key_events.cpp: watch
//   is window thread only.
//
// Not shared: the string store, the image table's bookkeeping, the variable
// pool, INPUT's state and error_line and its kin are program thread only
// (a critical error raised elsewhere shows its box and ends the process);
// the bios tick count bytes (0x46C-0x46E) are written by the main loop and
// read by no other thread in this system; the renderer, textures and GL
// state are window thread only.
#pragma once
#include <atomic>
#include <cstdint>

// --- Statement events and errors ---

// A statement-boundary check is due. Set by raise_error (any thread), a
// signal handler (raise_error_from_signal), the timer thread (a due timer
// trap), the window thread (the pause keys) and the main loop's exit path
// (after stop_request); cleared by check_events (program thread) first.
extern std::atomic<int32_t> event_pending;
// Error waiting for the boundary; 0 none. raise_error stores it by one
// compare-exchange 0 -> code (first wins, any thread); process_error clears it
// (program thread). Read by nearly every service on the program thread.
extern std::atomic<uint32_t> pending_error;
// check_events asks to repeat the statement. Program thread only.
extern std::atomic<int32_t> retry_statement;
// Boundary checks return at once (INPUT around its poll hook). Program thread only.
extern std::atomic<int32_t> events_held;
// A critical error sent as a signal (not a fault), waiting for the main loop
// to show it and end the process; 0 none. Stored by the handler on any thread
// (compare-exchange, first wins), read by the main loop (raise_signalled_error)
// and the program thread (check_events holds the program while it is set). A
// processor fault is ended by the faulting thread itself and stores nothing
// here (see process_end_owner below).
extern std::atomic<int32_t> signalled_error;
static_assert(std::atomic<int32_t>::is_always_lock_free, "signal handlers store into these words");

// --- Ending the program ---

// Every thread must stop now. Set once by the main loop's exit path, before
// event_pending; read by check_events and INPUT (program), request_exit and
// the timer thread.
extern std::atomic<uint8_t> stop_request;
// The program is over. Set by the program thread (answer 0, No in an error
// box) and the window thread (the break keys while program_handles_close is
// 0); read by the main loop on every pass and by the program thread back from
// a box's answer.
extern std::atomic<uint8_t> exit_now;
// The user wants the window closed (fetch_or of the bits below). Set by the
// window thread (close button, break keys), by the X error handler that sees
// the window destroyed and by the termination signals' handler (any thread);
// read by the main loop on every pass, by the program thread back from a
// box's answer, and by the display's end while it waits for an open box.
extern std::atomic<int32_t> close_request;
constexpr int32_t CLOSE_BY_BUTTON = 1 << 0;  // window_close_hook
constexpr int32_t CLOSE_BY_BREAK = 1 << 1;   // break keys while the program handles closing
// The program answers close requests itself. Never set in this system; read
// by the main loop and the window thread.
extern std::atomic<int32_t> program_handles_close;
// Which threads have stopped (fetch_or of the bits below): the program
// thread in request_exit, the timer thread on leaving; read by the exit path.
extern std::atomic<int32_t> threads_parked;
constexpr int32_t PARKED_PROGRAM = 1 << 0;
constexpr int32_t PARKED_TIMER = 1 << 1;
constexpr int32_t PARKED_ALL = PARKED_PROGRAM | PARKED_TIMER;
// The window's own connection read up to now, asked for by the program
// thread after a box's answer, so that a close message the server sent
// before the answer is seen before the program goes on. The program thread
// adds one to window_reads_asked and waits until window_reads_done reaches
// it (or a stop or an end comes); the window thread, which serves these asks
// once window_reads_served is set (window thread, before its event loop),
// makes one round trip on that connection, acting on every close message it
// reads, then stores the count it saw asked into window_reads_done.
extern std::atomic<uint32_t> window_reads_asked;
extern std::atomic<uint32_t> window_reads_done;
extern std::atomic<int32_t> window_reads_served;

// --- Pause ---

// Hold the program at its next boundary. The window thread sets PAUSE_BIT on
// the pause keys (then event_pending) and clears it on the next key; read by
// check_events and hold_while_paused (program) and the presenter and its
// redraw decision (window).
extern std::atomic<uint8_t> pause_request;
constexpr uint8_t PAUSE_BIT = 1 << 0;
// The program thread's holds, counted: odd while check_events holds it at a
// boundary (pause, stop, a signalled error) or hold_while_paused holds INPUT's
// wait for a key, even while it runs. Written by those two only (program
// thread, fetch_add on entering and on leaving the hold; sequentially
// consistent, so the page writes made before the hold are seen by a pass that
// loads the odd value); read by the builder (main loop) at the start of each
// pass, to stamp the frame, and by the presenter and its redraw decision
// (window), which freeze a paused picture only on a frame whose pass began
// inside the current hold: the page did not change under it.
extern std::atomic<uint32_t> program_holds;

// --- The frame handshake (program, window, main loop) ---
// Words the text screen, INPUT and the keys share with the frame builder
// (runtime/display), kept in the base so that the layers below the display
// need not include it.

constexpr int32_t DISPLAY_LOCK_IDLE = 0;
constexpr int32_t DISPLAY_LOCK_REQUESTED = 1;
constexpr int32_t DISPLAY_LOCK_GRANTED = 2;
constexpr int32_t AUTODISPLAY_ONE_FRAME = -1;  // one frame asked for while manual
// 1 auto, 0 manual, AUTODISPLAY_ONE_FRAME. Written by the program thread; the
// builder (main loop) turns AUTODISPLAY_ONE_FRAME into 0 by compare-exchange
// at the end of the pass that answers it.
extern std::atomic<int32_t> autodisplay;
// The display lock. The program thread moves IDLE -> REQUESTED
// (compare-exchange), waits for GRANTED, rebuilds the page or moves the image
// table, then stores IDLE; the builder moves REQUESTED -> GRANTED
// (compare-exchange) at the start and end of its pass and builds nothing
// while the state is not IDLE, so it never reads a page being rebuilt.
extern std::atomic<int32_t> display_lock_state;
// Set by start-up before the main loop thread starts; read by the program
// thread (the display lock is taken only once the builder runs).
extern std::atomic<int32_t> main_loop_started;
// The builder's previous cells agree with the newest frame. The builder
// (main loop) stores 0 and 1; the program thread stores 0 on a screen-mode
// or font change.
extern std::atomic<int32_t> previous_cells_valid;
// No window is shown: the builder builds nothing. Only start-up writes it
// (never set in this system); read by the builder.
extern std::atomic<int32_t> screen_hidden;
// Frame passes counted by the main loop (fetch_add); bit 3 is the blink
// phase. Main-loop thread only in this system.
extern std::atomic<uint32_t> blink_counter;
// Set by the fullscreen key (window thread); cleared by the builder (main
// loop) when it finishes a frame.
extern std::atomic<int32_t> full_redraw_request;

// --- Fullscreen (keys and presenter, window thread) ---
// Both sides run on the window thread here; the words are atomic so that
// either side may move. Kept in the base so that the keyboard need not
// include the display.

constexpr int32_t FULLSCREEN_NONE_REQUESTED = -1;
constexpr int32_t FULLSCREEN_WINDOWED = 0;
constexpr int32_t FULLSCREEN_STRETCHED = 1;
constexpr int32_t FULLSCREEN_SQUARE_PIXELS = 2;
// The fullscreen key's request (FULLSCREEN_NONE_REQUESTED or a mode): set by
// the fullscreen key, carried out and cleared by the presenter.
extern std::atomic<int32_t> fullscreen_request;
// The mode the presenter shows; written by the presenter, read by the key.
extern std::atomic<int32_t> fullscreen_mode;
// Smooth scaling asked for with the request (0 or 1): written by the key,
// read by the presenter.
extern std::atomic<int32_t> fullscreen_smooth;

// --- Start values ---
// Every word declared in this file, with the value it starts with: defined
// from this table (runtime_flags.cpp), put back by reset_runtime_flags
// (start-up and tests), and checked by the tests after every unit test. A
// word missing here has no definition.
#define RUNTIME_SHARED_WORDS(WORD)                      \
  WORD(event_pending, 0)                                \
  WORD(pending_error, 0)                                \
  WORD(retry_statement, 0)                              \
  WORD(events_held, 0)                                  \
  WORD(signalled_error, 0)                              \
  WORD(stop_request, 0)                                 \
  WORD(exit_now, 0)                                     \
  WORD(close_request, 0)                                \
  WORD(program_handles_close, 0)                        \
  WORD(threads_parked, 0)                               \
  WORD(window_reads_asked, 0)                           \
  WORD(window_reads_done, 0)                            \
  WORD(window_reads_served, 0)                          \
  WORD(pause_request, 0)                                \
  WORD(program_holds, 0)                                \
  WORD(autodisplay, 1)                                  \
  WORD(display_lock_state, DISPLAY_LOCK_IDLE)           \
  WORD(main_loop_started, 0)                            \
  WORD(previous_cells_valid, 0)                         \
  WORD(screen_hidden, 0)                                \
  WORD(blink_counter, 0)                                \
  WORD(full_redraw_request, 0)                          \
  WORD(fullscreen_request, FULLSCREEN_NONE_REQUESTED)   \
  WORD(fullscreen_mode, FULLSCREEN_WINDOWED)            \
  WORD(fullscreen_smooth, 0)
