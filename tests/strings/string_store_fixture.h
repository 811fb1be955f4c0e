// A fresh low-memory array and string store for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/low_memory.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"
#include "tests/support/runtime_setup.h"

// Tests may expect exact counts and indexes because SetUp calls reset_runtime before each one, so
// nothing allocated by an earlier test shows up in them.
class string_store_test : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
};

inline std::string text_of(const string_descriptor* s) {
  return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// A permanent heap string holding text.
inline string_descriptor* permanent_heap_string(const std::string& text) {
  string_descriptor* s = string_new(static_cast<uint32_t>(text.size()), 0);
  // std::string::copy writes no terminator, so the text must be read by its length, as text_of
  // does.
  if (!text.empty()) text.copy(reinterpret_cast<char*>(s->data), text.size());
  return s;
}

// A temporary heap string holding text.
inline string_descriptor* temporary_heap_string(const std::string& text) {
  string_descriptor* s = string_new(static_cast<uint32_t>(text.size()), 1);
  if (!text.empty()) text.copy(reinterpret_cast<char*>(s->data), text.size());
  return s;
}

// A low-memory string holding text.
inline string_descriptor* low_string(const std::string& text, int32_t temporary) {
  string_descriptor* s = string_new_low(static_cast<uint32_t>(text.size()), temporary);
  if (!text.empty()) text.copy(reinterpret_cast<char*>(s->data), text.size());
  // Comes after the copy, so the text is already in place when the record is written; a string
  // without a record skips it.
  if (s->low_memory_record != nullptr) write_low_memory_record(s);
  return s;
}

// Compares addresses only, within the first free_count entries, so d may already have been
// released.
inline bool on_free_stack(const string_descriptor* d) {
  for (uint32_t i = 0; i < descriptor_pool.free_count; ++i) {
    if (descriptor_pool.free_stack[i] == d) return true;
  }
  return false;
}

// Counts on after the first match, which tells a descriptor released twice (2) from one released
// once (1).
inline uint32_t free_stack_occurrences(const string_descriptor* d) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < descriptor_pool.free_count; ++i) n += descriptor_pool.free_stack[i] == d ? 1 : 0;
  return n;
}

// The record words of a low-memory string or view.
inline uint16_t record_length(const string_descriptor* s) { return s->low_memory_record[0]; }
// Like record_length, needs a string whose low_memory_record is not null.
inline uint16_t record_offset(const string_descriptor* s) { return s->low_memory_record[1]; }
