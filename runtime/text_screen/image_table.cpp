// The image table, its free-slot stack, page references and image creation.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"

// Keeps the image records in one growing array, hands out and takes back slots by number, and
// builds text pages in them. A new image takes a released number if one is on the free stack,
// otherwise the next never-used slot, and the array grows when those run out. Growth moves the
// records, so it runs under the display lock and re-points the three page references before
// letting go. The references store image numbers beside their pointers, which is what makes that
// re-pointing possible. image_table_init has to run before an image is created.
image_record* image_table = nullptr;
int32_t image_table_size = 0;
// Numbers from here up have never been handed out, so image_lookup and image_slot_release reject
// them without reading the slot.
int32_t image_table_next_unused = 0;

int32_t page_table[PAGE_TABLE_SIZE] = {};
int32_t page_table_count = 1;

page_reference destination_page = {0, 0, nullptr};
page_reference source_page = {0, 0, nullptr};
page_reference visible_page = {0, 0, nullptr};

uint8_t* text_memory = nullptr;

image_allocator image_allocator_hooks = C_LIBRARY_IMAGE_ALLOCATOR;

namespace {

// Released image numbers, reused last in, first out: after images 5 and then 9 are released, the
// next take gives 9.
int32_t* image_free_stack = nullptr;
int32_t image_free_count = 0;
int32_t image_free_capacity = 0;

// Nesting of display_lock_take on the program thread.
int32_t display_lock_depth = 0;

// The record is stored atomically: the frame builder (main-loop thread) reads
// visible_page.record without a lock (visible_page_record), and image_free
// refreshes it from the program thread at any time. See shared_state.h.
void refresh_one(page_reference* reference) {
  std::atomic_ref<image_record*>(reference->record).store(image_lookup(reference->image), std::memory_order_release);
}

// Adds IMAGE_TABLE_GROWTH zero-filled slots. The frame builder must not read
// the visible page while the records move, so this runs under the display lock.
bool grow_image_table() {
  // Tested by subtraction because adding first could overflow a signed int, which is undefined.
  if (image_table_size > INT32_MAX - IMAGE_TABLE_GROWTH) {
    raise_error(CRITICAL_IMAGE_TABLE);
    return false;
  }
  int32_t new_size = image_table_size + IMAGE_TABLE_GROWTH;
  int32_t taken = display_lock_take();
  void* grown = image_allocator_hooks.resized(image_table,
                                              sizeof(image_record) * static_cast<size_t>(new_size));
  // A failed realloc leaves the old block valid, so image_table and its size stay as they were and
  // existing images remain usable.
  if (grown == nullptr) {
    display_lock_give(taken);
    raise_error(CRITICAL_IMAGE_TABLE);
    return false;
  }
  image_table = static_cast<image_record*>(grown);
  // realloc leaves the added part uninitialised, while image_slot_take promises a zero-filled
  // slot. Growing from 4096 to 8192 clears slots 4096 to 8191; image_table_size must still hold
  // the old size here.
  memset(image_table + image_table_size, 0,
         sizeof(image_record) * static_cast<size_t>(IMAGE_TABLE_GROWTH));
  image_table_size = new_size;
  // Must come before the lock is given back, or the frame builder could follow visible_page.record
  // into the old block.
  page_references_refresh();
  display_lock_give(taken);
  return true;
}

uint32_t limit_for_depth(uint8_t bit_depth) {
  // Shifting a 32-bit value by 32 is undefined, so full depth is answered separately. A depth of
  // 16 gives 65535.
  if (bit_depth >= 32) return 0xFFFFFFFFu;
  return (1u << bit_depth) - 1u;
}

}  // namespace

// The outermost call moves the state from idle to requested, then polls until the main loop grants
// it. Nested calls only raise the depth, and each result must be passed to display_lock_give.
int32_t display_lock_take() {
  if (display_lock_depth > 0) {
    ++display_lock_depth;
    return 1;
  }
  // With no automatic frames or no main loop yet, nobody would grant the request and the wait
  // would never end. The 0 returned makes the matching display_lock_give do nothing.
  if (autodisplay.load() == 0 || main_loop_started.load() == 0) return 0;
  int32_t idle = DISPLAY_LOCK_IDLE;
  display_lock_state.compare_exchange_strong(idle, DISPLAY_LOCK_REQUESTED);
  while (display_lock_state.load() != DISPLAY_LOCK_GRANTED) {
    // A main loop that is stopping builds no more frames and so grants
    // nothing: the program parks here, as INPUT's wait does.
    if (stop_request.load() != 0) {
      // Withdraws the request only if it is still waiting; a grant that arrived in the meantime is
      // not overwritten.
      int32_t requested = DISPLAY_LOCK_REQUESTED;
      display_lock_state.compare_exchange_strong(requested, DISPLAY_LOCK_IDLE);
      request_exit();
    }
    sleep_ms(0);
  }
  display_lock_depth = 1;
  return 1;
}

