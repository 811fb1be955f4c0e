// Numbers as text in the classic style: a space where a minus sign would be,
// no redundant zeros, '.5' for values below 1, an exponent form for large and
// very small values. Each returns a new temporary string (string_new).
// Program thread only: the conversions share a static scratch buffer.
#pragma once
#include <cstdint>

#include "runtime/strings/string_store.h"

// Room asked of string_new for each result.
constexpr uint32_t SINGLE_TEXT_ROOM = 16;
constexpr uint32_t DOUBLE_TEXT_ROOM = 32;
constexpr uint32_t INT64_TEXT_ROOM = 20;
constexpr uint32_t INT32_TEXT_ROOM = 11;
constexpr uint32_t INT16_TEXT_ROOM = 6;
constexpr uint32_t INT8_TEXT_ROOM = 4;
constexpr uint32_t UINT64_TEXT_ROOM = 21;
constexpr uint32_t UINT32_TEXT_ROOM = 11;
constexpr uint32_t UINT16_TEXT_ROOM = 6;
constexpr uint32_t UINT8_TEXT_ROOM = 4;

// 7 significant digits, exponent letter "E" (' 1', ' .5', ' 1E+07').
string_descriptor* single_to_text(float x);
// 16 significant digits (15 when the 16th would be 9), exponent letter "D".
string_descriptor* double_to_text(double x);
// Rounded to a double first.
string_descriptor* extended_to_text(long double x);

// Signed: a space or '-', then the digits. Unsigned: always a space first.
string_descriptor* int64_to_text(int64_t x);
string_descriptor* int32_to_text(int32_t x);
string_descriptor* int16_to_text(int16_t x);
string_descriptor* int8_to_text(int8_t x);
string_descriptor* uint64_to_text(uint64_t x);
string_descriptor* uint32_to_text(uint32_t x);
string_descriptor* uint16_to_text(uint16_t x);
string_descriptor* uint8_to_text(uint8_t x);
