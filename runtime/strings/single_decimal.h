// Exact decimal digits of single-precision values, with printf's rounding
// (to nearest, ties to even), for the number-text fast path.
#pragma once
#include <cstdint>

// "% .6E" of |value| widened to a double, written at text: digit, '.', six
// digits, 'E', exponent sign, two exponent digits (all a single needs).
// Returns the length, or 0 when the fast path does not cover the value.
int single_scientific_magnitude(char* text, float value);

// "% .Nf" of |value| widened to a double with N = decimals (0..9), written at
// text. Returns the length, or 0 when the fast path does not cover the value.
int single_fixed_magnitude(char* text, float value, int decimals);
