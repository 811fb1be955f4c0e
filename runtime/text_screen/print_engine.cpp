// The PRINT engine for text pages. Runs on the program thread and writes the
// destination page's cells without locks; the frame builder finds changes by
// comparing with its own copy. Nothing here allocates.
#include "runtime/text_screen/print_engine.h"

#include <cstring>

#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/cell_fill.h"
#include "runtime/text_screen/image_record.h"

int32_t control_chars_as_glyphs = 0;
bell_sleep_function bell_sleep_hook = sleep_ms;

namespace {

constexpr uint8_t CHAR_BELL = 7;
constexpr uint8_t CHAR_TAB = 9;
constexpr uint8_t CHAR_LINE_FEED = 10;
constexpr uint8_t CHAR_HOME = 11;
constexpr uint8_t CHAR_FORM_FEED = 12;
constexpr uint8_t CHAR_CARRIAGE_RETURN = 13;
constexpr uint8_t CHAR_CURSOR_RIGHT = 28;
constexpr uint8_t CHAR_CURSOR_LEFT = 29;
constexpr uint8_t CHAR_CURSOR_UP = 30;
constexpr uint8_t CHAR_CURSOR_DOWN = 31;

// The bytes that act instead of printing.
constexpr bool is_control(uint8_t c) {
  return c == CHAR_BELL || c == CHAR_TAB || c == CHAR_LINE_FEED || c == CHAR_HOME ||
         c == CHAR_FORM_FEED || c == CHAR_CARRIAGE_RETURN || (c >= CHAR_CURSOR_RIGHT && c <= CHAR_CURSOR_DOWN);
}

// Every control byte is below 32: one bit each, so a glyph costs one compare.
constexpr uint32_t CONTROL_LIMIT = 32;

constexpr uint32_t make_control_mask() {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < CONTROL_LIMIT; ++c) {
    if (is_control(static_cast<uint8_t>(c))) mask |= uint32_t{1} << c;
  }
  return mask;
}

constexpr bool no_control_from_limit() {
  for (uint32_t c = CONTROL_LIMIT; c < 256; ++c) {
    if (is_control(static_cast<uint8_t>(c))) return false;
  }
  return true;
}
static_assert(no_control_from_limit());

constexpr uint32_t CONTROL_MASK = make_control_mask();

inline bool acts_as_control(uint8_t c) { return c < CONTROL_LIMIT && ((CONTROL_MASK >> c) & 1u) != 0; }

inline uint8_t blank_attribute(const image_record* p) {
  return text_attribute(p->fore_color, p->back_color & 7);
}

// Moves rows view_top+1 .. view_bottom up by one row in a single block move
// and blanks row view_bottom in the current colours.
void scroll_view(image_record* p) {
  int32_t top = p->view_top;
  int32_t bottom = p->view_bottom;
  if (top < 1 || bottom > p->height || bottom < top) return;  // no view inside the page
  size_t row_bytes = static_cast<size_t>(p->width) * 2;
  uint8_t* view = p->cells + row_bytes * (top - 1);
  memmove(view, view + row_bytes, row_bytes * (bottom - top));
  fill_cells(p->cells + row_bytes * (bottom - 1), p->width, BLANK_CHARACTER, blank_attribute(p));
}

inline void advance_line_on(image_record* p) {
  int32_t row = p->cursor_row + 1;
  p->cursor_column = 1;
  if (row <= p->view_bottom) {
    p->cursor_row = static_cast<int16_t>(row);
    return;
  }
  scroll_view(p);
  p->cursor_row = p->view_bottom;
}

