// Bump allocator for the program's variables.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t VARIABLE_POOL_INITIAL = 1048576;
constexpr size_t VARIABLE_ALIGNMENT = 8;

// Blocks grow geometrically, so a handful are ever made; each is kept here.
constexpr int32_t VARIABLE_POOL_BLOCK_LIMIT = 64;

struct variable_pool_region {
  uint8_t* base;        // current block
  uint8_t* fill;        // next free byte
  uint8_t* end;         // end of the current block
  size_t block_size;    // size of the current block
  uint8_t* blocks[VARIABLE_POOL_BLOCK_LIMIT];  // every block taken, oldest first
  int32_t block_count;
};

extern variable_pool_region variable_pool;

// Start-up: the first block. Again (a reset): the first block again, zeroed
// and empty, the later ones released; a variable made in the first block
// keeps valid storage. Out of memory is critical error 504.
void variable_pool_init();
// size rounded up to 8; a full block is followed by one of size + 2 x the last.
void* variable_alloc(size_t size);
