// Straightforward number-to-text conversions built on snprintf, step by step
// as the classic routine does them: the yardstick for the fast conversions.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// The scientific text brought to a three-digit exponent: a text one shorter
// than full_length gets a "0" before its last two characters.
inline void widen_exponent(char* text, size_t full_length) {
  const size_t length = std::strlen(text);
  // A text that already has full_length characters, such as one with a three-digit exponent,
  // passes unchanged. With full_length 14, " 1.500000E+07" has 13 characters and becomes "
  // 1.500000E+007".
  if (length + 1 != full_length) return;
  std::memmove(text + length - 1, text + length - 2, 3);  // the two digits and the zero byte
  text[length - 2] = '0';
}

// Builds the fixed conversion, e.g. "% .3f" or "% .05f", character by character.
inline void fixed_conversion(char* conversion, int decimals, bool two_digits) {
  // The longest result, such as "% .16f" with its zero byte, takes 7 of the caller's 8 bytes.
  // Without two_digits, decimals must stay below 10, because the tens digit is dropped.
  int n = 0;
  conversion[n++] = '%';
  conversion[n++] = ' ';
  conversion[n++] = '.';
  if (two_digits) conversion[n++] = static_cast<char>('0' + decimals / 10);
  conversion[n++] = static_cast<char>('0' + decimals % 10);
  conversion[n++] = 'f';
  conversion[n] = '\0';
}

inline int reference_significant_digits(const char* text, int digits, int last) {
  // Stopping at index 1 keeps the sign position out of the walk. " 1.500000" with digits 7 loses
  // five zeros and gives 2; a zero value gives 0.
  for (int p = last; p >= 1; --p) {
    if (text[p] == '0') {
      --digits;
      continue;
    }
    if (text[p] == '.') continue;
    break;
  }
  return digits;
}

inline std::string reference_plain(double x, int decimals, bool two_digits) {
  char conversion[8];
  fixed_conversion(conversion, decimals, two_digits);
  char out[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, sizeof out, conversion, x);
#pragma GCC diagnostic pop
  std::string text(out);
  // Index 0 holds the blank or minus, so a leading zero sits at index 1: " 0.5" becomes " .5".
  if (text.size() > 1 && text[1] == '0') text.erase(1, 1);
  return text;
}

inline std::string reference_single_to_text(float value) {
  const double x = value;
  char text[32];
  std::snprintf(text, sizeof text, "% .6E", x);
  widen_exponent(text, 14);
  const int digits = reference_significant_digits(text, 7, 8);
  if (digits == 0) return " 0";
  int e = (text[11] - '0') * 100 + (text[12] - '0') * 10 + (text[13] - '0');
  if (text[10] == '-') e = -e;
  // The second test is true when the plain form would need more than 7 decimals. 1.2345E-04 has 5
  // digits and e = -4, and -9 is below -8; 1E-07 gives exactly -8 and stays plain.
  if (e >= 7 || e - digits < -8) {
    std::string out = digits == 1 ? std::string(text, 2) : std::string(text, static_cast<size_t>(digits) + 2);
    out += 'E';
    out += text[10];
    out += std::abs(e) > 99 ? std::string(text + 11, 3) : std::string(text + 12, 2);
    return out;
  }
  // 123.456 has 6 digits and e = 2, so 3 decimals; 100 gives -2, which is raised to 0.
  int decimals = digits - e - 1;
  if (decimals < 0) decimals = 0;
  return reference_plain(x, decimals, false);
}

inline std::string reference_double_to_text(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "% .15E", x);
  widen_exponent(text, 23);
  // Index 17 is the sixteenth digit. After rounding to 15 digits the tail moves up one place and a
  // '0' fills the gap, so the fixed indexes below still fit.
  if (text[17] == '9') {
    std::snprintf(text, sizeof text, "% .14E", x);
    widen_exponent(text, 22);
    std::memmove(text + 18, text + 17, std::strlen(text + 17) + 1);
    text[17] = '0';
  }
  text[18] = 'D';
  const int digits = reference_significant_digits(text, 16, 17);
  if (digits == 0) return " 0";
  int e = (text[20] - '0') * 100 + (text[21] - '0') * 10 + (text[22] - '0');
  if (text[19] == '-') e = -e;
  if (e >= 16 || e - digits < -17) {
    std::string out = digits == 1 ? std::string(text, 2) : std::string(text, static_cast<size_t>(digits) + 2);
    out += text[18];
    out += text[19];
    out += std::abs(e) > 99 ? std::string(text + 20, 3) : std::string(text + 21, 2);
    return out;
  }
  int decimals = digits - e - 1;
  if (decimals < 0) decimals = 0;
  if (decimals > 16) decimals = 16;
  return reference_plain(x, decimals, true);
}
