// Type words of INPUT variables.
#pragma once
#include <cstdint>

constexpr uint32_t TYPE_WIDTH = 0x1FF;          // bits 0-8: width in bits
constexpr uint32_t TYPE_LINE_INPUT = 1u << 9;
constexpr uint32_t TYPE_NO_STORE = 1u << 24;
constexpr uint32_t TYPE_UNSIGNED = 1u << 28;
constexpr uint32_t TYPE_FLOAT = 1u << 29;
constexpr uint32_t TYPE_STRING = 1u << 30;

constexpr uint32_t TYPE_SINGLE = TYPE_FLOAT | 32;  // 0x20000020
