// Descriptors come from large zero-filled blocks and are recycled through a
// free stack, so that statements do not call the general allocator.
#include "runtime/strings/descriptor_pool.h"

#include <cstdlib>

#include "runtime/core/runtime_errors.h"

descriptor_pool_state descriptor_pool = {};

namespace {
// The zero filling matters: descriptor_take hands out a block's records without clearing them.
descriptor_block* new_block(descriptor_block* previous) {
  auto* block = static_cast<descriptor_block*>(std::calloc(1, sizeof(descriptor_block)));
  if (block == nullptr) {
    raise_error(CRITICAL_DESCRIPTOR_FREE_STACK);
    return nullptr;
  }
  block->previous = previous;
  return block;
}
}  // namespace

void descriptor_pool_init() {
  // The first call finds the zeroed state, so the loop and the free after it do nothing. On a
  // restart, descriptors taken earlier dangle afterwards.
  descriptor_block* block = descriptor_pool.current_block;
  while (block != nullptr) {
    descriptor_block* previous = block->previous;
    std::free(block);
    block = previous;
  }
  std::free(descriptor_pool.free_stack);
  descriptor_pool = {};
  descriptor_pool.current_block = new_block(nullptr);
  descriptor_pool.free_stack =
      static_cast<string_descriptor**>(std::malloc(DESCRIPTOR_FREE_STACK_INITIAL * sizeof(string_descriptor*)));
  // free_capacity is still 0 here, so after a failure the next descriptor_release goes to
  // descriptor_release_growing, which tries the initial size again.
  if (descriptor_pool.free_stack == nullptr) {
    raise_error(CRITICAL_DESCRIPTOR_FREE_STACK);
    return;
  }
  descriptor_pool.free_capacity = DESCRIPTOR_FREE_STACK_INITIAL;
}

string_descriptor* descriptor_take_from_new_block() {
  descriptor_block* block = new_block(descriptor_pool.current_block);
  if (block == nullptr) return nullptr;
  descriptor_pool.current_block = block;
  // Record 0 is returned right here, so descriptor_take continues at index 1.
  descriptor_pool.block_used = 1;
  return &block->records[0];
}

void descriptor_release_growing(string_descriptor* d) {
  // Doubled in 64 bits: 65536 becomes 131072, while 2^31 would become 2^32, which no longer fits
  // free_capacity and is handled like a failed allocation.
  const uint64_t capacity = descriptor_pool.free_capacity == 0 ? uint64_t{DESCRIPTOR_FREE_STACK_INITIAL}
                                                               : uint64_t{descriptor_pool.free_capacity} * 2;
  void* grown = capacity > UINT32_MAX ? nullptr
                                      : std::realloc(descriptor_pool.free_stack, capacity * sizeof(string_descriptor*));
  if (grown == nullptr) {
    raise_error(CRITICAL_DESCRIPTOR_FREE_STACK);
    return;  // the descriptor is lost, nothing else is harmed
  }
  // Stored only after the check: a failed realloc leaves the old stack valid and still owned by
  // the pool.
  descriptor_pool.free_stack = static_cast<string_descriptor**>(grown);
  descriptor_pool.free_capacity = static_cast<uint32_t>(capacity);
  descriptor_pool.free_stack[descriptor_pool.free_count++] = d;
}
