// The text screen: select_screen (mode 0) and clear_page (CLS).
#include <cstring>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/text_screen/cell_fill.h"
#include "runtime/text_screen/image_record.h"

namespace {

constexpr int32_t TEXT_MEMORY_BYTES = 65536;

// Accepts the whole page table, not just the pages that fit into text memory; later pages have
// cells of their own.
bool page_number_valid(int32_t page) { return page >= 0 && page < PAGE_TABLE_SIZE; }

// Releases the current screen's pages with the memory they own.
void release_screen_pages() {
  for (int32_t i = 0; i < page_table_count; ++i) {
    if (page_table[i] != 0) image_free(page_table[i]);
  }
  // Clears the whole table, beyond the slots just freed too, so that no handle of a released image
  // can be looked up again.
  memset(page_table, 0, sizeof(page_table));
  page_table_count = 1;
}

// Lays the first pages over the emulated text memory, so that bytes written there are the page's
// cells, and gives the later pages cells of their own. The table must have been released before,
// because old handles are overwritten here without being freed.
void build_text_screen(const text_geometry& g) {
  text_memory = emulated_low_memory ? emulated_low_memory + TEXT_MEMORY_OFFSET : nullptr;
  int32_t pages_over_memory = text_memory ? g.pages_in_text_memory : 0;
  page_table_count = PAGE_TABLE_SIZE;
  for (int32_t i = 0; i < PAGE_TABLE_SIZE; ++i) {
    // Page i starts i * page_bytes into the memory: at 80 by 25, page 2 starts at byte 8192,
    // although its cells take only 4000 bytes.
    int32_t image = i < pages_over_memory
                        ? image_create_over(text_memory + static_cast<size_t>(i) * g.page_bytes,
                                            g.columns, g.rows, 0)
                        : image_create(g.columns, g.rows, 0);
    if (image == 0) {
      // A screen page could not get its palette or cells.
      raise_error(CRITICAL_IMAGE_TABLE);
      // The slot keeps its 0, which select_screen takes as "no such page" when it is asked for.
      continue;
    }
    set_page_font(g.font, image);
    image_table[image].ownership_flags |= SCREEN_PAGE;
    page_table[i] = image;
  }
  if (text_memory) {
    // A cell is a character byte and an attribute byte, hence half as many cells as bytes. The
    // gaps between pages are blanked as well.
    fill_cells(text_memory, TEXT_MEMORY_BYTES / 2, BLANK_CHARACTER, DEFAULT_TEXT_ATTRIBUTE);
  }
  // After a rebuild these references would otherwise still name images that release_screen_pages
  // has freed.
  page_reference_set(&visible_page, 0, page_table[0]);
  page_reference_set(&destination_page, 0, page_table[0]);
  page_reference_set(&source_page, 0, page_table[0]);
  if (destination_page.record) {
    destination_page.record->pen_angle = 0.0;
    destination_page.record->pen_scale = 1.0;
  }
  // The function-key line would be redrawn here; it is always off.
}

}  // namespace

// Keeps the old size when it is one of those listed and falls back to 80 by 25 for anything else,
// including the 0 by 0 passed when there was no screen yet.
text_geometry choose_text_geometry(int32_t old_columns, int32_t old_rows) {
  text_geometry g = {80, 25, FONT_8X16, 0, 0};
  if (old_columns == 80 && old_rows == 50) g = {80, 50, 8, 0, 0};
  else if (old_columns == 40 && old_rows == 50) g = {40, 50, 9, 0, 0};
  else if (old_columns == 80 && old_rows == 43) g = {80, 43, 8, 0, 0};
  else if (old_columns == 40 && old_rows == 43) g = {40, 43, 9, 0, 0};
  else if (old_columns == 40 && old_rows == 25) g = {40, 25, 17, 0, 0};
  // At 80 by 50 a page takes 8000 bytes, so 8 fit into the 65536. The 25-row sizes are rounded up
  // below, 2000 to 2048 and 4000 to 4096, which makes room for 32 and 16 pages before the cap.
  g.page_bytes = g.columns * g.rows * 2;
  if (g.columns == 40 && g.rows == 25) {
    g.page_bytes = 2048;
    g.font = 17;
  } else if (g.columns == 80 && g.rows == 25) {
    g.page_bytes = 4096;
    g.font = FONT_8X16;
  }
  g.pages_in_text_memory = TEXT_MEMORY_BYTES / g.page_bytes;
  if (g.pages_in_text_memory > PAGE_TABLE_SIZE) g.pages_in_text_memory = PAGE_TABLE_SIZE;
  return g;
}

