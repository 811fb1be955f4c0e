// The end-to-end tests' key probe: a program on the same runtime as the
// counting program that reports what the keyboard stores receive, one line
// each on standard output, polled every few milliseconds:
//   scan B                a byte newly added to the scan-code buffer
//   hit V                 a key-hit entry, taken from the ring
//   pair C S              a pair taken from the keyboard buffer
//   mark held A B ... status X Y Z
//                         after a pair of F12 (with any modifier), the mark: the
//                         held-keys list (F12 left out) and the three
//                         status bytes (0x417, 0x418, 0x496) at that moment
//   status X Y Z          the three status bytes, whenever they change; from a
//                         thread of its own, so also while the program is paused
// The scan bytes and key hits are reported again just before a mark, so the
// mark follows everything that happened before F12 went down. The scan-code
// buffer is never read (reading it would defeat its rule that a repeating
// key adds no further make codes): its bytes are recorded as it takes them,
// so none is missed when more come between two polls than it holds.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/core/host/startup.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "tests/e2e/test_program_statement.h"
#include "tests/support/scan_code_tap.h"

namespace {
constexpr int32_t LINE_PROBE = 10;
constexpr uint32_t POLL_MS = 3;
// F12's pairs: plain or with Shift, with Ctrl, with Alt.
constexpr uint8_t MARK_SCANS[] = {0x86, 0x8A, 0x8C};
constexpr size_t LINE_LENGTH = 64;

void append(std::string& out, const char* format, long a, long b = 0) {
  char line[LINE_LENGTH];
  std::snprintf(line, sizeof line, format, a, b);
  out += line;
}

// The window thread rewrites the status bytes whole, with atomic stores.
long status_byte(size_t offset) { return std::atomic_ref<uint8_t>(emulated_low_memory[offset]).load(); }

void report_mark(std::string& out) {
  out += "mark held";
  pthread_mutex_lock(&keyboard_state_lock);
  for (uint32_t i = 0; i < held_keys.count; ++i)
    if (held_keys.codes[i] != KEY_F12) append(out, " %ld", held_keys.codes[i]);
  pthread_mutex_unlock(&keyboard_state_lock);
  append(out, " status %02lx", status_byte(KEYBOARD_STATUS_OFFSET_1));
  append(out, " %02lx", status_byte(KEYBOARD_STATUS_OFFSET_2));
  append(out, " %02lx\n", status_byte(KEYBOARD_STATUS_OFFSET_3));
}

// The scan bytes added and the key hits queued since the last report.
void report_scans_and_hits(std::string& out) {
  for (uint8_t byte : take_scan_code_tap()) append(out, "scan %ld\n", byte);
  for (int32_t hit = key_hit_read(); hit != 0; hit = key_hit_read()) append(out, "hit %ld\n", hit);
}

void report_keys() {
  std::string out;
  report_scans_and_hits(out);
  for (;;) {
    // The oldest pair, looked at before read_key_string takes it (the string
    // of a one-character key leaves out its scan byte).
    const uint8_t head = std::atomic_ref<uint8_t>(emulated_low_memory[KEYBOARD_HEAD_OFFSET]).load();
    if (head == std::atomic_ref<uint8_t>(emulated_low_memory[KEYBOARD_TAIL_OFFSET]).load()) break;
    const uint8_t character = emulated_low_memory[KEYBOARD_AREA_BASE + head];
    const uint8_t scan = emulated_low_memory[KEYBOARD_AREA_BASE + head + 1];
    read_key_string();
    append(out, "pair %ld %ld\n", character, scan);
    for (uint8_t mark : MARK_SCANS) {
      if (character != 0 || scan != mark) continue;
      // A key's hit and scan byte are queued before its pair: what came
      // before F12 (and F12's own) is queued by now, also what arrived after
      // the reads above, while this poll ran.
      report_scans_and_hits(out);
      report_mark(out);
    }
  }
  if (out.empty()) return;
  const ssize_t written = write(STDOUT_FILENO, out.data(), out.size());
  static_cast<void>(written);  // nobody reading is no fault of the probe
}

// Reports each change of the status bytes, paused or not.
void report_status_changes() {
  long reported[3] = {-1, -1, -1};
  for (;;) {
    const long now[3] = {status_byte(KEYBOARD_STATUS_OFFSET_1), status_byte(KEYBOARD_STATUS_OFFSET_2),
                         status_byte(KEYBOARD_STATUS_OFFSET_3)};
    if (now[0] != reported[0] || now[1] != reported[1] || now[2] != reported[2]) {
      std::string out;
      append(out, "status %02lx", now[0]);
      append(out, " %02lx", now[1]);
      append(out, " %02lx\n", now[2]);
      const ssize_t written = write(STDOUT_FILENO, out.data(), out.size());
      static_cast<void>(written);
      for (int i = 0; i < 3; ++i) reported[i] = now[i];
    }
    sleep_ms(POLL_MS);
  }
}
}  // namespace

void input_poll_hook() {
  // The probe runs no INPUT; nothing to put back.
}

void program_routine(int32_t /*flag*/) {
  const uint32_t statement_base = temp_string_stack.count;
  start_thread(report_status_changes);
  for (;;) {
    do {
      report_keys();
    } while (statement_end(statement_base, LINE_PROBE));
    sleep_ms(POLL_MS);
  }
}

int main(int argc, char** argv) {
  start_scan_code_tap();
  return start_runtime(argc, argv, {program_routine, input_poll_hook});
}
