// A judge of INPUT fields of integer variables for the fuzz targets: says
// whether a complete field text is acceptable for an integer of a given
// width and signedness, and which bits the variable then holds.
//
// It shares no code with the runtime's validator: the text is cut into sign,
// "&H"/"&O" prefix and digits by plain string tests, the digits are read with
// std::strtoull, and the range is checked against limits worked out from the
// width.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct integer_verdict {
  bool accepted = false;
  uint64_t bits = 0;   // the value in two's complement, cut to the width (0 when refused)
  std::string reason;  // why a text was refused, for the failure report
};

// width is 8, 16, 32 or 64.
integer_verdict judge_integer_field(std::string_view text, uint32_t width, bool is_unsigned);
