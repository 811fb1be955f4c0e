// The buffer swaps of a program started with the swap-counting shim
// preloaded (tests/e2e/swap_count_shim.cpp): a file of one 64-bit counter,
// mapped here and in the program. Made before the program starts, removed
// when this goes.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class swap_counter {
 public:
  swap_counter();
  ~swap_counter();
  swap_counter(const swap_counter&) = delete;
  swap_counter& operator=(const swap_counter&) = delete;

  bool ready() const { return counter != nullptr; }
  uint64_t swaps() const { return counter == nullptr ? 0 : counter->load(); }
  // The words that start the program through /usr/bin/env with the shim
  // preloaded, the executable last.
  std::vector<std::string> env_arguments(const char* executable) const;

 private:
  std::string path;
  std::atomic<uint64_t>* counter = nullptr;
};

constexpr char ENV_EXECUTABLE[] = "/usr/bin/env";
