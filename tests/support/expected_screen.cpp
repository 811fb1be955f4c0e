/*
 * Draws reference pictures in memory and compares them pixel by pixel with what a window shows. A
 * page's picture is built from its text rows, the glyph table and two fixed colours, and the last
 * two functions place a finished frame in a window-sized black picture. The waiting functions grab
 * the window repeatedly, comparing without a description while they poll and asking for one only
 * for the last grab.
 */
#include "tests/support/expected_screen.h"

#include <cstdio>

#include "runtime/display/fonts/fonts.h"
#include "runtime/platform/platform.h"
#include "tests/support/program_states.h"

namespace {
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
constexpr uint32_t BLACK = 0x000000;
constexpr int CURSOR_LINE = 14;  // start and end line 4 in a 16-row cell
constexpr int SCREEN_POLL_MS = 15;
}  // namespace

screenshot expected_screen(const std::vector<std::string>& rows, expected_cursor cursor) {
  // Comes first because the loops below read glyphs_8x16.
  load_palettes_and_glyphs();
  screenshot shot;
  shot.width = COLUMNS * CELL_WIDTH;
  shot.height = ROWS * CELL_HEIGHT;
  shot.pixels.assign(static_cast<size_t>(shot.width) * shot.height, BLACK);
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      // Cells beyond the given text are drawn as blanks, and text past row 25 or column 80 is
      // ignored.
      const std::string& text = row < static_cast<int>(rows.size()) ? rows[row] : std::string();
      const unsigned char c = column < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[column]) : ' ';
      // A glyph takes 128 entries, one per pixel, so 'A' (65) starts at entry 8320. The unsigned
      // cast above keeps codes from 128 up from giving a negative offset.
      const uint8_t* glyph = glyphs_8x16 + c * CELL_WIDTH * CELL_HEIGHT;
      for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
          shot.pixels[static_cast<size_t>(row * CELL_HEIGHT + y) * shot.width + column * CELL_WIDTH + x] =
              glyph[y * CELL_WIDTH + x] != 0 ? LIGHT_GREY : BLACK;
    }
  }
  if (cursor.shown) {
    // The cursor is 1-based: row 25 gives y = 24 * 16 + 14 = 398, within the 400 pixel rows.
    // Nothing clips here, so a shown cursor must lie in columns 1 to 80 and rows 1 to 25.
    const int y = (cursor.row - 1) * CELL_HEIGHT + CURSOR_LINE;
    for (int x = 0; x < CELL_WIDTH; ++x)
      shot.pixels[static_cast<size_t>(y) * shot.width + (cursor.column - 1) * CELL_WIDTH + x] = LIGHT_GREY;
  }
  return shot;
}

namespace {
// A row of the page as screen_text reads it: trailing blanks cut, a cell
// that shows no character exactly as '?'.
std::string readable_row(std::string row) {
  for (char& c : row)
    if (c == '\1') c = '?';
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased
  // and '' is returned.
  row.erase(row.find_last_not_of(' ') + 1);
  return "'" + row + "'";
}

// The rows of text whose pixels differ, as "row 9: ' 1 2 3' vs ' 1 2 4'"
// (1-based), each row once; a row whose text reads the same differs in its
// cursor or colours.
std::string differing_rows(const screenshot& a, const screenshot& b) {
  // Relies on the caller having checked that both pictures are 640 x 400, since the loops use the
  // fixed rows and a's width for both.
  const std::vector<std::string> text_a = screen_text(a);
  const std::vector<std::string> text_b = screen_text(b);
  std::string rows;
  for (int row = 0; row < ROWS; ++row) {
    bool differs = false;
    for (int y = row * CELL_HEIGHT; y < (row + 1) * CELL_HEIGHT && !differs; ++y)
      for (int x = 0; x < a.width && !differs; ++x) differs = a.at(x, y) != b.at(x, y);
    if (!differs) continue;
    if (!rows.empty()) rows += "; ";
    rows += "row " + std::to_string(row + 1) + ": " + readable_row(text_a[row]) + " vs " + readable_row(text_b[row]);
    if (text_a[row] == text_b[row]) rows += " (the cursor or colours differ)";
  }
  return rows;
}
}  // namespace

