// Fuzz target: the INPUT line editor fed random keys, for a list of one to
// four variables of the types INPUT reads.
//
// The runtime is set up once, as start-up does. Each input is a layout byte
// (newline flag, row and column of the prompt), a byte with the number of
// variables and one type byte per variable, then keys; byte 13 ends a line,
// and up to MAX_LINES lines are typed, each as one input_statement call after
// a "? " prompt. The editor runs on the fuzzer's own thread: the keyboard
// buffer is filled before the call and topped up from input_poll_hook, which
// the editor calls after every key poll. In that hook, and again after each
// line, the target checks against a model of the editor built on field
// judges written separately from the runtime (validator_oracle for floating
// point, integer_oracle for integers):
//   - the page shows the state before the prompt, "? " and the accepted text,
//     and nothing else changed (every cell compared, twice: against cells
//     worked out here when no scrolling is involved, and against the same
//     page with the accepted text printed once through PRINT);
//   - the cursor is after the text (and, after the line, where a final line
//     end puts it);
//   - every variable holds the value of its field of the accepted text, the
//     fields split at the commas outside quotes (a variable without a field
//     holds the value of an empty one), and no byte next to a variable is
//     written;
//   - during input the page is the source page too, the cursor is shown and
//     display is automatic; afterwards all three are restored, every key was
//     taken, and no string, temporary or page copy is left behind;
//   - no message box comes up, and the editor ends soon after Enter.
// Any failure prints the keys, the variables, the expected and the shown
// line, then traps.
//
// The editor's key poll yields instead of sleeping (set_up_input_runtime);
// inputs are kept to MAX_KEYS keys.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/descriptor_pool.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/page_services.h"
#include "runtime/text_screen/print_engine.h"
#include "tests/fuzz/integer_oracle.h"
#include "tests/fuzz/validator_oracle.h"
#include "tests/support/print_text.h"
#include "tests/support/runtime_setup.h"

