// The frame builder: one pass turns the visible text page into a frame in a
// slot of frame_pool, redrawing only the cells that changed, the blinking
// cells and the cursor cells, on top of a copy of the newest finished frame.
//
// The copy is made cell by cell where possible. For every slot the builder
// keeps a key per cell describing exactly what that cell's pixels show
// (character, attribute, blink state, cursor rows). When the new slot and the
// newest frame were both drawn with the current palette copy, font and
// layout (same content_generation), only the cells whose keys differ are
// copied; otherwise the whole frame is copied. Either way the new slot ends up
// equal to the newest frame outside the redrawn cells, while a pass with one
// changed cell costs far less than a whole-frame copy.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"

namespace {

constexpr uint8_t BLINK_BIT = 0x80;
constexpr uint32_t PHASE_BIT = 1u << 3;  // of blink_counter: 8 passes per phase
constexpr uint8_t PENDING_NEWLINE_NEXT_ROW = 2;
constexpr uint16_t TEXT_SCREEN_MODE = 0;
constexpr int32_t GLYPH_ROW_BYTES = 8;
constexpr int32_t CELL_BYTES = 2;
constexpr int32_t CURSOR_MASK_ROWS = 32;
constexpr int64_t FRAME_BYTES_LIMIT = INT32_MAX;  // capacity is a 32-bit count

constexpr const char* NO_SLOT_ALERT = "Software frame buffer: Failed to find available frame";
constexpr const char* NO_SOURCE_ALERT =
    "Text Screen Update: Failed to locate previous frame's data for comparison";

// The builder's state below is main-loop thread only.

// What a slot's pixels show, cell by cell; trusted only while generation
// equals content_generation (0: unknown).
struct slot_content {
  uint64_t* keys;
  int32_t key_capacity;
  uint64_t generation;
};
slot_content slot_contents[FRAME_SLOT_COUNT];

// Changes whenever the palette copy, the font or the layout the cells are
// drawn with may have changed, so that keys from before no longer match.
uint64_t content_generation = 1;
int32_t drawn_font = -1;
int32_t drawn_columns = -1;
int32_t drawn_rows = -1;
// program_holds as read by the pass that built the newest frame.
uint32_t drawn_hold = 0;

// Reads a field the program thread may be writing, exactly once.
template <typename T>
T read_once(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// The visible page as one pass reads it: its cells, palette and cursor.
struct page_read {
  uint8_t* cells;  // cells_read: cell_count * CELL_BYTES
  uint32_t palette[256];
  int32_t cursor_column;  // 1-based, as the page has them
  int32_t cursor_row;
  int32_t pending_newline;
  int32_t cursor_visible;
  int32_t cursor_start_line;
  int32_t cursor_end_line;
};
uint8_t* cells_read = nullptr;
int32_t cells_read_size = 0;

// The builder's one read of the page, without a lock, while PRINT, CLS and
// INPUT (program thread) may be writing it: each byte is read once, and
// everything the pass compares and draws comes from this copy, so a torn
// read is what the builder remembers and the next pass corrects it. Not
// inlined: it is the one place the race checker is told about.
__attribute__((noinline)) void read_visible_page(image_record* page, int32_t cells_bytes, page_read* into) {
  std::memcpy(into->cells, page->cells, static_cast<size_t>(cells_bytes));
  std::memcpy(into->palette, page->palette, sizeof into->palette);
  into->cursor_column = read_once(page->cursor_column);
  into->cursor_row = read_once(page->cursor_row);
  into->pending_newline = read_once(page->pending_newline);
  into->cursor_visible = read_once(page->cursor_visible);
  into->cursor_start_line = read_once(page->cursor_start_line);
  into->cursor_end_line = read_once(page->cursor_end_line);
}

void grant_display_lock() {
  int32_t requested = DISPLAY_LOCK_REQUESTED;
  if (display_lock_state.compare_exchange_strong(requested, DISPLAY_LOCK_GRANTED)) sleep_ms(0);
}

uint64_t cell_key(uint8_t ch, uint8_t attribute, bool hidden, uint32_t cursor_rows) {
  return uint64_t{ch} | uint64_t{attribute} << 8 | uint64_t{hidden} << 16 | uint64_t{cursor_rows} << 32;
}

// Everything a pass needs to draw one cell.
struct cell_painter {
  uint32_t* pixels;
  int32_t frame_width;
  int32_t cell_width;
  int32_t cell_height;
  bool double_width;
  const uint8_t* glyphs;  // glyph of code 0; code c at c * glyph_stride
  ptrdiff_t glyph_stride;
  int32_t blink_phase;
};

// A glyph row is drawn as masks: its 8 bytes packed into 8 bits (bit x set
// where byte x is non-zero), then a table gives the mask of every pixel, and
// four pixels at a time are (fg AND mask) OR (bg AND NOT mask), written as
// bg XOR ((fg XOR bg) AND mask). GCC vector extensions of 16 bytes: the width
// every x86-64 target has.
using pixel_lanes = uint32_t __attribute__((vector_size(16)));
constexpr int32_t LANES = 4;
constexpr int32_t ROW_PATTERNS = 256;

constexpr uint32_t pack_glyph_row(uint64_t bytes) {
  constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
  // 0x80 in every non-zero byte, 0 elsewhere.
  const uint64_t non_zero = (((bytes & LOW_SEVEN) + LOW_SEVEN) | bytes) & ~LOW_SEVEN;
  // Moves bit 8x to bit 56 + x; the partial products never overlap.
  return static_cast<uint32_t>(((non_zero >> 7) * 0x0102040810204080ull) >> 56);
}

struct row_mask_tables {
  uint32_t normal[ROW_PATTERNS][GLYPH_ROW_BYTES];
  uint32_t doubled[ROW_PATTERNS][2 * GLYPH_ROW_BYTES];
};

constexpr row_mask_tables make_row_masks() {
  row_mask_tables t{};
  for (int32_t bits = 0; bits < ROW_PATTERNS; ++bits) {
    for (int32_t x = 0; x < GLYPH_ROW_BYTES; ++x) {
      const uint32_t mask = ((bits >> x) & 1) != 0 ? 0xFFFFFFFFu : 0u;
      t.normal[bits][x] = mask;
      t.doubled[bits][2 * x] = mask;
      t.doubled[bits][2 * x + 1] = mask;
    }
  }
  return t;
}
alignas(16) constexpr row_mask_tables ROW_MASKS = make_row_masks();

static_assert(pack_glyph_row(0) == 0);
static_assert(pack_glyph_row(0xFF) == 1);                    // byte 0: the leftmost pixel
static_assert(pack_glyph_row(0xFF00000000000000ull) == 0x80);
static_assert(pack_glyph_row(0x0100800001FF7F00ull) == 0xAE);  // any non-zero byte counts

// Colours of pixel_count pixels from the glyph row's masks.
inline void draw_masked(uint32_t* out, const uint32_t* masks, int32_t pixel_count, pixel_lanes fg,
                        pixel_lanes bg) {
  const pixel_lanes diff = fg ^ bg;
  for (int32_t x = 0; x < pixel_count; x += LANES) {
    pixel_lanes mask;
    std::memcpy(&mask, masks + x, sizeof mask);
    const pixel_lanes colors = bg ^ (diff & mask);
    std::memcpy(out + x, &colors, sizeof colors);
  }
}

inline uint32_t glyph_row_bits(const uint8_t* glyph) {
  uint64_t bytes;
  std::memcpy(&bytes, glyph, sizeof bytes);
  return pack_glyph_row(bytes);
}

inline void draw_glyph_row(uint32_t* out, const uint8_t* glyph, pixel_lanes fg, pixel_lanes bg) {
  draw_masked(out, ROW_MASKS.normal[glyph_row_bits(glyph)], GLYPH_ROW_BYTES, fg, bg);
}

// Each glyph pixel covers two frame pixels.
inline void draw_glyph_row_double(uint32_t* out, const uint8_t* glyph, pixel_lanes fg, pixel_lanes bg) {
  draw_masked(out, ROW_MASKS.doubled[glyph_row_bits(glyph)], 2 * GLYPH_ROW_BYTES, fg, bg);
}

uint32_t* cell_origin(const cell_painter& p, uint32_t* pixels, int32_t column, int32_t row) {
  return pixels + static_cast<size_t>(row) * p.cell_height * p.frame_width +
         static_cast<size_t>(column) * p.cell_width;
}

void draw_cell(const cell_painter& p, int32_t column, int32_t row, uint8_t ch, uint8_t attribute,
               uint32_t cursor_rows) {
  uint32_t fg_index = attribute & 15u;
  const uint32_t bg_index = (attribute >> 4) & 7u;
  // The cursor keeps the character's own colour, so it shows on a hidden blinker.
  const uint32_t cursor_color = palette_copy[fg_index];
  if ((attribute & BLINK_BIT) != 0 && p.blink_phase == 1) fg_index = bg_index;
  const pixel_lanes fg = pixel_lanes{} + palette_copy[fg_index];
  const pixel_lanes bg = pixel_lanes{} + palette_copy[bg_index];
  const uint8_t* glyph = p.glyphs + ch * p.glyph_stride;
  uint32_t* out = cell_origin(p, p.pixels, column, row);
  for (int32_t y = 0; y < p.cell_height; ++y, out += p.frame_width, glyph += GLYPH_ROW_BYTES) {
    if (y < CURSOR_MASK_ROWS && ((cursor_rows >> y) & 1u) != 0) {
      for (int32_t x = 0; x < p.cell_width; ++x) out[x] = cursor_color;
    } else if (p.double_width) {
      draw_glyph_row_double(out, glyph, fg, bg);
    } else {
      draw_glyph_row(out, glyph, fg, bg);
    }
  }
}

void copy_cell(const cell_painter& p, const uint32_t* source, int32_t column, int32_t row) {
  const size_t offset = static_cast<size_t>(cell_origin(p, p.pixels, column, row) - p.pixels);
  const size_t row_bytes = static_cast<size_t>(p.cell_width) * sizeof(uint32_t);
  for (int32_t y = 0; y < p.cell_height; ++y) {
    const size_t at = offset + static_cast<size_t>(y) * p.frame_width;
    std::memcpy(p.pixels + at, source + at, row_bytes);
  }
}

// Room for one key per cell in the slot's content record; false if none.
bool reserve_keys(slot_content& content, int32_t cell_count) {
  if (content.keys != nullptr && content.key_capacity >= cell_count) return true;
  std::free(content.keys);
  content.keys = static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * static_cast<size_t>(cell_count)));
  content.key_capacity = content.keys != nullptr ? cell_count : 0;
  content.generation = 0;
  return content.keys != nullptr;
}

