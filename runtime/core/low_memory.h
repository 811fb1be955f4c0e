// The byte array that stands for the classic 16-bit address space.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t EMULATED_LOW_MEMORY_SIZE = 1114099;

// Offsets of the regions placed in it.
constexpr size_t KEYBOARD_STATUS_OFFSET_1 = 0x417;
constexpr size_t KEYBOARD_STATUS_OFFSET_2 = 0x418;
constexpr size_t KEYBOARD_STATUS_OFFSET_3 = 0x496;
constexpr size_t KEYBOARD_BUFFER_OFFSET = 0x41A;
constexpr size_t BIOS_TICK_COUNT_OFFSET = 0x46C;
constexpr size_t LOW_STRING_AREA_OFFSET = 0x500;
constexpr size_t LOW_STRING_AREA_SIZE = 65536;
constexpr size_t TEXT_MEMORY_OFFSET = 0xB8000;
constexpr size_t TEXT_MEMORY_SIZE = 65536;

// Zero-filled at start-up; never freed.
extern uint8_t* emulated_low_memory;

// Allocates (once) and zero-fills the array. Out of memory is fatal.
void low_memory_init();
