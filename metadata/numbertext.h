// Locale-free number text for the reader: printing and parsing always use a
// dot as the decimal separator, whatever the process locale, so no caller
// ever needs setlocale (which is process-wide and unsafe off the GUI thread).
#pragma once

#include <string>

namespace kxexif {

// printf "%.*f".
std::string formatFixed(double value, int precision);
// printf "%+.*f": the sign is always shown.
std::string formatSignedFixed(double value, int precision);
// printf "%g".
std::string formatGeneral(double value);

// scanf "%lf" at text[0..length): leading white space, a sign, a decimal or
// "inf"/"nan" number. Returns the characters used, 0 when no number starts there.
int scanDouble(const char* text, int length, double& value);
// scanf "%lf-%lf": the number of values read (0, 1 or 2); unread values are
// left as they were.
int scanDoublePair(const char* text, int length, double& first, double& second);
// atoi: leading white space, a sign and digits; 0 without digits. Values
// beyond int saturate instead of overflowing.
int leadingInt(const char* text, int length);

// scanf of a pattern of "%d" conversions and literal characters (a blank
// in the pattern matches any white space, as does the start of each
// conversion): the number of values read before the first mismatch. At
// most maxValues values are stored; each saturates as leadingInt does.
int scanInts(const char* text, int length, const char* pattern, int* values, int maxValues);

// Truncation toward zero that never overflows: NaN gives 0, values beyond
// int give INT_MIN or INT_MAX.
int truncateToInt(double value);

} // namespace kxexif