// One printed glyph: the cell, then the cursor one column on. Past the last
// column the line end is held back when hold_line_end is set, else taken.
// Returns true when the line ended.
inline bool print_glyph(image_record* p, uint8_t c, uint8_t attribute, bool hold_line_end) {
  int32_t width = p->width;
  int32_t column = p->cursor_column;
  uint8_t* cell = p->cells + (static_cast<size_t>(p->cursor_row - 1) * width + (column - 1)) * 2;
  cell[0] = c;
  cell[1] = attribute;
  if (column < width) {
    p->cursor_column = static_cast<int16_t>(column + 1);
    return false;
  }
  if (hold_line_end) {
    p->cursor_column = static_cast<int16_t>(width);
    p->pending_newline = 1;
    return false;
  }
  advance_line_on(p);
  return true;
}

void cursor_right(image_record* p) {
  if (p->cursor_row < p->view_bottom || p->cursor_column < p->width) {
    if (p->cursor_column < p->width) {
      ++p->cursor_column;
    } else {
      p->cursor_column = 1;
      ++p->cursor_row;
    }
  }
}

void cursor_left(image_record* p) {
  // At column 1 the cursor stays on the view's top row and below the view;
  // on the page's first row there is no row above to go to.
  if (p->cursor_column == 1 &&
      (p->cursor_row == p->view_top || p->cursor_row > p->view_bottom || p->cursor_row <= 1)) {
    return;
  }
  if (p->cursor_column > 1) {
    --p->cursor_column;
  } else {
    p->cursor_column = static_cast<int16_t>(p->width);
    --p->cursor_row;
  }
}

// The control characters other than tab.
void control_action(image_record* p, uint8_t c) {
  switch (c) {
    case CHAR_BELL:
      bell_sleep_hook(BELL_DELAY_MS);
      break;
    case CHAR_LINE_FEED:
    case CHAR_CARRIAGE_RETURN:
      advance_line_on(p);
      break;
    case CHAR_HOME:
      p->cursor_column = 1;
      p->cursor_row = p->view_top;
      break;
    case CHAR_FORM_FEED:
      clear_page(0, 0, 0);
      break;
    case CHAR_CURSOR_RIGHT:
      cursor_right(p);
      break;
    case CHAR_CURSOR_LEFT:
      cursor_left(p);
      break;
    case CHAR_CURSOR_UP:
      if (p->view_top < p->cursor_row && p->cursor_row <= p->view_bottom) --p->cursor_row;
      break;
    case CHAR_CURSOR_DOWN:
      if (p->view_top <= p->cursor_row && p->cursor_row < p->view_bottom) ++p->cursor_row;
      break;
    default:
      break;
  }
}

uint8_t space_byte[1] = {' '};

}  // namespace

namespace {
// The line end an earlier PRINT held back: given now when there is text to
// print; a PRINT of nothing that ends the line takes it as its own.
void settle_held_line_end(image_record* p, int32_t length, int32_t newline) {
  if (p->pending_newline == 0) return;
  if (length > 0) {
    p->pending_newline = 0;
    advance_line_on(p);
  } else if (newline) {
    p->pending_newline = 0;
  }
}

// Writes the glyphs from data (at most count) that fit before the line's
// end, up to the first control character that acts, into the cells at the
// cursor in one go, and moves the cursor past them once; how many were
// written (0 when the cursor is past the last column).
inline int32_t write_glyph_run(image_record* p, const uint8_t* data, int32_t count, uint8_t attribute,
                               bool controls_act) {
  const int32_t column = p->cursor_column;
  const int32_t room = static_cast<int32_t>(p->width) - column;
  if (room <= 0) return 0;
  uint8_t* cell = p->cells + (static_cast<size_t>(p->cursor_row - 1) * p->width + (column - 1)) * 2;
  const int32_t limit = room < count ? room : count;
  const uint16_t attribute_byte = static_cast<uint16_t>(attribute << 8);
  int32_t run = 0;
  while (run < limit) {
    const uint8_t glyph = data[run];
    if (controls_act && acts_as_control(glyph)) break;
    const uint16_t word = static_cast<uint16_t>(glyph | attribute_byte);  // one cell, little-endian
    memcpy(cell + run * 2, &word, 2);
    ++run;
  }
  if (run > 0) p->cursor_column = static_cast<int16_t>(column + run);
  return run;
}

// Spaces up to the next column 8k + 1, at least one. A line end held back
// on the last column ends the tab too: the line is full. A page narrower
// than a tab stop has no such column past column 1, so there the tab ends
// with its line. Whether the line ended.
bool print_tab(image_record* p, uint8_t attribute, bool hold_line_end) {
  const bool stops_at_line_end = p->width < TAB_STOP_WIDTH;
  for (;;) {
    const int32_t before = p->cursor_column;
    const bool line_ended = print_glyph(p, ' ', attribute, hold_line_end);
    if (before % TAB_STOP_WIDTH == 0 || p->pending_newline != 0) return line_ended;
    if (stops_at_line_end && line_ended) return line_ended;
  }
}
}  // namespace

