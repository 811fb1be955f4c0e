// Image records, the image table, the pages of the text screen and the
// routines that make them (screen mode 0, CLS, font reset).
//
// Threads: everything here runs on the program thread, except that the frame
// builder on the main-loop thread reads visible_page (see shared_state.h). The image table moves
// in memory when it grows, so a pointer into it must not be kept across
// image_slot_take (or anything that creates an image): keep an image number or
// use the page references, which are refreshed on every move.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

constexpr int32_t IMAGE_TABLE_INITIAL_SLOTS = 4096;
constexpr int32_t IMAGE_TABLE_GROWTH = 4096;
constexpr int32_t IMAGE_FREE_STACK_GROWTH = 4096;
constexpr int32_t IMAGE_FIRST_NUMBER = 2;      // numbers 0 and 1 never name an image
constexpr int32_t IMAGE_DIMENSION_LIMIT = 32767;  // cursor and view fields are 16-bit signed

constexpr int32_t PAGE_TABLE_SIZE = 8;          // pages of a screen
constexpr int32_t PALETTE_ENTRIES = 256;
constexpr int32_t TEXT_PALETTE_COLORS = 16;

// ownership_flags
constexpr uint32_t OWNS_PALETTE = 1u << 0;
constexpr uint32_t SCREEN_PAGE = 1u << 1;   // page of the screen: not freeable by the program
constexpr uint32_t OWNS_CELLS = 1u << 2;

// Passed-flags of select_screen.
constexpr int32_t SCREEN_PASSED_MODE = 1 << 0;
constexpr int32_t SCREEN_PASSED_ACTIVE_PAGE = 1 << 2;
constexpr int32_t SCREEN_PASSED_VISUAL_PAGE = 1 << 3;

// Passed-flags of clear_page.
constexpr int32_t CLEAR_PASSED_METHOD = 1 << 0;
constexpr int32_t CLEAR_PASSED_COLOR = 1 << 1;

constexpr uint8_t BLANK_CHARACTER = 32;
constexpr uint8_t DEFAULT_TEXT_ATTRIBUTE = 7;
constexpr uint32_t DEFAULT_FORE_COLOR = 7;
constexpr uint8_t TEXT_DRAW_MODE_DEFAULT = 3;
constexpr uint8_t CURSOR_LINE_DEFAULT = 4;
constexpr int32_t FONT_8X16 = 16;

// Memory-lock bookkeeping of features outside this system; always zero here.
struct image_lock_words {
  void* lock;
  uint32_t words[3];
};

// View, window and graphics cursor of a graphics page; zero on text pages.
struct image_graphics_state {
  int32_t view_left, view_top, view_right, view_bottom;
  int32_t view_active;
  float window_left, window_top, window_right, window_bottom;
  int32_t window_active;
  float cursor_x, cursor_y;
};

struct image_record {
  image_lock_words lock_words;
  uint8_t in_use;            // 1 while the slot holds an image
  uint8_t is_text;           // the page holds character cells
  uint8_t is_console;        // printing goes to standard output (never set here)
  uint16_t width;            // columns
  uint16_t height;           // rows
  uint8_t cell_bytes;        // 2 on text pages
  uint8_t bit_depth;         // 16 on text pages
  uint32_t color_limit;      // (1 << bit_depth) - 1
  uint16_t screen_mode;
  uint32_t fore_color;       // 0-31; 16-31 blink
  uint32_t back_color;       // 0-7
  uint32_t pen_color;
  uint32_t font_id;
  int16_t view_top;          // 1-based rows of the scrolling view region
  int16_t view_bottom;
  int16_t cursor_column;     // 1-based position of the next character
  int16_t cursor_row;
  uint8_t cursor_visible;
  uint8_t cursor_start_line;
  uint8_t cursor_end_line;
  uint8_t* cells;            // width x height cells: character byte, attribute byte
  uint32_t ownership_flags;  // OWNS_PALETTE, SCREEN_PAGE, OWNS_CELLS
  uint32_t* palette;         // PALETTE_ENTRIES colours 0xAARRGGBB
  int32_t transparent_index;
  uint8_t blend_off;
  uint8_t pending_newline;   // non-zero: a line end is owed before the next printed text
  uint8_t text_draw_mode;
  image_graphics_state graphics_state;
  double pen_angle;
  double pen_scale;
};

// Pages are copied field by field (INPUT's snapshot and working copies).
static_assert(std::is_trivially_copyable_v<image_record>);

