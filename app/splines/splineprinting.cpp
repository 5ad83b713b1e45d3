// Printing of the spline library.
#include "app/splines/splineprinting.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>

#include "app/splines/splinearrays.h"
#include "app/splines/tridiagonal.h"

namespace {

void printTitle(const char* title)
{
    if (trimmedLength(title) > 0) {
        std::cout << "\n" << title << "\n";
    }
}

} // namespace

void printVector(int n, const double* a, const char* title)
{
    printTitle(title);
    std::cout << "\n";
    // For n below 1 the loop does not run, and only the title and the empty line are printed.
    for (int i = 0; i < n; ++i) {
        std::cout << std::setw(6) << i + 1 << "  " << std::setw(14) << a[i] << "\n";
    }
}

void printTridiagonal(int n, const double* a, const char* title)
{
    printTitle(title);
    std::cout << "\n";
    printTridiagonalPart(n, a, 1, 1, n, n);
}

void printTridiagonalPart(int n, const double* a, int ilo, int jlo, int ihi, int jhi)
{
    constexpr int groupWidth = 5;
    // With all of a matrix of order 7 requested, the first group has columns 1 to 5 and rows 1 to
    // 6, the second columns 6 and 7 and rows 5 to 7.
    for (int groupLow = std::max(jlo, 1); groupLow <= std::min(jhi, n); groupLow += groupWidth) {
        const int groupHigh = std::min({groupLow + groupWidth - 1, n, jhi});
        std::cout << "\n  Col: ";
        for (int j = groupLow; j <= groupHigh; ++j) {
            // 7 characters plus 7 blanks match the 14 of each value cell below, which keeps the
            // headings over their columns.
            std::cout << std::setw(7) << j << "       ";
        }
        std::cout << "\n  Row\n  ---\n";
        // Only the rows that meet the band in these columns.
        const int rowLow = std::max({ilo, 1, groupLow - 1});
        // Column groupHigh reaches one row below its diagonal, hence the + 1.
        const int rowHigh = std::min({ihi, n, groupHigh + 1});
        for (int i = rowLow; i <= rowHigh; ++i) {
            std::cout << std::setw(6) << i << "  ";
            for (int j = groupLow; j <= groupHigh; ++j) {
                // The band test must guard the lookup: two rows off the diagonal, the storage
                // formula would land on an entry of a neighbouring column.
                if (std::abs(i - j) <= 1) {
                    std::cout << std::setw(12) << tridiagonalEntry(a, i - 1, j - 1) << "  ";
                } else {
                    std::cout << "              ";
                }
            }
            std::cout << "\n";
        }
    }
}

void printTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[40] = {};
    // localtime_r fills the caller's own structure instead of a shared one. If it fails, the text
    // stays empty and only the line break is printed.
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%d %B %Y %I:%M:%S %p", &local);
    }
    std::cout << text << "\n";
}