// The slot's pixel buffer holds at least bytes; it never shrinks.
bool reserve_pixels(int32_t slot_index, int64_t bytes) {
  frame_slot& slot = frame_pool[slot_index];
  if (slot.capacity >= bytes) return true;
  std::free(slot.pixels);
  slot.pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(bytes)));
  slot.capacity = slot.pixels != nullptr ? static_cast<int32_t>(bytes) : 0;
  slot_contents[slot_index].generation = 0;
  return slot.pixels != nullptr;
}

// The page as the text pass sees it, each shared field read once.
struct text_view {
  image_record* page;
  int32_t columns;
  int32_t rows;
  int32_t font;
  int32_t cell_count;
  int32_t frame_width;
  int32_t frame_height;
  int32_t cursor_column;  // 0-based cell where the cursor is shown
  int32_t cursor_row;
  int32_t cursor_visible;
  int32_t cursor_start_line;
  int32_t cursor_end_line;
  int32_t blink_phase;
  int32_t cursor_phase;
  uint32_t hold;  // program_holds when the pass began
};

// The cursor is in another cell, or shown, hidden or shaped otherwise, than
// in the last frame built.
bool cursor_changed_cell_or_look(const text_view& v) {
  return v.cursor_column != previous_cursor_column || v.cursor_row != previous_cursor_row ||
         v.cursor_visible != previous_cursor_visible || v.cursor_start_line != previous_cursor_start_line ||
         v.cursor_end_line != previous_cursor_end_line;
}