// The allocators behind the image table, its free-slot stack, the palettes
// and cells of images and the copies of pages: the C library's calloc,
// malloc and realloc. Tests replace them to make one allocation fail; what
// they hand out is released with free().
struct image_allocator {
  void* (*zeroed)(size_t count, size_t size);
  void* (*plain)(size_t size);
  void* (*resized)(void* memory, size_t size);
};
inline constexpr image_allocator C_LIBRARY_IMAGE_ALLOCATOR = {std::calloc, std::malloc, std::realloc};
extern image_allocator image_allocator_hooks;  // C_LIBRARY_IMAGE_ALLOCATOR unless a test replaced it

// The slots; image number n is image_table[n]. Moves when it grows.
extern image_record* image_table;
extern int32_t image_table_size;        // slots allocated
extern int32_t image_table_next_unused; // first never-used slot

// Image numbers of the current screen's pages, index = page number.
extern int32_t page_table[PAGE_TABLE_SIZE];
extern int32_t page_table_count;        // 1 (holding 0) until a screen exists

// A role of a page: which image it is and a direct reference to its record.
// page is the page number on the current screen, or -1 for an image that is
// not one of the screen's pages; image is the image number (0: none).
struct page_reference {
  int32_t page;
  int32_t image;
  image_record* record;
};

extern page_reference destination_page;  // written by PRINT, INPUT and CLS
extern page_reference source_page;       // read
extern page_reference visible_page;      // shown by the frame builder

// visible_page.record as another thread may read it: the program thread
// stores the references' records atomically (page_reference_set,
// page_references_refresh), so the frame builder loads it the same way. The
// record it names is either the page being shown or the one just selected;
// a page is rebuilt or moved only under the display lock.
inline image_record* visible_page_record() {
  return std::atomic_ref<image_record*>(visible_page.record).load(std::memory_order_acquire);
}

// The 65,536 bytes of emulated low memory at 0xB8000 that hold the text pages.
extern uint8_t* text_memory;

// Start-up: a table of 4096 zero-filled slots with slots 0 and 1 taken and not
// in use; no pages, page_table one entry of 0. Calling it again (tests) frees
// every image and the table, and starts afresh.
void image_table_init();

// A zero-filled slot marked in use; grows the table when needed (critical
// errors 502 and 503). Returns the image number, or 0 if the table could not
// grow.
int32_t image_slot_take();
// Zero-fills the slot and makes it free for reuse. 1 on success, 0 when the
// number does not name a slot in use. Does not free the image's memory.
int32_t image_slot_release(int32_t image);

// The record of an image in use, or null.
image_record* image_lookup(int32_t image);

// Frees the memory the image owns (cells, palette) and releases its slot.
// 1 on success, 0 when the number does not name a slot in use.
int32_t image_free(int32_t image);

// Points the reference at the image (page: its page number or -1).
void page_reference_set(page_reference* reference, int32_t page, int32_t image);
// Re-reads the three references' records after the table moved.
void page_references_refresh();

// A page over memory the caller owns (cells = memory). Mode 0 is the only
// mode made here. Image number, or 0 when width or height is out of range,
// the mode is not supported or the palette cannot be allocated.
int32_t image_create_over(uint8_t* memory, int32_t width, int32_t height, int32_t mode);
// The same with its own cells, every cell blank (0x0720). Image number or 0.
int32_t image_create(int32_t width, int32_t height, int32_t mode);

// Sets the font and puts the cursor home with the default view. Always 1.
int32_t set_page_font(int32_t font, int32_t image);

// Text geometry of a screen rebuilt from the old text size.
struct text_geometry {
  int32_t columns;
  int32_t rows;
  int32_t font;
  int32_t page_bytes;
  int32_t pages_in_text_memory;  // pages that fit in text_memory, at most 8
};
text_geometry choose_text_geometry(int32_t old_columns, int32_t old_rows);

// The screen statement. Only mode 0 is built; any other mode, or an active or
// visual page that the screen does not have, raises error 5.
void select_screen(int32_t mode, int32_t color_switch, int32_t active_page, int32_t visual_page,
                   int32_t refresh, int32_t passed);

// CLS on the destination page. Nothing passed: blanks the view rows and the
// last row in the current colours and puts the cursor at the view's top row.
void clear_page(int32_t method, uint32_t fill_color, int32_t passed);

// The display-lock handshake with the frame builder for changes that move or
// free page records. Takes the lock (waiting for the grant) when frames are
// built automatically and the main loop has started, unless this thread
// already holds it; returns 1 when this call took it. Program thread only.
int32_t display_lock_take();
void display_lock_give(int32_t taken);
