// The fatal-error report of the spline routines (see splineroutines.h):
// standard output, numbers in the stream's default format.
#pragma once

#include <ostream>

// Writes an empty line and "<routine> - Fatal error!" and returns the
// stream for the detail lines.
std::ostream& splineFatalError(const char* routine);