// How a pass fills its slot: from nothing (every cell drawn), from a copy of
// the newest finished frame, or lazily, copying from it only the cells whose
// keys differ.
struct slot_fill {
  int32_t source;               // the newest finished slot, -1 none
  bool track;                   // this slot's cell keys are kept up to date
  bool lazy;                    // cells are copied from source one by one
  const slot_content* theirs;   // the source's cell keys (valid only)
};

// Chooses how the slot is filled and copies the newest frame into it when
// it is not filled lazily. valid is cleared when there is no newest frame of
// this size to start from.
slot_fill fill_from_newest_frame(int32_t slot_index, const text_view& v, int64_t bytes, int32_t& valid) {
  frame_slot& slot = frame_pool[slot_index];
  slot_fill fill{-1, false, false, nullptr};
  if (v.font != drawn_font || v.columns != drawn_columns || v.rows != drawn_rows) ++content_generation;
  if (valid == 1) {
    fill.source = newest_finished_slot();
    if (fill.source < 0) {
      alert_text(NO_SOURCE_ALERT);
      valid = 0;
    } else if (frame_pool[fill.source].width != slot.width || frame_pool[fill.source].height != slot.height) {
      valid = 0;
    }
  }
  if (valid == 0) ++content_generation;  // every cell is drawn afresh

  slot_content& mine = slot_contents[slot_index];
  fill.track = reserve_keys(mine, v.cell_count);
  if (valid == 1) {
    fill.theirs = &slot_contents[fill.source];
    const bool theirs_known = fill.theirs->generation == content_generation;
    if (fill.track && theirs_known && mine.generation == content_generation) {
      fill.lazy = true;
    } else {
      std::memcpy(slot.pixels, frame_pool[fill.source].pixels, static_cast<size_t>(bytes));
      if (fill.track && theirs_known) {
        std::memcpy(mine.keys, fill.theirs->keys, sizeof(uint64_t) * static_cast<size_t>(v.cell_count));
      } else {
        fill.track = false;
      }
    }
  }
  mine.generation = fill.track ? content_generation : 0;
  return fill;
}