void print_string(const string_descriptor* s, int32_t newline) {
  if (pending_error.load(std::memory_order_relaxed) != 0) return;
  image_record* p = destination_page.record;
  if (p == nullptr) return;
  const int32_t length = (s != nullptr && s->data != nullptr && s->length > 0) ? s->length : 0;
  settle_held_line_end(p, length, newline);
  if (length == 0) {  // only the line end (or nothing) is left to do
    if (newline) advance_line_on(p);
    return;
  }
  const uint8_t* data = s->data;
  const uint8_t attribute = text_attribute(p->fore_color, p->back_color);
  const bool controls_act = control_chars_as_glyphs == 0;
  const int32_t last = length - 1;
  bool line_ended = false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    const bool control = controls_act && acts_as_control(c);
    // A run of glyphs before the last column needs no line-end decisions.
    if (!control) {
      const int32_t run = write_glyph_run(p, data + i, length - i, attribute, controls_act);
      if (run > 0) {
        line_ended = false;
        i += run - 1;
        continue;
      }
    }
    const bool hold_line_end = newline == 0 && i == last;
    if (!control) {
      line_ended = print_glyph(p, c, attribute, hold_line_end);
    } else if (c == CHAR_TAB) {
      line_ended = print_tab(p, attribute, hold_line_end);
    } else {
      line_ended = false;
      control_action(p, c);
    }
  }
  if (newline && !line_ended) advance_line_on(p);
}

void put_cell(int32_t c) {
  image_record* p = destination_page.record;
  size_t index = static_cast<size_t>(p->cursor_row - 1) * p->width + (p->cursor_column - 1);
  p->cells[index * 2] = static_cast<uint8_t>(c);
  p->cells[index * 2 + 1] = text_attribute(p->fore_color, p->back_color);
}

void ensure_fits(const string_descriptor* s) {
  image_record* p = destination_page.record;
  if (p == nullptr) return;
  if (p->pending_newline != 0 || p->cursor_column == 1) return;
  int64_t length = s != nullptr ? s->length : 0;
  if (p->cursor_column + length - 1 > p->width) advance_line_on(p);
}

void zone_advance() {
  image_record* p = destination_page.record;
  if (p == nullptr) return;
  if (p->pending_newline != 0) {
    advance_line_on(p);
    p->pending_newline = 0;
    return;
  }
  // A one-space string of its own when the string store has not made space_string yet.
  string_descriptor local_space{};
  local_space.data = space_byte;
  local_space.length = 1;
  local_space.constant = 1;
  const string_descriptor* space = space_string != nullptr ? space_string : &local_space;
  int32_t width = p->width;
  int32_t column;
  do {
    // print_string does nothing while an error is pending: stop rather than spin.
    if (pending_error.load() != 0) return;
    print_string(space, 0);
    column = p->cursor_column;
  } while (!(column == 1 || ((column - 1) % PRINT_ZONE_WIDTH == 0 && column <= width - (PRINT_ZONE_WIDTH - 1)) ||
             column >= width));
}
