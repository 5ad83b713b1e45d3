// The spline library: one-dimensional interpolation and approximation over
// caller-owned arrays of double. Only the spline curve classes use it (the
// cubic, quadratic and linear routines); the rest serve one another.
//
// Shared rules:
// - Arrays are contiguous and indexed from 0; the caller passes arrays of
//   the sizes the declarations name (lengths are not checked against n).
//   Data points (t[i], y[i]) have t strictly increasing unless said
//   otherwise. "1-based" marks an interval counted from 1.
// - A routine that returns an array allocates it with new[]; the caller
//   frees it with delete[]. Null means failure where a routine says so.
// - A tridiagonal matrix of order n is 3n doubles, column by column:
//   entry 3j is A(j − 1, j), 3j + 1 is A(j, j), 3j + 2 is A(j + 1, j).
//   A basis matrix of order m is m × m doubles, column by column.
// - On a fatal condition a routine writes an empty line, its name and
//   " - Fatal error!", then its detail lines to standard output, and
//   returns the status it names (never 0) with its outputs untouched. No
//   routine ends the process.
// - No routine keeps state; the random routines change only their seed.
#pragma once

#include "app/splines/basismatrices.h"
#include "app/splines/basissplines.h"
#include "app/splines/bernstein.h"
#include "app/splines/hermitesplines.h"
#include "app/splines/leastsquares.h"
#include "app/splines/interpolatingsplines.h"
#include "app/splines/splinearrays.h"
#include "app/splines/splineprinting.h"
#include "app/splines/splinerandom.h"
#include "app/splines/tridiagonal.h"