// The painter for the view's font and blink phase, drawing into pixels.
cell_painter painter_for(const text_view& v, uint32_t* pixels) {
  const glyph_source first_glyph = glyph_lookup(v.font, 0);
  cell_painter p{};
  p.pixels = pixels;
  p.frame_width = v.frame_width;
  p.cell_width = font_cell_width[v.font];
  p.cell_height = font_cell_height[v.font];
  p.double_width = first_glyph.double_width;
  p.glyphs = first_glyph.pixels;
  p.glyph_stride = glyph_lookup(v.font, 1).pixels - first_glyph.pixels;
  p.blink_phase = v.blink_phase;
  return p;
}

// Draws every cell that changed since the last frame (every cell when not
// valid) and copies, when lazy, the cells the newest frame has and this
// slot has not; previous_cells and the slot's keys follow.
void draw_changed_cells(int32_t slot_index, const text_view& v, const page_read& page, int32_t valid,
                        const slot_fill& fill) {
  const cell_painter p = painter_for(v, frame_pool[slot_index].pixels);
  slot_content& mine = slot_contents[slot_index];
  uint32_t cursor_rows = 0;
  if (v.cursor_visible != 0 && v.cursor_phase == 1)
    cursor_rows = cursor_shape_rows(v.cursor_start_line, v.cursor_end_line, p.cell_height);
  const bool blink_flipped = v.blink_phase != previous_blink_phase;
  const bool cursor_flipped = v.cursor_phase != previous_cursor_phase;
  // A cursor turned on or off or given another shape counts as moved: its
  // cell must be redrawn now, not at the next phase flip.
  const bool cursor_moved = cursor_changed_cell_or_look(v);
  const uint32_t* source_pixels = fill.lazy ? frame_pool[fill.source].pixels : nullptr;
  const uint8_t* cells = page.cells;

  const size_t row_cell_bytes = static_cast<size_t>(v.columns) * CELL_BYTES;
  const size_t row_key_bytes = static_cast<size_t>(v.columns) * sizeof(uint64_t);
  for (int32_t r = 0; r < v.rows; ++r) {
    const int32_t row_start = r * v.columns;
    // A row without either cursor cell that equals previous_cells, while no
    // blink phase flips, has nothing to redraw: only cells in which the two
    // frames differ are copied.
    if (valid == 1 && !blink_flipped && r != v.cursor_row && r != previous_cursor_row &&
        std::memcmp(cells + row_start * CELL_BYTES, previous_cells + row_start * CELL_BYTES, row_cell_bytes) == 0) {
      if (fill.lazy && std::memcmp(mine.keys + row_start, fill.theirs->keys + row_start, row_key_bytes) != 0) {
        for (int32_t c = 0, i = row_start; c < v.columns; ++c, ++i) {
          if (mine.keys[i] == fill.theirs->keys[i]) continue;
          copy_cell(p, source_pixels, c, r);
          mine.keys[i] = fill.theirs->keys[i];
        }
      }
      continue;
    }
    for (int32_t c = 0, i = row_start; c < v.columns; ++c, ++i) {
      const uint8_t ch = cells[i * CELL_BYTES];
      const uint8_t attribute = cells[i * CELL_BYTES + 1];
      const bool is_cursor = c == v.cursor_column && r == v.cursor_row;
      const bool was_cursor = c == previous_cursor_column && r == previous_cursor_row;
      const bool redraw = valid == 0 || ch != previous_cells[i * CELL_BYTES] ||
                          attribute != previous_cells[i * CELL_BYTES + 1] ||
                          ((attribute & BLINK_BIT) != 0 && blink_flipped) ||
                          (is_cursor && (cursor_flipped || cursor_moved)) || (was_cursor && cursor_moved);
      if (redraw) {
        previous_cells[i * CELL_BYTES] = ch;
        previous_cells[i * CELL_BYTES + 1] = attribute;
        const uint32_t cell_cursor = is_cursor ? cursor_rows : 0;
        draw_cell(p, c, r, ch, attribute, cell_cursor);
        if (fill.track) {
          const bool hidden = (attribute & BLINK_BIT) != 0 && v.blink_phase == 1;
          mine.keys[i] = cell_key(ch, attribute, hidden, cell_cursor);
        }
      } else if (fill.lazy && mine.keys[i] != fill.theirs->keys[i]) {
        copy_cell(p, source_pixels, c, r);
        mine.keys[i] = fill.theirs->keys[i];
      }
    }
  }
}

