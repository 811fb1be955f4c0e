// PRINT: strings onto the destination page with wrapping, scrolling of the
// view region, control characters and the held-back line end.
#pragma once
#include <cstdint>

#include "runtime/strings/string_store.h"

constexpr uint32_t BELL_DELAY_MS = 250;
constexpr int32_t TAB_STOP_WIDTH = 8;
constexpr int32_t PRINT_ZONE_WIDTH = 14;

// When non-zero every byte prints as a glyph. Off in this system.
extern int32_t control_chars_as_glyphs;

// The bell's pause goes through here (sleep_ms unless a test replaced it, to
// see the delays asked for without waiting them).
using bell_sleep_function = void (*)(uint32_t milliseconds);
extern bell_sleep_function bell_sleep_hook;

// Prints the bytes of s on the destination page; with newline 1 ends the
// line afterwards. Does nothing while an error is pending. s is not consumed.
void print_string(const string_descriptor* s, int32_t newline);

// Writes character c with the current attribute into the cell under the
// cursor; the cursor does not move.
void put_cell(int32_t c);

// Starts a new line first when s would not fit on the rest of the line.
void ensure_fits(const string_descriptor* s);

// Moves to the next 14-column print zone.
void zone_advance();
