/*
 * Gathers scan-code bytes through the hook; each take swaps the vector out under
 * keyboard_state_lock, so no byte is handed over twice.
 */
#include "tests/support/scan_code_tap.h"

#include "runtime/keyboard/key_queues.h"

namespace {
std::vector<uint8_t> recorded;  // under keyboard_state_lock, as the hook is called

void record(uint8_t byte) { recorded.push_back(byte); }
}  // namespace

void start_scan_code_tap() {
  recorded.clear();
  scan_code_hook = record;
}

std::vector<uint8_t> take_scan_code_tap() {
  std::vector<uint8_t> taken;
  pthread_mutex_lock(&keyboard_state_lock);
  taken.swap(recorded);
  pthread_mutex_unlock(&keyboard_state_lock);
  return taken;
}