// What the frame just built shows, for the next pass to compare with.
void remember_drawn(const text_view& v) {
  previous_blink_phase = v.blink_phase;
  previous_cursor_phase = v.cursor_phase;
  previous_cursor_column = v.cursor_column;
  previous_cursor_row = v.cursor_row;
  previous_cursor_visible = v.cursor_visible;
  previous_cursor_start_line = v.cursor_start_line;
  previous_cursor_end_line = v.cursor_end_line;
  previous_cells_valid.store(1);
  drawn_font = v.font;
  drawn_columns = v.columns;
  drawn_rows = v.rows;
  drawn_hold = v.hold;
}

// Draws the frame into the slot and finishes it. valid: previous_cells and
// the newest finished frame agree, so only what changed needs drawing.
void build_text_frame(int32_t slot_index, const text_view& v, const page_read& page, int32_t valid) {
  const int64_t bytes = int64_t{v.frame_width} * v.frame_height * static_cast<int64_t>(sizeof(uint32_t));
  if (bytes <= 0 || bytes > FRAME_BYTES_LIMIT || !reserve_pixels(slot_index, bytes)) return;
  frame_slot& slot = frame_pool[slot_index];
  slot.width = v.frame_width;
  slot.height = v.frame_height;
  const slot_fill fill = fill_from_newest_frame(slot_index, v, bytes, valid);
  draw_changed_cells(slot_index, v, page, valid, fill);
  remember_drawn(v);
  slot.hold_stamp = v.hold;
  frame_slot_finish(slot_index);
}

// The buffers a pass of cell_count cells needs: previous_cells and the
// page's copy. False when one cannot be had (no pass then).
bool reserve_cell_buffers(int32_t cells_bytes, int32_t& valid) {
  if (cells_bytes != cells_read_size) {
    std::free(cells_read);
    cells_read = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cells_bytes)));
    cells_read_size = cells_read != nullptr ? cells_bytes : 0;
    if (cells_read == nullptr) return false;
  }
  if (cells_bytes != previous_cells_size) {
    std::free(previous_cells);
    previous_cells = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cells_bytes)));
    previous_cells_size = previous_cells != nullptr ? cells_bytes : 1;
    valid = 0;
    // Until a pass completes, neither the new buffer nor the newest frame
    // says what is on the screen.
    previous_cells_valid.store(0);
    if (previous_cells == nullptr) return false;
  }
  return true;
}