void display_lock_give(int32_t taken) {
  if (!taken) return;
  // Only the outermost give frees the lock: after two takes the depth goes 2, 1, 0, and idle is
  // stored at 0.
  if (--display_lock_depth == 0) display_lock_state.store(DISPLAY_LOCK_IDLE);
}

void image_table_init() {
  if (image_table != nullptr) {
    // The images go first, because image_free still needs the table and pushes each number on the
    // free stack. Slots released earlier were zero-filled, so they are skipped.
    for (int32_t i = IMAGE_FIRST_NUMBER; i < image_table_next_unused; ++i) {
      if (image_table[i].in_use) image_free(i);
    }
    free(image_table);
    free(image_free_stack);
  }
  image_table = static_cast<image_record*>(image_allocator_hooks.zeroed(
      static_cast<size_t>(IMAGE_TABLE_INITIAL_SLOTS), sizeof(image_record)));
  image_free_stack = static_cast<int32_t*>(
      image_allocator_hooks.plain(sizeof(int32_t) * static_cast<size_t>(IMAGE_FREE_STACK_GROWTH)));
  if (image_table == nullptr) raise_error(CRITICAL_IMAGE_TABLE);
  if (image_free_stack == nullptr) raise_error(CRITICAL_IMAGE_FREE_STACK);
  image_table_size = image_table ? IMAGE_TABLE_INITIAL_SLOTS : 0;
  image_free_count = 0;
  image_free_capacity = image_free_stack ? IMAGE_FREE_STACK_GROWTH : 0;
  // Slots 0 and 1 are taken but never in use: 0 means "no image".
  image_table_next_unused = image_table ? IMAGE_FIRST_NUMBER : 0;
  memset(page_table, 0, sizeof(page_table));
  page_table_count = 1;
  page_reference_set(&destination_page, 0, 0);
  page_reference_set(&source_page, 0, 0);
  page_reference_set(&visible_page, 0, 0);
  text_memory = nullptr;
  display_lock_depth = 0;
}

int32_t image_slot_take() {
  int32_t image;
  if (image_free_count > 0) {
    image = image_free_stack[--image_free_count];
  } else {
    // The table grows only when both the free stack and the never-used slots are exhausted. Any
    // record pointer held by the caller may be stale after this.
    if (image_table_next_unused >= image_table_size && !grow_image_table()) return 0;
    image = image_table_next_unused++;
  }
  image_table[image].in_use = 1;
  return image;
}

int32_t image_slot_release(int32_t image) {
  if (image < IMAGE_FIRST_NUMBER || image >= image_table_next_unused) return 0;
  // Refusing a slot not in use keeps a number from entering the free stack twice, which would give
  // two images the same slot.
  if (!image_table[image].in_use) return 0;
  // Room on the stack is secured before the slot is cleared, so a failure returns 0 with the slot
  // still marked in use.
  if (image_free_count >= image_free_capacity) {
    if (image_free_capacity > INT32_MAX - IMAGE_FREE_STACK_GROWTH) {
      raise_error(CRITICAL_IMAGE_FREE_STACK);
      return 0;
    }
    int32_t new_capacity = image_free_capacity + IMAGE_FREE_STACK_GROWTH;
    void* grown = image_allocator_hooks.resized(image_free_stack,
                                                sizeof(int32_t) * static_cast<size_t>(new_capacity));
    if (grown == nullptr) {
      raise_error(CRITICAL_IMAGE_FREE_STACK);
      return 0;
    }
    image_free_stack = static_cast<int32_t*>(grown);
    image_free_capacity = new_capacity;
  }
  // Zero-filling also drops the slot's memory locks.
  memset(&image_table[image], 0, sizeof(image_record));
  image_free_stack[image_free_count++] = image;
  return 1;
}

image_record* image_lookup(int32_t image) {
  if (image < IMAGE_FIRST_NUMBER || image >= image_table_next_unused) return nullptr;
  image_record* record = &image_table[image];
  return record->in_use ? record : nullptr;
}

int32_t image_free(int32_t image) {
  image_record* record = image_lookup(image);
  if (record == nullptr) return 0;
  // Cells passed to image_create_over lack OWNS_CELLS and stay with the caller.
  if (record->ownership_flags & OWNS_CELLS) free(record->cells);
  if (record->ownership_flags & OWNS_PALETTE) free(record->palette);
  record->cells = nullptr;
  record->palette = nullptr;
  int32_t released = image_slot_release(image);
  // A role that named this image now names none.
  page_references_refresh();
  return released;
}

