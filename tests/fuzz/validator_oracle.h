// A second, separately written judge of INPUT fields of floating-point
// variables, for the fuzz targets: says whether a complete field text is
// acceptable and what value it stands for.
//
// It shares no code with the runtime's validator. The shape of a decimal
// number is matched by a table-driven automaton over character classes; the
// digit counts, the magnitude and the boundary digits are then worked out
// from the pieces of the text by plain string operations; "&H"/"&O" literals
// are read with std::from_chars.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class oracle_precision { SINGLE, DOUBLE, EXTENDED };

struct oracle_verdict {
  bool accepted = false;
  bool literal = false;   // an "&H"/"&O" literal (or "&", or the empty text)
  // The value the variable holds after an accepted text (0 otherwise).
  float single_value = 0.0f;
  double double_value = 0.0;
  long double extended_value = 0.0L;
  std::string reason;     // why a text was refused, for the failure report
};

// The longest field the oracle judges: the longest INPUT line.
constexpr size_t ORACLE_MAX_FIELD = 255;

oracle_verdict judge_float_field(std::string_view text, oracle_precision precision);

// The text as a C string literal body ("\x1b" for control bytes), for reports.
std::string printable_text(std::string_view text);
