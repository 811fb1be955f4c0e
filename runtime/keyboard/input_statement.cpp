// INPUT: a one-line editor at the cursor of the destination page.
//
// Every key is echoed through PRINT and the whole line is split into its
// fields again; the field being typed is validated and stored into its
// variable at once. A key that makes the field invalid is taken back: the
// page is redrawn from a snapshot taken at entry plus the remaining text.
// The redraw is printed into a working copy first and then copied onto the
// page in one block, so the frame builder never shows the page half redrawn.
//
// Program thread only. Keys come from the keyboard buffer, polled every
// INPUT_POLL_MS; autodisplay is shared with the frame builder.
#include "runtime/keyboard/input_statement.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/page_services.h"
#include "runtime/text_screen/print_engine.h"

void (*program_input_poll)() = nullptr;
input_poll_sleep_function input_poll_sleep_hook = sleep_ms;

namespace {

constexpr uint8_t KEY_BELL = 7;
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_LINE_FEED = 10;
constexpr uint8_t KEY_HOME = 11;
constexpr uint8_t KEY_FORM_FEED = 12;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_CURSOR_RIGHT = 28;
constexpr uint8_t KEY_CURSOR_DOWN = 31;
constexpr uint8_t KEY_SPACE = ' ';
constexpr uint8_t FIELD_SEPARATOR = ',';
constexpr uint8_t QUOTE = '"';

constexpr int32_t TAB_WIDTH = 8;
constexpr uint32_t ONE_FRAME_POLL_MS = 1;

// Quote state of the field being split.
constexpr int32_t QUOTE_NONE = 0;
constexpr int32_t QUOTE_OPEN = 1;
constexpr int32_t QUOTE_CLOSED = 2;

// The software cursor of a graphics page: 1 pixel wide (and blinking) in
// these screen modes and for fonts from this number on.
constexpr uint16_t SCREEN_MODE_32_BIT = 32;
constexpr uint16_t SCREEN_MODE_256 = 256;
constexpr uint32_t FIRST_OUTLINE_FONT = 32;
constexpr int64_t CURSOR_BLINK_BIT = 1 << 9;  // of clock_ms: 512 ms on, 512 off

// Everything one call owns.
struct input_run {
  int32_t count;
  bool line_input_mode;
  string_descriptor* line;      // the text being edited
  string_descriptor* accepted;  // the last line text that passed
  string_descriptor* key;       // the last key read: 0, 1 or 2 characters
  string_descriptor* scratch;   // always one character long
  string_descriptor* fields[INPUT_MAX_VARIABLES + 1];
  int32_t pending_tab_spaces;
  int32_t saved_autodisplay;
  int32_t saved_source;
  int32_t snapshot;  // page handles of the two copies
  int32_t working;
  int16_t saved_column;
  int16_t saved_row;
  uint8_t saved_pending_newline;
  uint8_t saved_cursor_visible;
  uint32_t statement_base;
  bool cursor_drawn;  // graphics pages: the software cursor is on the page
};

bool on_console_page() {
  const image_record* page = destination_page.record;
  return page != nullptr && page->is_console != 0;
}

bool on_graphics_page() {
  const image_record* page = destination_page.record;
  return page != nullptr && page->is_text == 0;
}

void drop_last_character(string_descriptor* s) {
  if (s->length > 0) --s->length;
}

void set_field_text(input_run* run, int32_t field, const uint8_t* text, int32_t length) {
  string_descriptor* view = string_from_text_length(reinterpret_cast<const char*>(text), length);
  if (view != nullptr) string_assign(run->fields[field], view);  // consumes the view
}

// Splits the line text into fields and validates and stores the last one.
// True when the pass is valid.
bool run_pass(input_run* run) {
  // A copy, since assigning the field texts may move the line's text.
  uint8_t text[INPUT_MAX_LENGTH];
  int32_t length = run->line->length;
  if (length > INPUT_MAX_LENGTH) length = INPUT_MAX_LENGTH;
  if (length > 0) memcpy(text, run->line->data, static_cast<size_t>(length));

  uint8_t field_text[INPUT_MAX_LENGTH];
  int32_t field_length = 0;
  int32_t field = 1;
  int32_t quote = QUOTE_NONE;
  bool at_field_start = true;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (c == FIELD_SEPARATOR && quote != QUOTE_OPEN && !run->line_input_mode) {
      set_field_text(run, field, field_text, field_length);
      if (field == run->count) return false;  // more fields than variables
      ++field;
      field_length = 0;
      quote = QUOTE_NONE;
      at_field_start = true;
      continue;
    }
    // Only a field not yet quoted opens: the quote right after an opening
    // one closes the field empty ("") instead of opening it again.
    if (c == QUOTE && at_field_start && quote == QUOTE_NONE && !run->line_input_mode) {
      quote = QUOTE_OPEN;
      continue;
    }
    if (c == QUOTE && quote == QUOTE_OPEN) {
      quote = QUOTE_CLOSED;
      continue;
    }
    if (quote == QUOTE_CLOSED) return false;  // nothing but a comma after the closing quote
    field_text[field_length++] = c;
    at_field_start = false;
  }
  set_field_text(run, field, field_text, field_length);
  return store_input_field(run->fields[field], input_variable_types[field], input_variable_addresses[field]) != 0;
}

