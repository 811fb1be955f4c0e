// String descriptors, their storage regions and temporary strings.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/low_memory.h"

struct string_descriptor {
  uint8_t* data;                       // first byte of the text
  int32_t length;                      // bytes; signed throughout
  uint8_t in_low_memory;               // text lives in low_string_area
  uint16_t* low_memory_record;         // 4-byte record (length, offset) or null
  uint16_t low_memory_record_offset;   // offset of that record in the low block
  uint32_t list_index;                 // slot in its region list
  uint8_t temporary;                   // listed in temp_string_stack
  uint32_t temporary_index;            // slot there; 0 = not listed
  uint8_t fixed_length;                // fixed-length view over storage it does not own
  uint8_t constant;                    // constant text it does not own
  void* record_binding;                // file record binding; always null here
};

constexpr uint32_t STRING_SLACK = 32;
constexpr uint32_t STRING_HEAP_INITIAL = 1048576;
constexpr uint32_t STRING_LIST_INITIAL_CAPACITY = 65535;
constexpr uint32_t DESCRIPTOR_BLOCK_RECORDS = 65536;
constexpr uint32_t LOW_STRING_TEXT_START = 256;
constexpr uint32_t LOW_STRING_RESERVED_TOP = 8;

// A dead slot of a region list or of temp_string_stack.
inline string_descriptor* const STRING_SLOT_DEAD = reinterpret_cast<string_descriptor*>(~uintptr_t{0});

// An array of descriptor pointers with a count; capacity + 1 slots.
struct string_list {
  string_descriptor** slots;
  uint32_t count;
  uint32_t capacity;
};

struct string_heap_region {
  uint8_t* base;
  uint32_t fill_offset;
  uint32_t capacity;
};

constexpr uint32_t LOW_STRING_RECORD_SIZE = 4;  // two 16-bit words: length, text offset
constexpr uint32_t LOW_STRING_RECORD_SLOTS = static_cast<uint32_t>(LOW_STRING_AREA_SIZE) / LOW_STRING_RECORD_SIZE;

struct low_string_region {
  uint8_t* base;          // emulated_low_memory + 0x500
  uint32_t fill_offset;   // next text, upwards from 256
  uint32_t record_top;    // lowest record in use; new ones go below it
  // Freed records between record_top and the reserved top bytes: a new
  // record takes one of them before the top goes down.
  uint32_t records_free;
  // 1 for each 4-byte record (by offset / 4) that a live string holds.
  uint8_t record_taken[LOW_STRING_RECORD_SLOTS];
};

extern string_list temp_string_stack;   // slot 0 unused; count starts at 1
extern string_list string_heap_list;
extern string_list low_string_list;
extern string_heap_region string_heap;
extern low_string_region low_string_area;

extern string_descriptor* newline_string;  // permanent, length 0, low memory
extern string_descriptor* space_string;    // permanent, one space, low memory

// Start-up: descriptor block, free stack, lists, heap, low area and the two
// permanent strings. Needs emulated_low_memory (made here if still missing).
// Calling it again releases the previous stores and starts afresh (tests);
// every descriptor made before then is gone.
void string_store_init();

string_descriptor* string_new(uint32_t size, int32_t temporary);
string_descriptor* string_new_low(uint32_t size, int32_t temporary);
string_descriptor* string_from_text_length(const char* text, int32_t length);
// Inline so that the length of a literal is known where it is called.
inline string_descriptor* string_from_text(const char* text) {
  return string_from_text_length(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0);
}
string_descriptor* string_fixed_view(void* address, int32_t length, int32_t temporary);
string_descriptor* string_make_temporary(string_descriptor* s);
string_descriptor* string_assign(string_descriptor* dest, string_descriptor* src);
string_descriptor* string_concat(string_descriptor* a, string_descriptor* b);
void string_free(string_descriptor* s);

void cleanup_temporaries_above(uint32_t base);
// Frees every temporary listed at or above slot base; returns keep. The test
// is inline so that a statement with no temporaries makes no call.
inline int32_t cleanup_temporaries(uint32_t base, int32_t keep) {
  if (temp_string_stack.count > base) cleanup_temporaries_above(base);
  return keep;
}

void string_heap_compact(uint32_t required);
void low_string_compact(uint32_t required);

int32_t string_equal(const string_descriptor* a, const string_descriptor* b);
int32_t string_not_equal(const string_descriptor* a, const string_descriptor* b);
int32_t string_greater(const string_descriptor* a, const string_descriptor* b);
int32_t string_less(const string_descriptor* a, const string_descriptor* b);
int32_t string_less_equal(const string_descriptor* a, const string_descriptor* b);
int32_t string_greater_equal(const string_descriptor* a, const string_descriptor* b);
