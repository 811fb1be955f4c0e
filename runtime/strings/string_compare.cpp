// Byte comparisons of strings: -1 true, 0 false. Bytes compare unsigned.
#include <algorithm>
#include <cstring>

#include "runtime/strings/string_store.h"

namespace {
// Orders strings by their shared leading bytes and, when those match, by length, so a prefix sorts
// before the longer string. Equality checks the lengths first and reads bytes only when they
// agree. Greater swaps the operands of less_than, and the two inclusive forms negate it. Operands
// are only read, so a temporary one is still listed afterwards.
constexpr int32_t TRUE_VALUE = -1;
constexpr int32_t FALSE_VALUE = 0;

int32_t truth(bool value) { return value ? TRUE_VALUE : FALSE_VALUE; }

bool less_than(const string_descriptor* a, const string_descriptor* b) {
  const int32_t common = std::max(0, std::min(a->length, b->length));
  const int order = common > 0 ? std::memcmp(a->data, b->data, static_cast<size_t>(common)) : 0;
  if (order != 0) return order < 0;
  // "AB" against "ABC" finds its 2 common bytes equal, then 2 < 3 makes it less.
  return a->length < b->length;
}

bool equal(const string_descriptor* a, const string_descriptor* b) {
  if (a->length != b->length) return false;
  return a->length <= 0 || std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0;
}
}  // namespace

int32_t string_equal(const string_descriptor* a, const string_descriptor* b) { return truth(equal(a, b)); }

int32_t string_not_equal(const string_descriptor* a, const string_descriptor* b) { return truth(!equal(a, b)); }

int32_t string_less(const string_descriptor* a, const string_descriptor* b) { return truth(less_than(a, b)); }

int32_t string_greater(const string_descriptor* a, const string_descriptor* b) { return truth(less_than(b, a)); }

int32_t string_less_equal(const string_descriptor* a, const string_descriptor* b) {
  return truth(a->length == 0 || !less_than(b, a));
}

int32_t string_greater_equal(const string_descriptor* a, const string_descriptor* b) {
  return truth(b->length == 0 || !less_than(a, b));
}
