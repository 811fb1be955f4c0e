#include "runtime/core/low_memory.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"

uint8_t* emulated_low_memory = nullptr;

void low_memory_init() {
  if (emulated_low_memory == nullptr) {
    emulated_low_memory = static_cast<uint8_t*>(std::calloc(EMULATED_LOW_MEMORY_SIZE, 1));
    if (emulated_low_memory == nullptr) raise_error(CRITICAL_LOW_MEMORY);
    return;
  }
  std::memset(emulated_low_memory, 0, EMULATED_LOW_MEMORY_SIZE);
}
