#include "runtime/core/low_memory.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"

uint8_t* emulated_low_memory = nullptr;

namespace {
// Page-aligned, so that the regions at round offsets (the text pages at
// 0xB8000) start on cache-line and page boundaries: block moves of their rows
// run at full speed.
constexpr size_t LOW_MEMORY_ALIGNMENT = 4096;
constexpr size_t LOW_MEMORY_ALLOCATION =
    (EMULATED_LOW_MEMORY_SIZE + LOW_MEMORY_ALIGNMENT - 1) / LOW_MEMORY_ALIGNMENT * LOW_MEMORY_ALIGNMENT;
}  // namespace

void low_memory_init() {
  if (emulated_low_memory == nullptr) {
    emulated_low_memory = static_cast<uint8_t*>(std::aligned_alloc(LOW_MEMORY_ALIGNMENT, LOW_MEMORY_ALLOCATION));
    if (emulated_low_memory == nullptr) {
      raise_error(CRITICAL_LOW_MEMORY);
      return;
    }
  }
  std::memset(emulated_low_memory, 0, EMULATED_LOW_MEMORY_SIZE);
}
