// Text helpers of the frame-data derivation: prefixes, trailing blanks, the
// integer fields of dates and fractions, and the lens text of a Nikon maker
// note. Every read stops at the end of its text; numbers never depend on
// the process locale.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kxengine {

bool startsWith(std::string_view text, std::string_view prefix);
void trimTrailingBlanks(std::string& text);

// scanf-like integer fields: in pattern, 'd' reads an integer as "%d" does
// (leading white space, a sign, digits; saturated to int), a blank matches
// any white space (none included), any other character itself. Returns the
// number of integers read before the first mismatch; at most count are
// written to out, the others keep their values.
int scanIntFields(std::string_view text, const char* pattern, int* out, int count);

// The four rationals "n/d, n/d, n/d, n/d" of a Nikon Lens tag: for each, the
// leading integer up to the next '/' over the one after it up to the next
// ',' (a denominator below 1 counts as 1); the next starts two characters
// after that ','. Values past the end of the text are 0.
std::array<double, 4> parseNikonLensRationals(std::string_view text);
// "Unknown 50mm F/1.8", "Unknown 17-55mm F/2.8" or "Unknown 18-55mm F/3.5-5.6"
// of focal min, focal max, aperture min, aperture max ("%g" numbers).
std::string nikonLensRangeName(const std::array<double, 4>& values);

} // namespace kxengine
