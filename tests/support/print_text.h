// Printing a test's own text on the destination page without the string
// store: a constant descriptor over the text.
#pragma once
#include <string>

#include "runtime/strings/string_store.h"
#include "runtime/text_screen/print_engine.h"

// A descriptor over the bytes of text; text must outlive it.
inline string_descriptor descriptor_of(const std::string& text) {
  string_descriptor d{};
  d.data = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
  d.length = static_cast<int32_t>(text.size());
  d.constant = 1;
  return d;
}

inline void print_text(const std::string& text, int32_t newline) {
  const string_descriptor d = descriptor_of(text);
  print_string(&d, newline);
}
