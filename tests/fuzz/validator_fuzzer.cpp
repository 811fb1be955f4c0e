// Fuzz target: store_input_field for floating-point variables against the
// separately written judge of tests/fuzz/validator_oracle.
//
// The input bytes become one field text (at most one line, 255 bytes), drawn
// from an alphabet that favours the characters numbers are made of. Every
// text is judged as a single, a double and an extended field, and once more
// with TYPE_NO_STORE; any difference in the verdict, in the stored bytes or
// in bytes beyond the variable traps after printing the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/keyboard/input_types.h"
#include "runtime/keyboard/input_validation.h"
#include "runtime/strings/string_store.h"
#include "tests/fuzz/validator_oracle.h"

namespace {

constexpr uint32_t TYPE_DOUBLE_FIELD = TYPE_FLOAT | 64;
constexpr uint32_t TYPE_EXTENDED_FIELD = TYPE_FLOAT | 256;
constexpr size_t EXTENDED_VALUE_BYTES = 10;
constexpr size_t VARIABLE_ROOM = 32;
constexpr uint8_t UNTOUCHED_BYTE = 0xA5;

// Bytes that stand for themselves; every other byte is mapped into
// BIASED_ALPHABET (a few raw bytes stay, so that odd bytes are seen too).
constexpr char KEPT_CHARACTERS[] = "0123456789.-+eEdD&HhOoaAbBcCfFgGxz ,\"";
constexpr char BIASED_ALPHABET[] =
    "0123456789012345678900001111199"
    "...---+eeEEdD&&HhOo"
    "AaFfG \"";

char field_character(uint8_t byte) {
  if (byte == 0x00 || byte == 0x1B || byte == 0xFF) return static_cast<char>(byte);
  if (byte != 0 && std::strchr(KEPT_CHARACTERS, byte) != nullptr) return static_cast<char>(byte);
  return BIASED_ALPHABET[byte % (sizeof BIASED_ALPHABET - 1)];
}

struct precision_case {
  const char* name;
  uint32_t type;
  oracle_precision precision;
  size_t bytes;  // what the variable holds
};

constexpr precision_case CASES[] = {
    {"single", TYPE_SINGLE, oracle_precision::SINGLE, sizeof(float)},
    {"double", TYPE_DOUBLE_FIELD, oracle_precision::DOUBLE, sizeof(double)},
    {"extended", TYPE_EXTENDED_FIELD, oracle_precision::EXTENDED, EXTENDED_VALUE_BYTES},
};

[[noreturn]] void disagree(const std::string& text, const precision_case& c, const char* what,
                           const oracle_verdict& expected, const uint8_t* variable) {
  std::fprintf(stderr, "\nDISAGREEMENT (%s field): %s\n  text: \"%s\" (%zu bytes)\n", c.name, what,
               printable_text(text).c_str(), text.size());
  std::fprintf(stderr, "  oracle: %s%s%s\n", expected.accepted ? "accept" : "refuse",
               expected.reason.empty() ? "" : " - ", expected.reason.c_str());
  if (expected.accepted) {
    std::fprintf(stderr, "  oracle value: single %.9g, double %.17g, extended %.21Lg\n",
                 static_cast<double>(expected.single_value), expected.double_value, expected.extended_value);
  }
  std::fprintf(stderr, "  variable bytes:");
  for (size_t i = 0; i < c.bytes; ++i) std::fprintf(stderr, " %02x", variable[i]);
  std::fprintf(stderr, "\n");
  __builtin_trap();
}

// Runs the validator on text held in a buffer of exactly its length, so that
// a read past the field's end is caught by the address sanitizer.
int32_t validate(const std::string& text, uint32_t type, uint8_t* variable) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[text.size() + (text.empty() ? 1 : 0)]);
  if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
  string_descriptor field{};
  field.data = exact.get();
  field.length = static_cast<int32_t>(text.size());
  return store_input_field(&field, type, variable);
}

bool untouched_from(const uint8_t* variable, size_t first) {
  for (size_t i = first; i < VARIABLE_ROOM; ++i) {
    if (variable[i] != UNTOUCHED_BYTE) return false;
  }
  return true;
}

bool all_zero(const uint8_t* variable, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (variable[i] != 0) return false;
  }
  return true;
}

void check(const std::string& text, const precision_case& c) {
  const oracle_verdict expected = judge_float_field(text, c.precision);

  alignas(16) uint8_t variable[VARIABLE_ROOM];
  std::memset(variable, UNTOUCHED_BYTE, sizeof variable);
  const int32_t result = validate(text, c.type, variable);
  if (result != 0 && result != 1) disagree(text, c, "result is neither 0 nor 1", expected, variable);
  if ((result == 1) != expected.accepted) {
    disagree(text, c, expected.accepted ? "validator refuses, oracle accepts" : "validator accepts, oracle refuses",
             expected, variable);
  }
  if (!untouched_from(variable, c.bytes)) disagree(text, c, "bytes beyond the variable written", expected, variable);
  if (expected.accepted) {
    uint8_t wanted[VARIABLE_ROOM] = {};
    switch (c.precision) {
      case oracle_precision::SINGLE: std::memcpy(wanted, &expected.single_value, sizeof(float)); break;
      case oracle_precision::DOUBLE: std::memcpy(wanted, &expected.double_value, sizeof(double)); break;
      case oracle_precision::EXTENDED: std::memcpy(wanted, &expected.extended_value, EXTENDED_VALUE_BYTES); break;
    }
    if (std::memcmp(wanted, variable, c.bytes) != 0) disagree(text, c, "stored value differs", expected, variable);
  } else if (!all_zero(variable, c.bytes)) {
    // A refused field leaves the variable at the zero its first step stored.
    disagree(text, c, "refused field left the variable nonzero", expected, variable);
  }

  // Validated the same, never written.
  std::memset(variable, UNTOUCHED_BYTE, sizeof variable);
  const int32_t unstored = validate(text, c.type | TYPE_NO_STORE, variable);
  if (unstored != result) disagree(text, c, "TYPE_NO_STORE changes the verdict", expected, variable);
  if (!untouched_from(variable, 0)) disagree(text, c, "TYPE_NO_STORE variable written", expected, variable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ORACLE_MAX_FIELD) size = ORACLE_MAX_FIELD;
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = field_character(data[i]);
  for (const precision_case& c : CASES) check(text, c);
  return 0;
}
