#include "tests/support/failing_image_allocator.h"

#include <cstdlib>

#include "runtime/text_screen/image_record.h"

namespace {
// The count is raised before it is compared, so the first call is number 1 and 0 matches none.
constexpr int32_t NO_FAILURE = 0;

int32_t failing_call = NO_FAILURE;
int32_t calls_asked = 0;

// True when this call is the one that must fail.
bool take_call() { return ++calls_asked == failing_call; }

void* failing_zeroed(size_t count, size_t size) { return take_call() ? nullptr : std::calloc(count, size); }
void* failing_plain(size_t size) { return take_call() ? nullptr : std::malloc(size); }
void* failing_resized(void* memory, size_t size) {
  return take_call() ? nullptr : std::realloc(memory, size);
}

void install(int32_t nth) {
  failing_call = nth;
  calls_asked = 0;
  image_allocator_hooks = {failing_zeroed, failing_plain, failing_resized};
}
}  // namespace

void fail_image_allocation(int32_t nth) { install(nth); }

void count_image_allocations() { install(NO_FAILURE); }

int32_t image_allocations_asked() { return calls_asked; }

