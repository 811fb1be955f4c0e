#include "tests/e2e/platform/counted_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<int32_t> counted{0};
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool allocations_can_be_counted() { return false; }
#else
bool allocations_can_be_counted() { return true; }

// The C library's allocator, as the default operator new uses it, with a
// count on the way. The failure path keeps the standard contract (new
// handler, then bad_alloc) that the rest of the test binary expects.
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

void start_counting_allocations() {
  counted = 0;
  counting = true;
}

int32_t stop_counting_allocations() {
  counting = false;
  return counted.load();
}
