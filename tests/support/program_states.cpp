/*
 * Turns window pixels and Linux's /proc counters into states a test can poll for. A picture is
 * matched cell by cell against the font, rows holding a lone number are kept, and their median
 * tells whether the count shows. For threads, a name gives an id, and the running and idle waits
 * compare readings of that id's processor time. The waits look at least once, even with no time
 * allowed.
 */
#include "tests/support/program_states.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/display/fonts/fonts.h"
#include "runtime/platform/platform.h"

namespace {
constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr uint32_t TEXT_GREY = 0xAAAAAA;
constexpr int POLL_MS = 15;
// Held, the thread sleeps; one clock tick (10 ms) in a sample is below this.
constexpr double IDLE_CPU_SHARE = 0.05;
constexpr int IDLE_SAMPLE_MS = 200;

bool cell_shows(const screenshot& shot, int column, int row, int c) {
  // One byte per pixel, 128 per glyph: 'A' (65) starts at byte 8320.
  const uint8_t* glyph = glyphs_8x16 + c * CELL_WIDTH * CELL_HEIGHT;
  for (int y = 0; y < CELL_HEIGHT; ++y)
    for (int x = 0; x < CELL_WIDTH; ++x)
      if (shot.at(column * CELL_WIDTH + x, row * CELL_HEIGHT + y) != (glyph[y * CELL_WIDTH + x] != 0 ? TEXT_GREY : 0u))
        return false;
  return true;
}
}  // namespace

std::vector<std::string> screen_text(const screenshot& shot) {
  load_palettes_and_glyphs();
  std::vector<std::string> rows(ROWS, std::string(COLUMNS, '\1'));
  // Any other size, the empty picture included, leaves each cell '\1' and keeps the pixel reads
  // below inside the picture.
  if (shot.width != COLUMNS * CELL_WIDTH || shot.height != ROWS * CELL_HEIGHT) return rows;
  for (int row = 0; row < ROWS; ++row)
    for (int column = 0; column < COLUMNS; ++column)
      for (int c = ' '; c <= '~'; ++c)
        if (cell_shows(shot, column, row, c)) {
          rows[row][column] = static_cast<char>(c);
          break;
        }
  return rows;
}

double median_number(const screenshot& shot) {
  std::vector<double> numbers;
  for (const std::string& row : screen_text(shot)) {
    std::istringstream words(row);
    std::string word, more;
    if (!(words >> word) || (words >> more)) continue;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // The whole word must parse: an unread cell inside it, as in "12\1", stops strtod early and
    // drops the row.
    if (end != word.c_str() && *end == '\0') numbers.push_back(value);
  }
  if (numbers.empty()) return -1;
  std::sort(numbers.begin(), numbers.end());
  // With an even count this is the upper middle: 3, 4, 5, 6 gives 5.
  return numbers[numbers.size() / 2];
}

screenshot wait_for_count(x_session& session, Window window, int wait_ms) {
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    screenshot shot = grab_window(session, window);
    // A median of 0 keeps waiting, just as -1 does.
    if (median_number(shot) > 0) return shot;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return {};
}

int64_t thread_cpu_ms(pid_t pid, const std::string& tid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + tid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The name stands in parentheses and may itself hold spaces or ')', so fields are counted from
  // the last one.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(line.substr(name_end + 2));
  // After the name: state (field 3) ... utime (14), stime (15).
  std::string field;
  // Skips eleven fields, 3 to 13, so the next read is utime.
  for (int i = 3; i < 14; ++i) fields >> field;
  int64_t user = 0, system = 0;
  fields >> user >> system;
  // Clock ticks to milliseconds: at 100 ticks a second, 7 ticks give 70.
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

std::string thread_named(pid_t pid, const std::string& name, int wait_ms) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
      std::string line;
      // The kernel cuts thread names to 15 characters, so a longer name never matches. A thread
      // that ends during the scan is passed over.
      if (std::getline(comm, line) && line == name) found = entry->d_name;
    }
    closedir(dir);
    if (!found.empty()) return found;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return "";
}

double thread_cpu_share(pid_t pid, const std::string& tid, int ms) {
  const int64_t cpu_before = thread_cpu_ms(pid, tid);
  const int64_t before = clock_ms();
  sleep_ms(static_cast<uint32_t>(ms));
  const int64_t cpu_after = thread_cpu_ms(pid, tid);
  const int64_t after = clock_ms();
  if (cpu_before < 0 || cpu_after < 0) return -1;
  // Divides by the time measured, since the sleep may overrun ms.
  return static_cast<double>(cpu_after - cpu_before) / static_cast<double>(after - before);
}

bool wait_until_thread_runs(pid_t pid, const std::string& tid, int cpu_ms, int wait_ms) {
  const int64_t start = thread_cpu_ms(pid, tid);
  if (start < 0) return false;
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    const int64_t now = thread_cpu_ms(pid, tid);
    if (now < 0) return false;
    if (now - start >= cpu_ms) return true;
    sleep_ms(POLL_MS);
  } while (clock_ms() < deadline);
  return false;
}

bool wait_until_thread_idle(pid_t pid, const std::string& tid, int wait_ms) {
  const int64_t deadline = clock_ms() + wait_ms;
  do {
    // Each sample sleeps by itself, so the loop needs no pause; the last one may end after the
    // deadline.
    const double share = thread_cpu_share(pid, tid, IDLE_SAMPLE_MS);
    if (share < 0) return false;
    if (share < IDLE_CPU_SHARE) return true;
  } while (clock_ms() < deadline);
  return false;
}
