#include "tests/support/key_probe_session.h"

#include <algorithm>
#include <sstream>

#include "runtime/platform/platform.h"

namespace {
// A started probe reads its keys within a window's budget; each ping is
// given this long before the next.
constexpr int READY_WAIT_MS = WINDOW_WAIT_MS;
constexpr int READY_TRY_MS = 500 * SANITIZER_SLOWDOWN;
constexpr uint32_t READ_POLL_MS = 2;
constexpr int MARK_KEY_CODE = 0x8600;  // F12
constexpr int MARK_MAKE = 88;
constexpr int MARK_BREAK = MARK_MAKE + 128;
constexpr int MARK_PAIR_SCANS[] = {0x86, 0x8A, 0x8C};  // F12 plain or Shift, Ctrl, Alt
constexpr unsigned OTHER_WINDOW_SIZE = 100;
// The readiness pings are F11, a key no test types: a ping that comes late
// (after the probe answered another) is left out of every mark, so no drain
// has to wait for it.
constexpr int PING_KEY_CODE = 0x8500;  // F11
constexpr int PING_MAKE = 87;
constexpr int PING_BREAK = PING_MAKE + 128;
constexpr int PING_PAIR_SCANS[] = {0x85, 0x89, 0x8B};  // F11 plain or Shift, Ctrl, Alt

bool is_ping_pair(int character, int scan) {
  if (character != 0) return false;
  for (int ping : PING_PAIR_SCANS)
    if (scan == ping) return true;
  return false;
}

bool is_mark_pair(int character, int scan) {
  if (character != 0) return false;
  for (int mark : MARK_PAIR_SCANS)
    if (scan == mark) return true;
  return false;
}

// Parses one report line into probe.current; true for a mark line.
bool parse_line(key_probe& probe, const std::string& line) {
  std::istringstream in(line);
  std::string kind;
  in >> kind;
  probe_mark& m = probe.current;
  if (kind == "scan") {
    int byte = 0;
    in >> byte;
    if (byte != MARK_MAKE && byte != MARK_BREAK && byte != PING_MAKE && byte != PING_BREAK) m.scans.push_back(byte);
  } else if (kind == "hit") {
    int value = 0;
    in >> value;
    if (value != MARK_KEY_CODE && value != -MARK_KEY_CODE && value != PING_KEY_CODE && value != -PING_KEY_CODE)
      m.hits.push_back(value);
  } else if (kind == "pair") {
    int character = 0, scan = 0;
    in >> character >> scan;
    if (!is_mark_pair(character, scan) && !is_ping_pair(character, scan)) m.pairs.emplace_back(character, scan);
  } else if (kind == "status") {
    std::string word;
    for (int& byte : probe.status) {
      in >> word;
      byte = static_cast<int>(std::stoul(word, nullptr, 16));
    }
  } else if (kind == "mark") {
    std::string word;
    in >> word;  // "held"
    while (in >> word && word != "status") m.held.push_back(static_cast<uint32_t>(std::stoul(word)));
    for (int& byte : m.status) {
      in >> word;
      byte = static_cast<int>(std::stoul(word, nullptr, 16));
    }
    return true;
  }
  return false;
}

// Reads and parses what the probe writes, line by line, until a mark line
// (true: mark) or after_line says a line was the one waited for (true: its
// line), or the timeout (false).
enum class probe_read { timed_out, mark, line };
template <typename Check>
probe_read read_probe_until(key_probe& probe, int timeout_ms, Check after_line) {
  const int64_t deadline = clock_ms() + timeout_ms;
  for (;;) {
    probe.unread += read_without_waiting(probe.output);
    size_t end = 0;
    while ((end = probe.unread.find('\n')) != std::string::npos) {
      const std::string line = probe.unread.substr(0, end);
      probe.unread.erase(0, end + 1);
      if (parse_line(probe, line)) return probe_read::mark;
      if (after_line(line)) return probe_read::line;
    }
    if (clock_ms() >= deadline) return probe_read::timed_out;
    sleep_ms(READ_POLL_MS);
  }
}

// Reads and parses what the probe wrote until a mark line or the timeout.
bool wait_for_mark(key_probe& probe, probe_mark* mark, int timeout_ms) {
  if (read_probe_until(probe, timeout_ms, [](const std::string&) { return false; }) != probe_read::mark) return false;
  *mark = probe.current;
  probe.current = probe_mark{};
  return true;
}
}  // namespace

bool wait_for_status(key_probe& probe, int mask, bool set) {
  return read_probe_until(probe, PROBE_WAIT_MS, [&](const std::string& line) {
           return ((probe.status[0] & mask) == mask) == set && line.rfind("status", 0) == 0;
         }) == probe_read::line;
}

bool wait_for_pairs(key_probe& probe, std::pair<int, int> pair, size_t count) {
  return read_probe_until(probe, PROBE_WAIT_MS, [&](const std::string&) {
           size_t seen = 0;
           for (const std::pair<int, int>& p : probe.current.pairs) seen += p == pair ? 1 : 0;
           return seen >= count;
         }) == probe_read::line;
}

bool await_key_probe(x_session& session, key_probe& probe) {
  // The window may show before the probe reads its keys: ping until one
  // reaches the keyboard buffer.
  const auto ping_pair = [](const std::string& line) {
    std::istringstream in(line);
    std::string kind;
    int character = -1, scan = -1;
    in >> kind >> character >> scan;
    return kind == "pair" && is_ping_pair(character, scan);
  };
  const int64_t deadline = clock_ms() + READY_WAIT_MS;
  do {
    focus_window(session, probe.window);
    if (!xdotool(session, "key F11")) return false;
    const int64_t left = std::clamp<int64_t>(deadline - clock_ms(), 0, READY_TRY_MS);
    if (read_probe_until(probe, static_cast<int>(left), ping_pair) == probe_read::line) {
      probe.current = probe_mark{};
      return true;
    }
  } while (clock_ms() < deadline);
  return false;
}

bool take_mark(x_session& session, key_probe& probe, probe_mark* mark) {
  focus_window(session, probe.window);
  if (!xdotool(session, "key F12")) return false;
  return wait_for_mark(probe, mark, PROBE_WAIT_MS);
}

void focus_window(x_session& session, Window window) {
  XSetInputFocus(session.display, window, RevertToParent, CurrentTime);
  XSync(session.display, False);
}

Window open_other_window(x_session& session) {
  Display* display = session.display;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, OTHER_WINDOW_SIZE,
                                            OTHER_WINDOW_SIZE, 0, 0, 0);
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}