namespace {

constexpr size_t MAX_KEYS = 60;   // keys of one execution, all lines together
constexpr size_t MAX_LINES = 4;
constexpr size_t BUFFER_PAIRS = 15;  // the keyboard buffer holds 15 pairs
constexpr size_t EXTRA_POLLS = 40;   // polls allowed beyond one per key
constexpr size_t MAX_VARIABLES = 4;
constexpr uint8_t VARIABLE_COUNT_MASK = 3;  // the count byte holds count - 1 in its low bits

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr uint8_t SCAN_ENTER = 28;
constexpr size_t TAB_SPAN = 8;
constexpr size_t LONGEST_LINE = 255;

constexpr int PAGE_COLUMNS = 80;
constexpr int PAGE_ROWS = 25;
constexpr uint8_t TEXT_ATTRIBUTE = 7;  // light grey on black

constexpr char PROMPT[] = "? ";
constexpr int16_t PROMPT_ROWS[] = {1, 2, 12, 21, 22, 23, 24, 25};
constexpr int16_t PROMPT_COLUMNS[] = {1, 1, 1, 1, 3, 20, 40, 60, 70, 72, 75, 77, 78, 79, 80, 80};

// Bytes that are not typed as themselves are mapped into this alphabet.
constexpr char KEY_ALPHABET[] = "0123456789012345678900011.-.-+eEeEdD&HhOo\",\b\b\t ";

// ------------------------------------------------------------- variables

enum variable_kind { KIND_FLOAT, KIND_INTEGER, KIND_STRING, KIND_FIXED_STRING };

struct variable_type {
  const char* name;
  uint32_t type_word;  // as the compiled program passes it in input_variable_types
  variable_kind kind;
  oracle_precision precision;  // floating point
  uint32_t width;              // integers: bits
  bool is_unsigned;            // integers
  size_t stored_bytes;         // numbers: bytes the value takes
};

constexpr uint32_t TYPE_DOUBLE_WORD = TYPE_FLOAT | 64;
constexpr uint32_t TYPE_EXTENDED_WORD = TYPE_FLOAT | 256;
constexpr size_t EXTENDED_BYTES = 10;  // the 80-bit value
constexpr uint32_t BITS_PER_BYTE = 8;
constexpr oracle_precision NO_PRECISION = oracle_precision::SINGLE;

// Indexed by the type byte of the input, modulo the number of types; 0 is
// the single variable the counting program reads.
constexpr variable_type VARIABLE_TYPES[] = {
    {"single", TYPE_SINGLE, KIND_FLOAT, oracle_precision::SINGLE, 0, false, sizeof(float)},
    {"double", TYPE_DOUBLE_WORD, KIND_FLOAT, oracle_precision::DOUBLE, 0, false, sizeof(double)},
    {"integer16", 16, KIND_INTEGER, NO_PRECISION, 16, false, 2},
    {"integer32", 32, KIND_INTEGER, NO_PRECISION, 32, false, 4},
    {"string", TYPE_STRING, KIND_STRING, NO_PRECISION, 0, false, 0},
    {"unsigned16", TYPE_UNSIGNED | 16, KIND_INTEGER, NO_PRECISION, 16, true, 2},
    {"unsigned32", TYPE_UNSIGNED | 32, KIND_INTEGER, NO_PRECISION, 32, true, 4},
    {"integer64", 64, KIND_INTEGER, NO_PRECISION, 64, false, 8},
    {"unsigned64", TYPE_UNSIGNED | 64, KIND_INTEGER, NO_PRECISION, 64, true, 8},
    {"integer8", 8, KIND_INTEGER, NO_PRECISION, 8, false, 1},
    {"unsigned8", TYPE_UNSIGNED | 8, KIND_INTEGER, NO_PRECISION, 8, true, 1},
    {"extended", TYPE_EXTENDED_WORD, KIND_FLOAT, oracle_precision::EXTENDED, 0, false, EXTENDED_BYTES},
    {"fixed string", TYPE_STRING, KIND_FIXED_STRING, NO_PRECISION, 0, false, 0},
    // LINE INPUT when it is the first variable: the line is taken whole.
    {"line input string", TYPE_STRING | TYPE_LINE_INPUT, KIND_STRING, NO_PRECISION, 0, false, 0},
};
constexpr size_t VARIABLE_TYPE_COUNT = sizeof VARIABLE_TYPES / sizeof VARIABLE_TYPES[0];

constexpr int32_t FIXED_STRING_LENGTH = 4;
constexpr size_t VARIABLE_SLOT_BYTES = 48;  // a variable (at most 32 bytes) and guard bytes after it
constexpr uint8_t GUARD_BYTE = 0xA5;        // also what a number holds before the input
constexpr char STRING_SENTINEL[] = "old";   // what a string holds before the input
constexpr char FIXED_SENTINEL[] = "old!";
static_assert(sizeof FIXED_SENTINEL - 1 == FIXED_STRING_LENGTH);

// Where a variable lives: numbers and the fixed-length text in bytes, a
// variable-length string in text. The descriptors are made once.
struct variable_slot {
  alignas(16) uint8_t bytes[VARIABLE_SLOT_BYTES];
  string_descriptor* text;
  string_descriptor* fixed;  // a fixed-length view over the first bytes
};

variable_slot slots[MAX_VARIABLES];

// ------------------------------------------------------------- keys

struct typed_key {
  uint8_t character;
  uint8_t scan;
};

typed_key key_from(const uint8_t* data, size_t size, size_t* i) {
  const uint8_t b = data[*i];
  if (b == 0) {  // an extended key: character 0 and the next byte as scan code
    const uint8_t scan = *i + 1 < size ? data[++*i] : 0;
    return {0, scan};
  }
  if (b == KEY_BACKSPACE || b == KEY_TAB || b == KEY_ESCAPE || (b >= 10 && b <= 12) || (b >= 28 && b <= 31)) {
    return {b, 0};
  }
  if ((b >= 32 && b < 127) || b == 0xFF) return {b, 0};
  // 7 (a 250 ms bell) and 13 (reserved for line ends) are never typed.
  return {static_cast<uint8_t>(KEY_ALPHABET[b % (sizeof KEY_ALPHABET - 1)]), 0};
}

struct script {
  bool newline = true;
  int16_t row = 1;
  int16_t column = 1;
  std::vector<const variable_type*> variables;  // variable 1 first
  std::vector<std::vector<typed_key>> lines;    // without the Enter that ends each
};

script script_from(const uint8_t* data, size_t size) {
  script s;
  s.lines.emplace_back();
  size_t i = 0;
  if (i < size) {
    const uint8_t layout = data[i++];
    s.newline = (layout & 1) == 0;
    s.row = PROMPT_ROWS[(layout >> 1) & 7];
    s.column = PROMPT_COLUMNS[layout >> 4];
  }
  // Missing bytes give one single variable.
  const size_t count = i < size ? (data[i++] & VARIABLE_COUNT_MASK) + 1u : 1u;
  for (size_t v = 0; v < count; ++v) {
    s.variables.push_back(&VARIABLE_TYPES[i < size ? data[i++] % VARIABLE_TYPE_COUNT : 0]);
  }
  size_t keys = 0;
  for (; i < size && keys < MAX_KEYS; ++i) {
    if (data[i] == KEY_ENTER) {
      if (s.lines.size() == MAX_LINES) break;
      s.lines.emplace_back();
      continue;
    }
    s.lines.back().push_back(key_from(data, size, &i));
    ++keys;
  }
  return s;
}

std::string describe_keys(const std::vector<typed_key>& keys) {
  std::string out;
  for (const typed_key& k : keys) {
    char one[24];
    if (k.character == 0 && k.scan != 0) {
      std::snprintf(one, sizeof one, "{0,%u}", k.scan);
    } else if (k.character >= 32 && k.character < 127 && k.character != '\\') {
      std::snprintf(one, sizeof one, "%c", k.character);
    } else {
      std::snprintf(one, sizeof one, "\\x%02x", k.character);
    }
    out += one;
  }
  return out;
}

// ------------------------------------------------------------- the model

const script* current_script = nullptr;

bool line_input_mode() {
  const uint32_t line_input = TYPE_STRING | TYPE_LINE_INPUT;
  return (current_script->variables.front()->type_word & line_input) == line_input;
}

struct split_line {
  std::vector<std::string> fields;  // at least one
  bool text_after_closing_quote = false;
};

// The fields of a line by the splitting rules: a comma outside quotes ends a
// field; a quote that starts a field opens it and the next quote closes it,
// taking neither quote into the field; after the closing quote nothing but
// a comma may follow; any other quote is text. LINE INPUT takes the line
// whole.
split_line split_fields(const std::string& line) {
  split_line split;
  split.fields.emplace_back();
  if (line_input_mode()) {
    split.fields.back() = line;
    return split;
  }
  enum { OUTSIDE, INSIDE, CLOSED } quotes = OUTSIDE;
  bool field_start = true;
  for (const char c : line) {
    if (c == ',' && quotes != INSIDE) {
      split.fields.emplace_back();
      quotes = OUTSIDE;
      field_start = true;
      continue;
    }
    if (c == '"' && field_start) {
      quotes = INSIDE;
      field_start = false;  // so the next quote closes the field, even right away ("")
      continue;
    }
    if (c == '"' && quotes == INSIDE) {
      quotes = CLOSED;
      continue;
    }
    if (quotes == CLOSED) {
      split.text_after_closing_quote = true;
      continue;
    }
    split.fields.back() += c;
    field_start = false;
  }
  return split;
}

// What a field's text means for a variable: whether it is accepted and the
// bytes the variable then holds (for strings their text, a fixed-length one
// padded with spaces).
struct field_value {
  bool accepted = false;
  std::string bytes;
  std::string reason;
};

std::string little_endian(uint64_t bits, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

template <typename T>
std::string bytes_of(const T& value, size_t count) {
  return std::string(reinterpret_cast<const char*>(&value), count);
}

field_value judge_field(const std::string& text, const variable_type& type) {
  field_value v;
  switch (type.kind) {
    case KIND_FLOAT: {
      const oracle_verdict verdict = judge_float_field(text, type.precision);
      v.accepted = verdict.accepted;
      v.reason = verdict.reason;
      if (type.precision == oracle_precision::SINGLE) v.bytes = bytes_of(verdict.single_value, type.stored_bytes);
      if (type.precision == oracle_precision::DOUBLE) v.bytes = bytes_of(verdict.double_value, type.stored_bytes);
      if (type.precision == oracle_precision::EXTENDED) {
        v.bytes = bytes_of(verdict.extended_value, type.stored_bytes);
      }
      break;
    }
    case KIND_INTEGER: {
      const integer_verdict verdict = judge_integer_field(text, type.width, type.is_unsigned);
      v.accepted = verdict.accepted;
      v.reason = verdict.reason;
      v.bytes = little_endian(verdict.bits, type.stored_bytes);
      break;
    }
    case KIND_STRING:
      v.accepted = true;
      v.bytes = text;
      break;
    case KIND_FIXED_STRING:
      v.accepted = text.size() <= static_cast<size_t>(FIXED_STRING_LENGTH);
      if (!v.accepted) v.reason = "longer than the fixed length";
      v.bytes = text.substr(0, FIXED_STRING_LENGTH);
      v.bytes.resize(FIXED_STRING_LENGTH, ' ');
      break;
  }
  return v;
}

// A line passes when it has no more fields than variables, nothing after a
// closing quote, and every field is accepted for its variable.
bool line_passes(const std::string& line) {
  const split_line split = split_fields(line);
  const auto& variables = current_script->variables;
  if (split.text_after_closing_quote || split.fields.size() > variables.size()) return false;
  for (size_t i = 0; i < split.fields.size(); ++i) {
    if (!judge_field(split.fields[i], *variables[i]).accepted) return false;
  }
  return true;
}

// Characters come off the end until the line passes; "" always does.
void settle_line(std::string* line) {
  while (!line->empty() && !line_passes(*line)) line->pop_back();
}

void type_character(std::string* accepted, char c) {
  if (accepted->size() >= LONGEST_LINE) return;
  *accepted += c;
  settle_line(accepted);
}

// The accepted text after each number of handled keys: states[k] after k.
std::vector<std::string> model_states(const std::vector<typed_key>& keys) {
  std::vector<std::string> states;
  std::string accepted;
  states.push_back(accepted);
  for (const typed_key& k : keys) {
    const bool two_characters = k.character == 0 && k.scan != 0;
    if (!two_characters) {
      const uint8_t c = k.character;
      if (c == KEY_BACKSPACE) {
        if (!accepted.empty()) {
          accepted.pop_back();
          settle_line(&accepted);
        }
      } else if (c == KEY_TAB) {
        const size_t spaces = TAB_SPAN - accepted.size() % TAB_SPAN;
        for (size_t i = 0; i < spaces; ++i) type_character(&accepted, ' ');
      } else if (!((c >= 10 && c <= 12) || (c >= 28 && c <= 31))) {
        type_character(&accepted, static_cast<char>(c));
      }
    }
    states.push_back(accepted);
  }
  return states;
}

// What each variable holds after the accepted text: the value of its field,
// or of an empty field when the text has no field for it.
std::vector<field_value> expected_values(const std::string& accepted) {
  const split_line split = split_fields(accepted);
  std::vector<field_value> values;
  for (size_t i = 0; i < current_script->variables.size(); ++i) {
    const std::string field = i < split.fields.size() ? split.fields[i] : std::string();
    values.push_back(judge_field(field, *current_script->variables[i]));
  }
  return values;
}

// ------------------------------------------------------------- pages

struct page_state {
  std::vector<uint8_t> cells;
  int16_t column = 0;
  int16_t row = 0;
  uint8_t pending_newline = 0;
};

page_state capture() {
  const image_record* p = destination_page.record;
  page_state s;
  s.cells.assign(p->cells, p->cells + static_cast<size_t>(p->width) * p->height * p->cell_bytes);
  s.column = p->cursor_column;
  s.row = p->cursor_row;
  s.pending_newline = p->pending_newline;
  return s;
}

void restore(const page_state& s) {
  image_record* p = destination_page.record;
  std::memcpy(p->cells, s.cells.data(), s.cells.size());
  p->cursor_column = s.column;
  p->cursor_row = s.row;
  p->pending_newline = s.pending_newline;
}


// The page as PRINT leaves it when the text is printed once on the page in
// state from; the live page is put back as it was.
page_state printed_once(const page_state& from, const std::string& text, bool line_end) {
  const page_state live = capture();
  restore(from);
  print_text(text, 0);
  if (line_end) print_text(std::string(), 1);
  const page_state printed = capture();
  restore(live);
  return printed;
}

// The cells with text written from (column, row) on, wrapping at the right
// edge, and a final line end when asked; false when a line end would leave
// the scrolling view (rows up to view_bottom) and scroll it, which is not
// modelled here.
bool written_without_scrolling(const page_state& from, const std::string& text, bool line_end, int view_bottom,
                               std::vector<uint8_t>* cells) {
  *cells = from.cells;
  int column = from.column;
  int row = from.row;
  bool owed = from.pending_newline != 0;
  for (const char c : text) {
    if (owed) {
      owed = false;
      column = 1;
      if (++row > view_bottom) return false;
    }
    const size_t cell = static_cast<size_t>(row - 1) * PAGE_COLUMNS + static_cast<size_t>(column - 1);
    (*cells)[cell * 2] = static_cast<uint8_t>(c);
    (*cells)[cell * 2 + 1] = TEXT_ATTRIBUTE;
    if (column < PAGE_COLUMNS) {
      ++column;
    } else {
      owed = true;
    }
  }
  return !line_end || row + 1 <= view_bottom;
}

std::string row_text(const std::vector<uint8_t>& cells, int row) {
  std::string out;
  for (int column = 0; column < PAGE_COLUMNS; ++column) {
    out += static_cast<char>(cells[(static_cast<size_t>(row - 1) * PAGE_COLUMNS + column) * 2]);
  }
  return out;
}

int32_t images_in_use() {
  int32_t n = 0;
  for (int32_t i = IMAGE_FIRST_NUMBER; i < image_table_next_unused; ++i) n += image_table[i].in_use;
  return n;
}

uint32_t live_descriptors() { return descriptor_pool.block_used - descriptor_pool.free_count; }

uint8_t buffer_index(uint32_t offset) {
  return std::atomic_ref<uint8_t>(emulated_low_memory[offset]).load(std::memory_order_acquire);
}

size_t buffered_pairs() {
  const int head = buffer_index(KEYBOARD_HEAD_OFFSET);
  const int tail = buffer_index(KEYBOARD_TAIL_OFFSET);
  const int span = KEYBOARD_BUFFER_END - KEYBOARD_BUFFER_FIRST;
  return static_cast<size_t>(((tail - head) % span + span) % span / 2);
}

// ------------------------------------------------------------- one line

struct line_run {
  const std::vector<typed_key>* keys = nullptr;  // ending with Enter
  std::vector<std::string> states;               // model: accepted after k keys
  page_state before_prompt;
  page_state after_prompt;
  bool newline = true;
  size_t pushed = 0;
  size_t consumed_at_last_poll = 0;
  size_t polls = 0;
  int32_t page_handle = 0;
  const char* phase = "";
};

line_run* current = nullptr;

// ------------------------------------------------------------- variables shown

// What variable index (0 for variable 1) holds: a number's bytes, a
// string's text.
std::string shown_value(size_t index) {
  const variable_slot& slot = slots[index];
  const variable_type& type = *current_script->variables[index];
  const string_descriptor* text = type.kind == KIND_STRING ? slot.text : slot.fixed;
  switch (type.kind) {
    case KIND_FLOAT:
    case KIND_INTEGER:
      return std::string(reinterpret_cast<const char*>(slot.bytes), type.stored_bytes);
    case KIND_STRING:
    case KIND_FIXED_STRING:
      if (text->length <= 0) return std::string();
      return std::string(reinterpret_cast<const char*>(text->data), static_cast<size_t>(text->length));
  }
  return std::string();
}

// The bytes of the slot after the variable are as they were laid out, and a
// fixed-length string still covers its own storage.
bool slot_intact(size_t index) {
  const variable_slot& slot = slots[index];
  const variable_type& type = *current_script->variables[index];
  // A number takes the bytes of its type word's width: an extended variable
  // holds its 80-bit value in the first 10 of 32.
  size_t used = 0;
  if (type.kind == KIND_FLOAT || type.kind == KIND_INTEGER) used = (type.type_word & TYPE_WIDTH) / BITS_PER_BYTE;
  if (type.kind == KIND_FIXED_STRING) {
    if (slot.fixed->data != slot.bytes || slot.fixed->length != FIXED_STRING_LENGTH) return false;
    used = FIXED_STRING_LENGTH;
  }
  if (type.kind == KIND_STRING) return true;
  for (size_t i = used; i < VARIABLE_SLOT_BYTES; ++i) {
    if (slot.bytes[i] != GUARD_BYTE) return false;
  }
  return true;
}

// A value for the failure report: the bytes and what they mean.
std::string describe_value(const std::string& bytes, const variable_type& type) {
  if (type.kind == KIND_STRING || type.kind == KIND_FIXED_STRING) return "\"" + printable_text(bytes) + "\"";
  std::string out;
  char piece[64];
  for (const char b : bytes) {
    std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned>(static_cast<uint8_t>(b)));
    out += piece;
  }
  if (bytes.size() != type.stored_bytes) return out;
  if (type.kind == KIND_INTEGER) {
    uint64_t bits = 0;
    for (size_t i = 0; i < bytes.size(); ++i) bits |= uint64_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
    if (type.is_unsigned) {
      std::snprintf(piece, sizeof piece, " (%llu)", static_cast<unsigned long long>(bits));
    } else {
      const uint32_t unused_bits = 64 - type.width;  // sign-extended from the top bit of the width
      const auto value = static_cast<int64_t>(bits << unused_bits) >> unused_bits;
      std::snprintf(piece, sizeof piece, " (%lld)", static_cast<long long>(value));
    }
  } else if (type.precision == oracle_precision::SINGLE) {
    float value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    std::snprintf(piece, sizeof piece, " (%.9g)", static_cast<double>(value));
  } else if (type.precision == oracle_precision::DOUBLE) {
    double value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    std::snprintf(piece, sizeof piece, " (%.17g)", value);
  } else {
    long double value = 0;
    std::memcpy(&value, bytes.data(), EXTENDED_BYTES);
    std::snprintf(piece, sizeof piece, " (%.21Lg)", value);
  }
  return out + piece;
}

[[noreturn]] void fail(const char* what, const std::string& expected_text, const page_state* shown) {
  std::fprintf(stderr, "\nEDITOR FAILURE (%s): %s\n", current->phase, what);
  std::fprintf(stderr, "  layout: prompt at column %d, row %d, newline %d\n", current_script->column,
               current_script->row, current_script->newline ? 1 : 0);
  for (size_t i = 0; i < current_script->lines.size(); ++i) {
    std::fprintf(stderr, "  line %zu keys: \"%s\"\n", i + 1, describe_keys(current_script->lines[i]).c_str());
  }
  std::fprintf(stderr, "  keys taken by the editor: %zu of %zu\n", current->consumed_at_last_poll,
               current->keys->size());
  std::fprintf(stderr, "  expected accepted text: \"%s\"\n", printable_text(expected_text).c_str());
  const std::vector<field_value> expected = expected_values(expected_text);
  for (size_t i = 0; i < current_script->variables.size(); ++i) {
    const variable_type& type = *current_script->variables[i];
    std::fprintf(stderr, "  variable %zu (%s): %s%s\n", i + 1, type.name,
                 describe_value(shown_value(i), type).c_str(), slot_intact(i) ? "" : ", bytes next to it written");
    std::fprintf(stderr, "    expected: %s\n", describe_value(expected[i].bytes, type).c_str());
    if (!expected[i].accepted) std::fprintf(stderr, "    refused by the model: %s\n", expected[i].reason.c_str());
  }
  if (shown != nullptr) {
    const int first = current->before_prompt.row;
    const int last = shown->row > first ? shown->row : first;
    for (int row = first; row <= last && row <= PAGE_ROWS; ++row) {
      std::fprintf(stderr, "  row %2d shown:  \"%s\"\n", row, printable_text(row_text(shown->cells, row)).c_str());
    }
    std::fprintf(stderr, "  cursor shown: column %d row %d pending %d\n", shown->column, shown->row,
                 shown->pending_newline);
  }
  __builtin_trap();
}

// A held line end (the cursor on the last column with the line end owed)
// that the page has and the printed text has not, or the other way round.
// EDITOR_FUZZ_HELD_LINE_END picks what happens: "check" (the default) fails;
// "repair" reports the first case and a running count, puts the printed
// state on the page and goes on, so that fuzzing can look past it; "ignore"
// does not compare it, so that what it does to later keys shows.
enum held_line_end_policy { HELD_LINE_END_CHECK, HELD_LINE_END_REPAIR, HELD_LINE_END_IGNORE };
held_line_end_policy held_line_end_mode = HELD_LINE_END_CHECK;
size_t held_line_end_repairs = 0;

void held_line_end_differs(const std::string& accepted, const page_state& printed, const page_state& shown) {
  if (held_line_end_mode == HELD_LINE_END_IGNORE) return;
  if (held_line_end_mode == HELD_LINE_END_CHECK) {
    fail("held line end differs from the accepted text printed once", accepted, &shown);
  }
  ++held_line_end_repairs;
  if (held_line_end_repairs == 1) {
    std::fprintf(stderr, "\nHELD LINE END lost (%s): page pending %d, printed once %d; accepted \"%s\"\n",
                 current->phase, shown.pending_newline, printed.pending_newline, printable_text(accepted).c_str());
    for (const auto& line : current_script->lines) {
      std::fprintf(stderr, "  keys: \"%s\"\n", describe_keys(line).c_str());
    }
  }
  if ((held_line_end_repairs & (held_line_end_repairs - 1)) == 0) {
    std::fprintf(stderr, "HELD LINE END repaired %zu times so far\n", held_line_end_repairs);
  }
  destination_page.record->pending_newline = printed.pending_newline;
}

// The page, cursor and variables after `handled` keys of the current line.
void check_progress(size_t handled, bool ended) {
  const std::string& accepted = current->states[handled];
  const page_state shown = capture();

  const std::vector<field_value> expected = expected_values(accepted);
  for (size_t i = 0; i < expected.size(); ++i) {
    if (!expected[i].accepted) fail("the model's accepted text has a refused field", accepted, &shown);
    if (shown_value(i) != expected[i].bytes) fail("a variable differs from its field's value", accepted, &shown);
    if (!slot_intact(i)) fail("a byte next to a variable was written", accepted, &shown);
  }

  std::vector<uint8_t> worked_out;
  const bool line_end = ended && current->newline;
  if (written_without_scrolling(current->before_prompt, PROMPT + accepted, line_end,
                                destination_page.record->view_bottom, &worked_out) &&
      worked_out != shown.cells) {
    fail("page is not the page before the prompt plus \"? \" and the accepted text", accepted, &shown);
  }
  const page_state printed = printed_once(current->after_prompt, accepted, line_end);
  if (printed.cells != shown.cells) fail("page differs from the accepted text printed once", accepted, &shown);
  if (printed.column != shown.column || printed.row != shown.row) {
    fail("cursor differs from the accepted text printed once", accepted, &shown);
  }
  if (printed.pending_newline != shown.pending_newline) held_line_end_differs(accepted, printed, shown);
}

bool buffer_has_room() { return buffered_pairs() < BUFFER_PAIRS; }

void feed_keys() {
  while (current->pushed < current->keys->size() && buffer_has_room()) {
    const typed_key k = (*current->keys)[current->pushed++];
    keyboard_buffer_push(k.character, k.scan);
  }
}

int intercept_message_box(const char* text, const char* caption, uint32_t /*style*/) {
  std::fprintf(stderr, "\nMESSAGE BOX during input: \"%s\": \"%s\"\n", caption != nullptr ? caption : "",
               text != nullptr ? text : "");
  __builtin_trap();
}

void set_up_runtime() {
  set_up_input_runtime();  // puts every seam back first
  message_box_hook = intercept_message_box;
}

// A page with something on every cell, so that a stray change shows.
void lay_out_page(const script& s) {
  image_record* p = destination_page.record;
  for (int i = 0; i < PAGE_COLUMNS * PAGE_ROWS; ++i) {
    p->cells[i * 2] = static_cast<uint8_t>('a' + (i * 7) % 26);
    p->cells[i * 2 + 1] = static_cast<uint8_t>(i % 3 == 0 ? 0x1E : TEXT_ATTRIBUTE);
  }
  p->cursor_column = s.column;
  p->cursor_row = s.row;
  p->pending_newline = 0;
}

// The variables' descriptors, made once; they stay for the whole process.
void make_variable_slots() {
  for (variable_slot& slot : slots) {
    slot.text = string_new(0, 0);
    slot.fixed = string_fixed_view(slot.bytes, FIXED_STRING_LENGTH, 0);
  }
}

// Every variable holds something other than what the input clears it to,
// with guard bytes after it, and is entered in the editor's tables.
void lay_out_variables(const script& s) {
  for (size_t i = 0; i < s.variables.size(); ++i) {
    variable_slot& slot = slots[i];
    const variable_type& type = *s.variables[i];
    std::memset(slot.bytes, GUARD_BYTE, sizeof slot.bytes);
    void* address = slot.bytes;
    if (type.kind == KIND_STRING) {
      string_assign(slot.text, string_from_text_length(STRING_SENTINEL, sizeof STRING_SENTINEL - 1));
      address = slot.text;
    }
    if (type.kind == KIND_FIXED_STRING) {
      std::memcpy(slot.bytes, FIXED_SENTINEL, FIXED_STRING_LENGTH);
      address = slot.fixed;
    }
    input_variable_types[i + 1] = type.type_word;
    input_variable_addresses[i + 1] = address;
  }
}

void run_line(const script& s, const std::vector<typed_key>& typed, size_t index) {
  std::vector<typed_key> keys = typed;
  keys.push_back({KEY_ENTER, SCAN_ENTER});
  line_run run;
  run.keys = &keys;
  run.states = model_states(typed);
  run.newline = s.newline;
  current = &run;
  lay_out_variables(s);

  image_record* page = destination_page.record;
  page->cursor_visible = 0;
  run.page_handle = get_destination_page();
  const int32_t source = get_source_page();
  const int32_t images = images_in_use();
  const uint32_t descriptors = live_descriptors();
  const uint32_t temporaries = temp_string_stack.count;

  run.before_prompt = capture();
  print_text(PROMPT, 0);
  run.after_prompt = capture();

  run.phase = index == 0 ? "line 1, typing" : "later line, typing";
  feed_keys();  // up to a full buffer before the call
  input_statement(static_cast<int32_t>(s.variables.size()), s.newline ? 1 : 0);
  run.phase = index == 0 ? "line 1, after Enter" : "later line, after Enter";

  if (run.pushed != keys.size() || buffered_pairs() != 0) fail("not every key was taken", run.states.back(), nullptr);
  run.consumed_at_last_poll = keys.size();
  check_progress(typed.size(), true);
  page = destination_page.record;
  if (pending_error.load() != 0) fail("an error is pending after the input", run.states.back(), nullptr);
  if (page->cursor_visible != 0) fail("cursor visibility not restored", run.states.back(), nullptr);
  if (get_destination_page() != run.page_handle) fail("destination page changed", run.states.back(), nullptr);
  if (get_source_page() != source) fail("source page not restored", run.states.back(), nullptr);
  if (autodisplay.load() != 1) fail("automatic display not restored", run.states.back(), nullptr);
  if (images_in_use() != images) fail("a page copy was left behind", run.states.back(), nullptr);
  if (live_descriptors() != descriptors) fail("a string descriptor was left behind", run.states.back(), nullptr);
  if (temp_string_stack.count != temporaries) fail("a temporary string was left behind", run.states.back(), nullptr);
  current = nullptr;
}

void report_held_line_end_repairs() {
  std::fprintf(stderr, "HELD LINE END repaired %zu times in this process\n", held_line_end_repairs);
}

}  // namespace

