// The store that descriptors are carved from, and its free stack.
#pragma once
#include <cstdint>

#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

constexpr uint32_t DESCRIPTOR_FREE_STACK_INITIAL = 65536;

// One zero-filled block of records; blocks are chained so that a restart of
// the store can release them. A block is never released while the store runs.
struct descriptor_block {
  descriptor_block* previous;
  string_descriptor records[DESCRIPTOR_BLOCK_RECORDS];
};

struct descriptor_pool_state {
  descriptor_block* current_block;
  uint32_t block_used;              // records of current_block handed out
  string_descriptor** free_stack;   // released descriptors
  uint32_t free_count;
  uint32_t free_capacity;
};

extern descriptor_pool_state descriptor_pool;

// Slow paths: a new block, a larger free stack.
string_descriptor* descriptor_take_from_new_block();
void descriptor_release_growing(string_descriptor* d);

// A zeroed descriptor; null only when the store could not grow.
inline string_descriptor* descriptor_take() {
  if (descriptor_pool.free_count != 0) {
    string_descriptor* d = descriptor_pool.free_stack[--descriptor_pool.free_count];
    *d = string_descriptor{};
    return d;
  }
  if (descriptor_pool.current_block != nullptr && descriptor_pool.block_used < DESCRIPTOR_BLOCK_RECORDS) {
    return &descriptor_pool.current_block->records[descriptor_pool.block_used++];
  }
  return descriptor_take_from_new_block();
}

// Puts d on the free stack. A descriptor that holds a low-memory record
// gives it back first, whichever path releases it.
inline void descriptor_release(string_descriptor* d) {
  if (d->low_memory_record != nullptr) give_back_low_memory_record(d);
  if (descriptor_pool.free_count < descriptor_pool.free_capacity) {
    descriptor_pool.free_stack[descriptor_pool.free_count++] = d;
    return;
  }
  descriptor_release_growing(d);
}

// Start-up and restart: releases the old blocks and free stack, makes new ones.
void descriptor_pool_init();