// The page as it was at entry followed by the line text, the cursor after it.
void redraw(input_run* run) {
  const int32_t page = get_destination_page();
  copy_page_contents(run->snapshot, run->working);
  set_destination_page(run->working);
  image_record* working = destination_page.record;
  if (working != nullptr) {
    working->cursor_column = run->saved_column;
    working->cursor_row = run->saved_row;
    working->pending_newline = run->saved_pending_newline;
  }
  for (int32_t i = 0; i < run->line->length; ++i) {
    run->scratch->data[0] = run->line->data[i];
    print_string(run->scratch, 0);
  }
  set_destination_page(page);
  copy_page_contents(run->working, page);
  working = image_lookup(-run->working);
  image_record* shown = destination_page.record;
  if (working != nullptr && shown != nullptr) {
    shown->cursor_column = working->cursor_column;
    shown->cursor_row = working->cursor_row;
    // A text that ends on the last column holds its line end back; without
    // it the next key would be printed over that column.
    shown->pending_newline = working->pending_newline;
  }
}

// Software cursor of graphics pages.

bool cursor_is_thin(const image_record* page) {
  return page->screen_mode == SCREEN_MODE_32_BIT || page->screen_mode == SCREEN_MODE_256 ||
         page->font_id >= FIRST_OUTLINE_FONT;
}

// Inverts the cursor's cell: every pixel read from the source page, XOR the
// foreground colour, written to the destination page.
void software_cursor_flip() {
  image_record* page = destination_page.record;
  const image_record* source = source_page.record;
  if (page == nullptr || source == nullptr || page->cells == nullptr || source->cells == nullptr) return;
  if (page->cell_bytes != source->cell_bytes || (page->cell_bytes != 1 && page->cell_bytes != 4)) return;
  const bool known_font = page->font_id < static_cast<uint32_t>(FONT_NUMBER_LIMIT);
  const int32_t height = known_font ? font_cell_height[page->font_id] : 0;
  int32_t width = 1;
  if (!cursor_is_thin(page) && known_font && font_cell_width[page->font_id] > 0) {
    width = font_cell_width[page->font_id];
  }
  const int32_t left = (page->cursor_column - 1) * width;
  const int32_t top = (page->cursor_row - 1) * height;
  const int32_t right_limit = page->width < source->width ? page->width : source->width;
  const int32_t bottom_limit = page->height < source->height ? page->height : source->height;
  const uint8_t saved_blend_off = page->blend_off;
  page->blend_off = 1;
  for (int32_t y = top < 0 ? 0 : top; y < top + height && y < bottom_limit; ++y) {
    for (int32_t x = left < 0 ? 0 : left; x < left + width && x < right_limit; ++x) {
      const size_t from = static_cast<size_t>(y) * source->width + x;
      const size_t to = static_cast<size_t>(y) * page->width + x;
      if (page->cell_bytes == 1) {
        page->cells[to] = static_cast<uint8_t>(source->cells[from] ^ page->fore_color);
      } else {
        uint32_t pixel;
        memcpy(&pixel, source->cells + from * 4, sizeof(pixel));
        pixel ^= page->fore_color;
        memcpy(page->cells + to * 4, &pixel, sizeof(pixel));
      }
    }
  }
  page->blend_off = saved_blend_off;
}