// Called by the editor after every key poll, with the just-read key (if any)
// not yet handled.
void input_poll_hook() {
  if (current == nullptr) return;
  ++current->polls;
  if (current->polls > current->keys->size() + EXTRA_POLLS) {
    fail("the editor did not end after Enter", current->states.back(), nullptr);
  }
  const size_t consumed = current->pushed - buffered_pairs();
  const bool read_one = consumed > current->consumed_at_last_poll;
  current->consumed_at_last_poll = consumed;
  const size_t handled = read_one ? consumed - 1 : consumed;
  const image_record* page = destination_page.record;
  if (page->cursor_visible != 1) fail("cursor hidden during input", current->states[handled], nullptr);
  if (autodisplay.load() != 1) fail("display not automatic during input", current->states[handled], nullptr);
  if (get_source_page() != get_destination_page()) {
    fail("source page is not the destination page during input", current->states[handled], nullptr);
  }
  check_progress(handled, false);
  feed_keys();
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* mode = std::getenv("EDITOR_FUZZ_HELD_LINE_END");
  if (mode != nullptr && std::strcmp(mode, "repair") == 0) {
    held_line_end_mode = HELD_LINE_END_REPAIR;
    std::atexit(report_held_line_end_repairs);
  }
  if (mode != nullptr && std::strcmp(mode, "ignore") == 0) held_line_end_mode = HELD_LINE_END_IGNORE;
  set_up_runtime();
  program_input_poll = input_poll_hook;
  make_variable_slots();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const script s = script_from(data, size);
  current_script = &s;
  key_queues_reset();
  lay_out_page(s);
  for (size_t i = 0; i < s.lines.size(); ++i) run_line(s, s.lines[i], i);
  current_script = nullptr;
  return 0;
}
