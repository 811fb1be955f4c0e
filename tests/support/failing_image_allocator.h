// Makes one allocation of the image table, the images or the page copies fail
// (through image_allocator_hooks); the others go to the C library.
#pragma once
#include <cstdint>

// The nth allocation from this call on (1: the next one) gets null.
void fail_image_allocation(int32_t nth);
// Counts allocations without failing any.
void count_image_allocations();
// Allocations asked for since the last of the two calls above.
int32_t image_allocations_asked();
