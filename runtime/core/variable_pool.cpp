/*
 * Serves zeroed storage by moving a fill pointer through calloc'd blocks; single variables are
 * never freed, only whole later blocks on a reset.
 */
#include "runtime/core/variable_pool.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/runtime_errors.h"

variable_pool_region variable_pool;

namespace {
// Old blocks stay allocated: variables in them live for the whole run.
bool take_block(size_t size) {
  uint8_t* block = static_cast<uint8_t*>(std::calloc(size, 1));
  if (block == nullptr) {
    // The pool is still untouched here, so it stays on its previous block.
    raise_error(CRITICAL_VARIABLE_POOL);
    return false;
  }
  if (variable_pool.block_count < VARIABLE_POOL_BLOCK_LIMIT) variable_pool.blocks[variable_pool.block_count++] = block;
  variable_pool.base = block;
  variable_pool.fill = block;
  variable_pool.end = block + size;
  variable_pool.block_size = size;
  return true;
}
}  // namespace

void variable_pool_init() {
  if (variable_pool.block_count == 0) {
    take_block(VARIABLE_POOL_INITIAL);
    return;
  }
  for (int32_t i = 1; i < variable_pool.block_count; ++i) std::free(variable_pool.blocks[i]);
  uint8_t* first = variable_pool.blocks[0];
  std::memset(first, 0, VARIABLE_POOL_INITIAL);
  // This clears the block list too, hence the first pointer saved above.
  variable_pool = {};
  variable_pool.blocks[0] = first;
  variable_pool.block_count = 1;
  variable_pool.base = first;
  variable_pool.fill = first;
  variable_pool.end = first + VARIABLE_POOL_INITIAL;
  variable_pool.block_size = VARIABLE_POOL_INITIAL;
}

void* variable_alloc(size_t size) {
  size = (size + VARIABLE_ALIGNMENT - 1) / VARIABLE_ALIGNMENT * VARIABLE_ALIGNMENT;
  // An exact fit counts as full: with 8 bytes left, a request for 8 opens a new block.
  if (variable_pool.fill + size >= variable_pool.end) {
    // A 100-byte request is 104 by now, so the 1048576-byte block is followed by one of 2097256.
    if (!take_block(size + 2 * variable_pool.block_size)) return nullptr;
  }
  void* storage = variable_pool.fill;
  variable_pool.fill += size;
  return storage;
}