void software_cursor_update(input_run* run) {
  const image_record* page = destination_page.record;
  const bool wanted = !cursor_is_thin(page) || (clock_ms() & CURSOR_BLINK_BIT) == 0;
  if (wanted == run->cursor_drawn) return;
  software_cursor_flip();
  run->cursor_drawn = wanted;
}

// Keys.

void set_key_character(input_run* run, uint8_t c) {
  run->scratch->data[0] = c;
  string_assign(run->key, run->scratch);
}

// One byte from standard input; end of input gives an empty key.
void read_console_key(input_run* run) {
  int c = std::fgetc(stdin);
  if (c == EOF) {
    input_poll_sleep_hook(INPUT_POLL_MS);
    run->key->length = 0;
    return;
  }
  if (c == KEY_LINE_FEED) c = KEY_ENTER;
  set_key_character(run, static_cast<uint8_t>(c));
}

void read_polled_key(input_run* run) {
  hold_while_paused();  // a pause freezes the page as it is while INPUT waits
  input_poll_sleep_hook(INPUT_POLL_MS);
  string_descriptor* key = read_key_string();
  if (key != nullptr) {
    string_assign(run->key, key);  // consumes the temporary
  } else {
    run->key->length = 0;
  }
  events_held = 1;
  if (program_input_poll != nullptr) program_input_poll();
  events_held = 0;
}

// Waits for a one-character key. False when the program is stopping: the
// call must return at once.
bool wait_for_key(input_run* run) {
  for (;;) {
    if (on_graphics_page()) software_cursor_update(run);
    if (run->pending_tab_spaces > 0) {
      --run->pending_tab_spaces;
      set_key_character(run, KEY_SPACE);
    } else {
      if (on_console_page()) {
        read_console_key(run);
      } else {
        read_polled_key(run);
      }
      cleanup_temporaries(run->statement_base, 0);
    }
    if (stop_request.load() != 0) return false;
    if (run->key->length == 1) break;  // empty and extended keys do nothing
  }
  if (on_graphics_page() && run->cursor_drawn) {
    software_cursor_flip();
    run->cursor_drawn = false;
  }
  return true;
}

bool key_is_ignored(uint8_t c) {
  return c == KEY_LINE_FEED || c == KEY_HOME || c == KEY_FORM_FEED ||
         (c >= KEY_CURSOR_RIGHT && c <= KEY_CURSOR_DOWN);
}

// The working strings, all permanent. False when the store could not make them.
bool make_strings(input_run* run) {
  run->line = string_new(0, 0);
  run->accepted = string_new(0, 0);
  run->key = string_new(0, 0);
  run->scratch = string_new(1, 0);
  bool made = run->line && run->accepted && run->key && run->scratch;
  for (int32_t i = 1; i <= run->count; ++i) {
    run->fields[i] = string_new(0, 0);
    made = made && run->fields[i] != nullptr;
  }
  return made;
}