int count_differences(const screenshot& a, const screenshot& b, std::string* first_difference) {
  // Pictures of different sizes give -1, so a caller that tests for 0 never takes them as equal.
  if (a.width != b.width || a.height != b.height) {
    if (first_difference != nullptr)
      *first_difference = "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
                          std::to_string(b.width) + "x" + std::to_string(b.height);
    return -1;
  }
  int differences = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      // Equal pictures leave first_difference untouched.
      if (differences == 0 && first_difference != nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %06X vs %06X", x, y, a.at(x, y), b.at(x, y));
        *first_difference = text;
      }
      ++differences;
    }
  }
  // A page's picture is told by its rows of text; another (a scaled one) by
  // its first pixel.
  if (differences != 0 && first_difference != nullptr && a.width == COLUMNS * CELL_WIDTH &&
      a.height == ROWS * CELL_HEIGHT)
    *first_difference = differing_rows(a, b);
  return differences;
}

bool window_shows_picture(x_session& session, Window window, const screenshot& expected_on,
                          const screenshot& expected_off, int wait_ms, std::string* difference) {
  const int64_t deadline = clock_ms() + wait_ms;
  screenshot shot;
  // The check runs before the deadline test, so even a wait_ms of 0 grabs the window once.
  do {
    shot = grab_window(session, window);
    if (shot.width != 0 &&
        (count_differences(shot, expected_on, nullptr) == 0 || count_differences(shot, expected_off, nullptr) == 0))
      return true;
    sleep_ms(SCREEN_POLL_MS);
  } while (clock_ms() < deadline);
  // Only the last picture is described: against the nearer of the two.
  if (shot.width == 0) {
    *difference = "the window cannot be read where it is";
  } else {
    std::string against_off;
    const int off = count_differences(shot, expected_off, &against_off);
    const int on = count_differences(shot, expected_on, difference);
    // If the page is in its off phase with 32 wrong pixels away from the cursor, the on picture
    // differs in 40, and the off text is the one reported. A tie keeps the on text, and a size
    // mismatch (-1) never wins over a real count.
    if (off >= 0 && (on < 0 || off < on)) *difference = against_off;
  }
  return false;
}

// A blinking cursor may be caught in either phase, so both pictures are built and a match with
// either will do.
bool window_shows(x_session& session, Window window, const std::vector<std::string>& rows, int column, int row,
                  int wait_ms, std::string* difference) {
  return window_shows_picture(session, window, expected_screen(rows, {column, row, true}),
                              expected_screen(rows, {column, row, false}), wait_ms, difference);
}

screenshot in_blocks(const screenshot& frame, int window_width, int window_height, placement at) {
  screenshot shot;
  shot.width = window_width;
  shot.height = window_height;
  shot.pixels.assign(static_cast<size_t>(window_width) * window_height, 0);
  // The placement must be a whole multiple of the frame and lie inside the window. A width of 1280
  // for a 640 frame gives blocks of 2, but 1300 also gives 2, and x = 1299 would then read frame
  // column 649.
  const int block_width = at.width / frame.width;
  const int block_height = at.height / frame.height;
  for (int y = 0; y < at.height; ++y)
    for (int x = 0; x < at.width; ++x)
      shot.pixels[static_cast<size_t>(at.y1 + y) * window_width + at.x1 + x] =
          frame.at(x / block_width, y / block_height);
  return shot;
}

screenshot in_corner_of(const screenshot& frame, int width, int height) {
  screenshot shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.assign(static_cast<size_t>(width) * height, 0);
  // Both limits are needed: a window smaller than the frame crops it, and a larger one keeps its
  // black remainder.
  for (int y = 0; y < frame.height && y < height; ++y)
    for (int x = 0; x < frame.width && x < width; ++x) shot.pixels[static_cast<size_t>(y) * width + x] = frame.at(x, y);
  return shot;
}
