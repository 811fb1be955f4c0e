// Assignment and concatenation. A temporary source is consumed: its text is
// taken over when it lies in the destination's region, else copied and freed.
#include <algorithm>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_lists.h"
#include "runtime/strings/string_store.h"

namespace {
// The region a text-owning descriptor lives in.
struct region_view {
  string_list* list;
  uint8_t* base;
  uint64_t limit;  // offset from base that texts must not pass
  bool low;
};

region_view region_of(bool low) {
  if (low) return {&low_string_list, low_string_area.base, low_string_area.record_top, true};
  return {&string_heap_list, string_heap.base, string_heap.capacity, false};
}

uint32_t& fill_offset_of(const region_view& r) { return r.low ? low_string_area.fill_offset : string_heap.fill_offset; }

bool owns_region_text(const string_descriptor* d) { return d->fixed_length == 0 && d->constant == 0; }

// src is live in the list of region r.
bool listed_in(const string_descriptor* src, const region_view& r) {
  return owns_region_text(src) && (src->in_low_memory != 0) == r.low && src->list_index < r.list->count &&
         r.list->slots[src->list_index] == src;
}

void copy_text(string_descriptor* dest, const string_descriptor* src) {
  if (src->length > 0) std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
  dest->length = src->length;
}

// Copies n bytes into a text just made (the two never overlap). The short
// texts that statements join are copied inline: two possibly overlapping
// words cost less than the library call.
inline void copy_new_text(uint8_t* to, const uint8_t* from, size_t n) {
  constexpr size_t WORD = 8;
  constexpr size_t HALF_WORD = 4;
  if (n >= WORD && n <= 2 * WORD) {
    uint64_t head, tail;
    std::memcpy(&head, from, WORD);
    std::memcpy(&tail, from + n - WORD, WORD);
    std::memcpy(to, &head, WORD);
    std::memcpy(to + n - WORD, &tail, WORD);
  } else if (n >= HALF_WORD && n < WORD) {
    uint32_t head, tail;
    std::memcpy(&head, from, HALF_WORD);
    std::memcpy(&tail, from + n - HALF_WORD, HALF_WORD);
    std::memcpy(to, &head, HALF_WORD);
    std::memcpy(to + n - HALF_WORD, &tail, HALF_WORD);
  } else if (n < HALF_WORD) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// Frees a temporary source and refreshes dest's low-memory record.
string_descriptor* finish(string_descriptor* dest, string_descriptor* src) {
  if (src->temporary != 0) string_free(src);
  if (dest->low_memory_record != nullptr) write_low_memory_record(dest);
  return dest;
}

// dest gives up its slot and text and gets src's. No bytes move.
string_descriptor* take_over(string_descriptor* dest, string_descriptor* src) {
  string_list* list = src->in_low_memory != 0 ? &low_string_list : &string_heap_list;
  if (owns_region_text(dest)) list->slots[dest->list_index] = STRING_SLOT_DEAD;
  list->slots[src->list_index] = dest;
  dest->list_index = src->list_index;
  if (src->temporary_index != 0) {
    temp_string_stack.slots[src->temporary_index] = STRING_SLOT_DEAD;
    if (src->temporary_index + 1 == temp_string_stack.count) --temp_string_stack.count;
  }
  dest->data = src->data;
  dest->length = src->length;
  dest->in_low_memory = src->in_low_memory;
  dest->constant = 0;
  descriptor_release(src);
  if (dest->low_memory_record != nullptr) write_low_memory_record(dest);
  return dest;
}

// Moves dest to a new text at the end of its region (no slack) and copies src.
string_descriptor* relocate(string_descriptor* dest, string_descriptor* src) {
  const bool low = dest->in_low_memory != 0;
  region_view r = region_of(low);
  if (owns_region_text(dest)) r.list->slots[dest->list_index] = STRING_SLOT_DEAD;
  const uint32_t length = static_cast<uint32_t>(src->length);
  if (uint64_t{fill_offset_of(r)} + length > r.limit) {
    // Compaction may move src's text too (it is live in one of the lists).
    if (low) {
      low_string_compact(length);
    } else {
      string_heap_compact(length);
    }
    r = region_of(low);
    if (uint64_t{fill_offset_of(r)} + length > r.limit) return dest;
  }
  if (!region_list_append(r.list, dest, low ? CRITICAL_LOW_STRING_LIST : CRITICAL_STRING_HEAP_LIST)) return dest;
  uint32_t& fill = fill_offset_of(r);
  dest->data = r.base + fill;
  dest->constant = 0;
  fill += length;
  copy_text(dest, src);
  return finish(dest, src);
}

// src is longer than dest: grow in place when nothing live is in the way.
string_descriptor* grow(string_descriptor* dest, string_descriptor* src) {
  const region_view r = region_of(dest->in_low_memory != 0);
  string_list* list = r.list;
  const uint64_t new_end = static_cast<uint64_t>(dest->data - r.base) + static_cast<uint64_t>(src->length);
  const uint32_t index = dest->list_index;
  if (index + 1 == list->count) {
    if (new_end > r.limit) return relocate(dest, src);
    copy_text(dest, src);
    fill_offset_of(r) = static_cast<uint32_t>(new_end);
    return finish(dest, src);
  }
  // A temporary source is consumed, so dest may grow over its text.
  const bool skip_src = src->temporary != 0;
  for (uint32_t i = index + 1; i < list->count; ++i) {
    const string_descriptor* next = list->slots[i];
    if (next == STRING_SLOT_DEAD || (skip_src && next == src)) continue;
    if (dest->data + src->length > next->data) return relocate(dest, src);
    copy_text(dest, src);
    return finish(dest, src);
  }
  // Nothing live follows but perhaps src itself: keep src listed until it is
  // freed, so that a compaction or a heap move on the way still knows it.
  uint32_t cut = index + 1;
  if (skip_src && listed_in(src, r) && src->list_index > index) cut = src->list_index + 1;
  list->count = cut;
  if (new_end > r.limit) return relocate(dest, src);
  copy_text(dest, src);
  fill_offset_of(r) = static_cast<uint32_t>(new_end);
  return finish(dest, src);
}
}  // namespace

string_descriptor* string_assign(string_descriptor* dest, string_descriptor* src) {
  if (dest == src) return dest;  // consuming src would free dest itself
  if (dest->fixed_length != 0) {
    // The length of a fixed-length string never changes: pad or truncate.
    const int32_t copied = std::max(0, std::min(src->length, dest->length));
    if (copied > 0) std::memmove(dest->data, src->data, static_cast<size_t>(copied));
    if (dest->length > copied) std::memset(dest->data + copied, ' ', static_cast<size_t>(dest->length - copied));
    return finish(dest, src);
  }
  const bool dest_owns = dest->constant == 0;
  if (src->temporary != 0 && owns_region_text(src) && (!dest_owns || src->in_low_memory == dest->in_low_memory)) {
    return take_over(dest, src);
  }
  // A constant destination owns no text to write into: give it a heap text.
  if (!dest_owns) {
    dest->in_low_memory = 0;
    return relocate(dest, src);
  }
  if (src->length <= dest->length) {
    copy_text(dest, src);
    return finish(dest, src);
  }
  return grow(dest, src);
}

string_descriptor* string_concat(string_descriptor* a, string_descriptor* b) {
  if (b->length == 0) return a;
  if (a->length == 0) return b;
  // Two signed 32-bit lengths always sum within 32 unsigned bits; string_new
  // refuses a sum that no length can hold.
  const uint32_t total = static_cast<uint32_t>(a->length) + static_cast<uint32_t>(b->length);
  string_descriptor* joined = string_new(total, 1);
  if (joined == nullptr) return a;
  // Read the texts only now: making the new string may have moved them.
  copy_new_text(joined->data, a->data, static_cast<size_t>(a->length));
  copy_new_text(joined->data + a->length, b->data, static_cast<size_t>(b->length));
  if (a->temporary != 0) string_free(a);
  if (b != a && b->temporary != 0) string_free(b);
  return joined;
}