// Takes keys and passes until Enter. False when the program is stopping.
bool edit_line(input_run* run) {
  bool pass_due = true;
  for (;;) {
    if (pass_due) {
      pass_due = false;
      // Take characters back until the line passes; an empty line always does.
      while (!run_pass(run) && run->line->length > 0) {
        drop_last_character(run->line);
        redraw(run);
      }
      string_assign(run->accepted, run->line);
    }
    if (!wait_for_key(run)) return false;
    const uint8_t c = run->key->data[0];
    if (c == KEY_ENTER) return true;
    if (key_is_ignored(c)) continue;
    switch (c) {
      case KEY_BELL:
        print_string(run->key, 0);
        pass_due = true;
        break;
      case KEY_BACKSPACE:
        if (run->line->length > 0) {
          drop_last_character(run->line);
          redraw(run);
          pass_due = true;
        }
        break;
      case KEY_TAB:
        run->pending_tab_spaces = TAB_WIDTH - run->accepted->length % TAB_WIDTH;
        break;
      default:
        if (run->accepted->length >= INPUT_MAX_LENGTH) break;
        string_assign(run->accepted, string_concat(run->accepted, run->key));
        if (!on_console_page()) print_string(run->key, 0);
        string_assign(run->line, run->accepted);
        pass_due = true;
        break;
    }
  }
}

// Takes the page copies and saves what INPUT changes while it edits (display
// mode, source page, cursor position and visibility). False when INPUT must
// return at once: a critical error is on its way or there is no page.
bool begin_input(input_run* run, int32_t count) {
  run->count = count;
  // Every change made while typing is shown, even in manual display.
  run->saved_autodisplay = autodisplay.exchange(1);
  run->saved_source = get_source_page();
  set_source_page(get_destination_page());
  run->snapshot = copy_page(get_destination_page());
  if (run->snapshot == PAGE_HANDLE_NONE) raise_error(CRITICAL_INPUT_SNAPSHOT);
  run->working = copy_page(get_destination_page());
  if (run->working == PAGE_HANDLE_NONE) raise_error(CRITICAL_INPUT_WORKING_COPY);
  image_record* page = destination_page.record;
  if (page == nullptr) return false;
  run->saved_column = page->cursor_column;
  run->saved_row = page->cursor_row;
  run->saved_pending_newline = page->pending_newline;
  run->statement_base = temp_string_stack.count;

  const uint32_t line_input = TYPE_STRING | TYPE_LINE_INPUT;
  run->line_input_mode = (input_variable_types[1] & line_input) == line_input;
  run->saved_cursor_visible = page->cursor_visible;
  page->cursor_visible = 1;
  run->pending_tab_spaces = 0;
  return true;
}

// Ends the line (newline 1), frees the run's strings and copies and puts
// back what begin_input saved; in manual display one last frame shows it.
void end_input(input_run* run, uint8_t newline) {
  for (int32_t i = 1; i <= run->count; ++i) string_free(run->fields[i]);
  if (newline != 0 && !on_console_page()) {
    string_descriptor empty{};
    print_string(&empty, 1);
  }
  string_free(run->scratch);
  string_free(run->line);
  string_free(run->accepted);
  string_free(run->key);
  image_record* page = destination_page.record;
  if (page != nullptr) page->cursor_visible = run->saved_cursor_visible;
  free_page(run->snapshot);
  free_page(run->working);
  if (run->saved_autodisplay == 0) {
    // One last frame: the builder writes 0 when it has built it. A main loop
    // that is stopping builds no more frames.
    autodisplay.store(AUTODISPLAY_ONE_FRAME);
    while (autodisplay.load() != 0 && stop_request.load() == 0) sleep_ms(ONE_FRAME_POLL_MS);
  }
  set_source_page(run->saved_source);
}

}  // namespace

input_statement_function input_statement_hook = nullptr;

void input_statement(int32_t count, uint8_t newline) {
  if (input_statement_hook != nullptr) {
    input_statement_hook(count, newline);
    return;
  }
  if (pending_error.load() != 0) return;
  if (count < 1 || count > INPUT_MAX_VARIABLES) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  input_run run{};
  if (!begin_input(&run, count)) return;
  if (!make_strings(&run)) return;  // the store has raised its critical error
  input_clear_variables(count);
  if (!edit_line(&run)) return;  // stopping: nothing is restored or freed
  end_input(&run, newline);
}
