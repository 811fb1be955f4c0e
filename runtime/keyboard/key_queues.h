// Queues between key intake (window thread) and the program thread.
#pragma once
#include <cstdint>

// The keyboard buffer in low memory: head and tail run through 30..60.
constexpr uint8_t KEYBOARD_BUFFER_FIRST = 30;
constexpr uint8_t KEYBOARD_BUFFER_END = 62;
constexpr uint32_t KEYBOARD_HEAD_OFFSET = 0x41A;
constexpr uint32_t KEYBOARD_TAIL_OFFSET = 0x41C;

// Start-up: empties the queues so that the program starts with no keys.
void key_queues_reset();