// Decides whether anything changed since the last frame and builds a new one
// if so; otherwise the slot stays BUILDING and the caller gives it up.
void run_text_pass(int32_t slot_index, text_view& v) {
  image_record* record = v.page;
  if (v.frame_width <= 0 || v.frame_height <= 0 || record->cells == nullptr || record->palette == nullptr) return;
  const glyph_source first_glyph = glyph_lookup(v.font, 0);
  if (first_glyph.pixels == nullptr || first_glyph.rows != font_cell_height[v.font]) return;

  int32_t valid = previous_cells_valid.load() != 0 ? 1 : 0;
  const int32_t cells_bytes = v.cell_count * CELL_BYTES;
  if (!reserve_cell_buffers(cells_bytes, valid)) return;
  // Another font or shape with the same cell count (and perhaps the same
  // frame size) puts every cell somewhere else: nothing of the newest frame
  // can stay. Unknown (-1) only after a reset, which starts afresh anyway.
  if (drawn_font >= 0 && (v.font != drawn_font || v.columns != drawn_columns || v.rows != drawn_rows)) {
    valid = 0;
    previous_cells_valid.store(0);
  }
  if (software_screen_layer.load() == 0 && valid == 1) return;  // nothing shown, nothing to do

  page_read page{};
  page.cells = cells_read;
  read_visible_page(record, cells_bytes, &page);
  if (valid == 0) {
    std::memcpy(palette_copy, page.palette, sizeof palette_copy);
  } else if (std::memcmp(palette_copy, page.palette, sizeof palette_copy) != 0) {
    std::memcpy(palette_copy, page.palette, sizeof palette_copy);
    valid = 0;
    previous_cells_valid.store(0);  // the newest frame has the old colours
  }
  bool changed = valid == 1 && std::memcmp(previous_cells, page.cells, static_cast<size_t>(cells_bytes)) != 0;

  const int32_t phase = (blink_counter.load() & PHASE_BIT) != 0 ? 1 : 0;
  v.blink_phase = phase;
  v.cursor_phase = phase;
  v.cursor_column = page.cursor_column - 1;
  v.cursor_row = page.cursor_row - 1;
  if (page.pending_newline == PENDING_NEWLINE_NEXT_ROW && v.cursor_row < v.rows - 1) {
    v.cursor_column = 0;
    v.cursor_row += 1;
  }
  v.cursor_visible = page.cursor_visible != 0 ? 1 : 0;
  v.cursor_start_line = page.cursor_start_line;
  v.cursor_end_line = page.cursor_end_line;
  if (valid == 1 && (v.blink_phase != previous_blink_phase || v.cursor_phase != previous_cursor_phase ||
                     cursor_changed_cell_or_look(v))) {
    changed = true;
  }
  if (valid == 0) changed = true;
  // The first pass inside a hold of the program thread makes a frame even of
  // an unchanged page: the presenter freezes a paused picture only on a frame
  // built while the page stood still.
  if ((v.hold & 1u) != 0 && v.hold != drawn_hold) changed = true;
  if (!changed) return;  // no new frame; the give-up still advances last_finished_order
  build_text_frame(slot_index, v, page, valid);
}

// Publishes the visible page's frame size in pixels, then draws its text into the slot.
void build_from_visible_page(int32_t slot_index, uint32_t hold) {
  image_record* page = visible_page_record();
  if (page == nullptr) return;
  if (page->screen_mode != TEXT_SCREEN_MODE) {
    // Pixel pages are not part of this system: the slot is given up.
    frame_pixel_width.store(page->width);
    frame_pixel_height.store(page->height);
    return;
  }
  text_view v{};
  v.page = page;
  v.hold = hold;
  v.columns = page->width;
  v.rows = page->height;
  v.font = page->font_id < static_cast<uint32_t>(FONT_NUMBER_LIMIT) ? static_cast<int32_t>(page->font_id) : 0;
  // Fonts that are not built in have no cell size: the frame is empty.
  v.frame_width = v.columns * font_cell_width[v.font];
  v.frame_height = v.rows * font_cell_height[v.font];
  frame_pixel_width.store(v.frame_width);
  frame_pixel_height.store(v.frame_height);
  if (int64_t{v.columns} * v.rows * CELL_BYTES > FRAME_BYTES_LIMIT) return;
  v.cell_count = v.columns * v.rows;
  run_text_pass(slot_index, v);
}

}  // namespace

void frame_slot_contents_forget() {
  for (slot_content& content : slot_contents) content.generation = 0;
  drawn_font = -1;
  drawn_columns = -1;
  drawn_rows = -1;
  drawn_hold = 0;
}

void build_software_frame() {
  // Only a request made before the pass began is answered by it: a pass
  // that had already read the page must not stand for a later request.
  const bool one_frame_asked = autodisplay.load() == AUTODISPLAY_ONE_FRAME;
  // Read before the page: if odd, the page does not change during this pass.
  const uint32_t hold = program_holds.load();
  grant_display_lock();
  if (screen_hidden.load() == 0) {
    // While a statement holds the display lock, the page may be rebuilt.
    if (display_lock_state.load() == DISPLAY_LOCK_IDLE) {
      const int32_t slot = frame_slot_take();
      if (slot < 0) {
        alert_text(NO_SLOT_ALERT);
        return;
      }
      build_from_visible_page(slot, hold);
      frame_slot_give_up(slot);  // unless the pass finished it
    }
    grant_display_lock();
  }
  // Without a shown window nothing is built, but a waiting statement must
  // still get its answer.
  int32_t asked = AUTODISPLAY_ONE_FRAME;
  if (one_frame_asked) autodisplay.compare_exchange_strong(asked, 0);
}