void page_reference_set(page_reference* reference, int32_t page, int32_t image) {
  reference->page = page;
  // The number must be stored before refresh_one, which looks the record up from it. Image 0 gives
  // a null record.
  reference->image = image;
  refresh_one(reference);
}

void page_references_refresh() {
  refresh_one(&destination_page);
  refresh_one(&source_page);
  refresh_one(&visible_page);
}

int32_t image_create_over(uint8_t* memory, int32_t width, int32_t height, int32_t mode) {
  if (width < 1 || height < 1) return 0;
  if (width > IMAGE_DIMENSION_LIMIT || height > IMAGE_DIMENSION_LIMIT) return 0;
  // Checked before a slot is taken, so an unsupported mode leaves no slot behind.
  if (mode != 0) return 0;
  // Allocated before the slot, so running out of memory here leaves no slot to undo. Zero-filling
  // matters because only the first 16 of the 256 colours are copied in below.
  uint32_t* palette =
      static_cast<uint32_t*>(image_allocator_hooks.zeroed(PALETTE_ENTRIES, sizeof(uint32_t)));
  if (palette == nullptr) return 0;
  int32_t image = image_slot_take();
  if (image == 0) {
    free(palette);
    return 0;
  }
  image_record* r = &image_table[image];
  r->cells = memory;
  r->width = static_cast<uint16_t>(width);
  r->height = static_cast<uint16_t>(height);
  r->screen_mode = static_cast<uint16_t>(mode);
  r->text_draw_mode = TEXT_DRAW_MODE_DEFAULT;
  r->pen_angle = 0.0;
  r->pen_scale = 1.0;
  r->font_id = FONT_8X16;
  // Mode 0: a text page.
  r->bit_depth = 16;
  r->cell_bytes = 2;
  r->fore_color = DEFAULT_FORE_COLOR;
  r->is_text = 1;
  r->cursor_visible = 0;
  r->cursor_start_line = CURSOR_LINE_DEFAULT;
  r->cursor_end_line = CURSOR_LINE_DEFAULT;
  r->pen_color = r->fore_color;
  memcpy(palette, palette_256, sizeof(uint32_t) * TEXT_PALETTE_COLORS);
  r->palette = palette;
  r->ownership_flags |= OWNS_PALETTE;
  r->transparent_index = -1;
  r->color_limit = limit_for_depth(r->bit_depth);
  r->cursor_column = 1;
  r->cursor_row = 1;
  r->view_top = 1;
  // The last row stays outside the scrolling view: 25 rows give a view of 1 to 24. A one-row page
  // keeps row 1 as its view.
  r->view_bottom = static_cast<int16_t>(height - 1 < 1 ? 1 : height - 1);
  return image;
}

int32_t image_create(int32_t width, int32_t height, int32_t mode) {
  int32_t image = image_create_over(nullptr, width, height, mode);
  if (image == 0) return 0;
  size_t cell_count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t* cells = static_cast<uint8_t*>(image_allocator_hooks.plain(cell_count * 2));
  if (cells == nullptr) {
    // cells is still null and OWNS_CELLS unset at this point, so this frees just the palette and
    // the slot.
    image_free(image);
    return 0;
  }
  for (size_t i = 0; i < cell_count; ++i) {
    cells[2 * i] = BLANK_CHARACTER;
    cells[2 * i + 1] = DEFAULT_TEXT_ATTRIBUTE;
  }
  image_record* r = &image_table[image];
  r->cells = cells;
  r->ownership_flags |= OWNS_CELLS;
  return image;
}

int32_t set_page_font(int32_t font, int32_t image) {
  image_record* r = image_lookup(image);
  if (r == nullptr) return 1;
  r->font_id = static_cast<uint32_t>(font);
  r->cursor_column = 1;
  r->cursor_row = 1;
  r->view_top = 1;
  int32_t rows = r->height;
  if (!r->is_text) {
    // On a text page height already counts rows; otherwise it is divided by the font's cell
    // height, so 400 with 16 gives 25 rows and view_bottom 24. A font number out of range, or one
    // with no height, counts as one row.
    int32_t cell_height = (font >= 0 && font < FONT_NUMBER_LIMIT) ? font_cell_height[font] : 0;
    rows = cell_height > 0 ? r->height / cell_height : 1;
  }
  r->view_bottom = static_cast<int16_t>(rows - 1 < 1 ? 1 : rows - 1);
  return 1;
}