// Checks every argument it uses before touching the screen, so a refused call leaves pages and
// references as they were. The bits in passed tell which arguments were given; the values of the
// others are ignored.
void select_screen(int32_t mode, int32_t color_switch, int32_t active_page, int32_t visual_page,
                   int32_t refresh, int32_t passed) {
  (void)color_switch;
  (void)refresh;
  if (pending_error.load() != 0) return;
  image_record* current = image_lookup(page_table[0]);
  int32_t wanted_mode = current ? current->screen_mode : 0;
  if (passed & SCREEN_PASSED_MODE) {
    // Only the text mode is built; graphics modes are refused like bad ones.
    if (mode != 0) {
      raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
      return;
    }
    wanted_mode = mode;
  }
  if (((passed & SCREEN_PASSED_ACTIVE_PAGE) && !page_number_valid(active_page)) ||
      ((passed & SCREEN_PASSED_VISUAL_PAGE) && !page_number_valid(visual_page))) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  // Asking for the mode that is already set keeps the pages and their contents; only the page
  // references can change then.
  bool rebuild = current == nullptr || current->screen_mode != wanted_mode;
  int32_t locked = 0;
  if (rebuild) {
    locked = display_lock_take();
    previous_cells_valid.store(0);
    // The size has to be read before the release, which frees the page that current points to.
    int32_t old_columns = current ? current->width : 0;
    int32_t old_rows = current ? current->height : 0;
    release_screen_pages();
    build_text_screen(choose_text_geometry(old_columns, old_rows));
  }
  // Drawing and reading move together to the active page. Without this argument they stay where
  // they were, or on page 0 after a rebuild.
  if ((passed & SCREEN_PASSED_ACTIVE_PAGE) && page_table[active_page] != 0) {
    page_reference_set(&destination_page, active_page, page_table[active_page]);
    page_reference_set(&source_page, active_page, page_table[active_page]);
  }
  if ((passed & SCREEN_PASSED_VISUAL_PAGE) && page_table[visual_page] != 0) {
    page_reference_set(&visible_page, visual_page, page_table[visual_page]);
  }
  display_lock_give(locked);
}

// Method 0 blanks the whole page; 1, 2 and no method blank the view rows and the bottom row. The
// cursor goes to the top of the view in all cases.
void clear_page(int32_t method, uint32_t fill_color, int32_t passed) {
  if (pending_error.load() != 0) return;
  image_record* p = destination_page.record;
  if (p == nullptr) return;
  if ((passed & CLEAR_PASSED_METHOD) && (method < 0 || method > 2)) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if ((passed & CLEAR_PASSED_COLOR) && fill_color > p->color_limit) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (!p->is_text) return;
  uint32_t fill = (passed & CLEAR_PASSED_COLOR) ? fill_color : p->back_color;
  p->cursor_row = p->view_top;
  p->cursor_column = 1;
  p->pen_angle = 0.0;
  p->pen_scale = 1.0;
  // The line end owed for the old last column is void on a cleared page.
  p->pending_newline = 0;
  // Only the low three bits of the fill reach the background: 12 gives 4.
  uint8_t attribute = text_attribute(p->fore_color, fill & 7);
  size_t row_bytes = static_cast<size_t>(p->width) * 2;
  if ((passed & CLEAR_PASSED_METHOD) && method == 0) {
    fill_cells(p->cells, static_cast<size_t>(p->width) * p->height, BLANK_CHARACTER, attribute);
    return;
  }
  int32_t top = p->view_top < 1 ? 1 : p->view_top;
  int32_t bottom = p->view_bottom > p->height ? p->height : p->view_bottom;
  // Rows count from 1. A view of rows 5 to 20 on 80 columns starts at byte 640 and covers 1280
  // cells. An empty range must be skipped, as its negative count would turn into a huge size_t.
  if (bottom >= top) {
    fill_cells(p->cells + row_bytes * (top - 1), static_cast<size_t>(p->width) * (bottom - top + 1),
               BLANK_CHARACTER, attribute);
  }
  // The bottom row is cleared even when the view does not reach it.
  fill_cells(p->cells + row_bytes * (p->height - 1), p->width, BLANK_CHARACTER, attribute);
  // The function-key line would be redrawn here; it is always off.
}
