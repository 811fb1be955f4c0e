// Page services over the image table (see page_services.h).
#include "runtime/text_screen/page_services.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/text_screen/image_record.h"

namespace {

constexpr size_t PALETTE_BYTES = sizeof(uint32_t) * PALETTE_ENTRIES;

bool error_pending() { return pending_error.load() != 0; }

// Image number named by a negative handle, 0 when it names no image in use.
int32_t image_of_negative(int32_t handle) {
  if (handle == INT32_MIN) return 0;  // no image number that large
  int32_t image = -handle;
  return image_lookup(image) != nullptr ? image : 0;
}

// Image number of a page of the current screen, 0 when there is none.
int32_t image_of_page(int32_t page) {
  if (page >= page_table_count) return 0;
  int32_t image = page_table[page];
  return image_lookup(image) != nullptr ? image : 0;
}

// Image number named by any handle, 0 when it names none.
int32_t image_of_handle(int32_t handle) {
  return handle < 0 ? image_of_negative(handle) : image_of_page(handle);
}

// The page number an image has on the current screen, -1 when it is none.
int32_t page_of_image(int32_t image) {
  for (int32_t i = 0; i < page_table_count; ++i) {
    if (page_table[i] == image) return i;
  }
  return -1;
}

// Image number of a handle for the role setters and copy_page; raises 258
// (bad image) or 5 (bad page number) and gives 0 when it names none.
int32_t image_of_handle_checked(int32_t handle) {
  int32_t image = image_of_handle(handle);
  if (image == 0) raise_error(handle < 0 ? ERROR_INVALID_HANDLE : ERROR_ILLEGAL_FUNCTION_CALL);
  return image;
}

void set_role(page_reference* role, int32_t handle) {
  if (error_pending()) return;
  int32_t image = image_of_handle_checked(handle);
  if (image == 0) return;
  page_reference_set(role, handle < 0 ? page_of_image(image) : handle, image);
}

size_t cells_bytes(const image_record* r) {
  return static_cast<size_t>(r->width) * r->height * r->cell_bytes;
}

}  // namespace

int32_t get_destination_page() { return -destination_page.image; }

void set_destination_page(int32_t handle) { set_role(&destination_page, handle); }

int32_t get_source_page() { return -source_page.image; }

void set_source_page(int32_t handle) { set_role(&source_page, handle); }

int32_t copy_page(int32_t handle) {
  if (error_pending()) return PAGE_HANDLE_NONE;
  const int32_t source = image_of_handle_checked(handle);
  if (source == 0) return PAGE_HANDLE_NONE;
  const int32_t copy = image_slot_take();
  if (copy == 0) return PAGE_HANDLE_NONE;
  // Taking the slot may have moved the table: read the source only now.
  const image_record* from = &image_table[source];
  const size_t bytes = cells_bytes(from);
  uint8_t* cells = static_cast<uint8_t*>(image_allocator_hooks.plain(bytes != 0 ? bytes : 1));
  uint32_t* palette = nullptr;
  if (cells != nullptr && from->palette != nullptr) {
    palette = static_cast<uint32_t*>(image_allocator_hooks.plain(PALETTE_BYTES));
  }
  if (cells == nullptr || (from->palette != nullptr && palette == nullptr)) {
    free(cells);
    free(palette);
    image_slot_release(copy);
    return PAGE_HANDLE_NONE;
  }
  if (from->cells != nullptr) {
    memcpy(cells, from->cells, bytes);
  } else {
    memset(cells, 0, bytes);
  }
  if (palette != nullptr) memcpy(palette, from->palette, PALETTE_BYTES);
  image_record* to = &image_table[copy];
  *to = *from;
  to->cells = cells;
  to->palette = palette;
  to->ownership_flags |= OWNS_CELLS;
  to->ownership_flags &= ~SCREEN_PAGE;
  if (palette != nullptr) {
    to->ownership_flags |= OWNS_PALETTE;
  } else {
    to->ownership_flags &= ~OWNS_PALETTE;
  }
  return -copy;
}

void copy_page_contents(int32_t from, int32_t to) {
  if (error_pending()) return;
  const int32_t from_image = image_of_handle(from);
  const int32_t to_image = image_of_handle(to);
  if (from_image == 0 || to_image == 0) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (from_image == to_image) return;
  const image_record* giver = &image_table[from_image];
  image_record* receiver = &image_table[to_image];
  if (giver->width != receiver->width || giver->height != receiver->height ||
      giver->cell_bytes != receiver->cell_bytes ||
      (giver->cell_bytes == 1 && receiver->color_limit < giver->color_limit)) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (giver->cells == nullptr || receiver->cells == nullptr) return;
  memcpy(receiver->cells, giver->cells, cells_bytes(giver));
}

void free_page(int32_t handle) {
  if (error_pending()) return;
  if (handle >= 0) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  const int32_t image = image_of_negative(handle);
  if (image == 0) {
    raise_error(ERROR_INVALID_HANDLE);
    return;
  }
  if ((image_table[image].ownership_flags & SCREEN_PAGE) != 0) {
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return;
  }
  if (destination_page.image == image) {
    page_reference_set(&destination_page, visible_page.page, visible_page.image);
  }
  if (source_page.image == image) page_reference_set(&source_page, visible_page.page, visible_page.image);
  image_free(image);
}
