// Printing of the spline library: vectors, tridiagonal matrices and the
// time, on standard output in the stream's default number format.
#pragma once

// When the title is not blank: an empty line and the title; then an empty
// line and one line per entry, the 1-based index in width 6, two blanks and
// the value in width 14.
void printVector(int n, const double* a, const char* title);

// The title as printVector, an empty line, then every row and column.
void printTridiagonal(int n, const double* a, const char* title);

// Rows ilo..ihi and columns jlo..jhi (1-based, clamped to the matrix) in
// groups of five columns: "  Col: " with the column numbers (width 7, then
// seven blanks), "  Row" and "  ---", then each row number (width 6) and
// two blanks and per column the value (width 12, then two blanks) inside
// the band, 14 blanks outside it.
void printTridiagonalPart(int n, const double* a, int ilo, int jlo, int ihi, int jhi);

// The local date and time as "%d %B %Y %I:%M:%S %p" and a line break.
void printTimestamp();
