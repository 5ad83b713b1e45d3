/*
 * Works out, from the stored diagonals' start rows alone, which factor diagonals exist and which
 * products update each, so factorIncompleteRows needs no searching per row. The start rows come
 * first; terms, sources and the unrolled test all index into them.
 */
#include "kxengine/filters/incompletecholeskyrows.h"

namespace kxengine {

IncompleteFactorPattern incompleteFactorPattern(const int* startRows, int m, int maximumFill, bool plainRows)
{
    IncompleteFactorPattern pattern;
    std::vector<int>& t = pattern.t;
    const int fill = std::max(maximumFill, 0) + 1;
    t.push_back(0);
    for (int k = 1; k < m; ++k) {
        // The gap caps the run, so it never reaches the previous diagonal: start rows 1 then 9
        // with maximumFill 1 add 8 and 9.
        const int g = std::min(startRows[k] - startRows[k - 1], fill);
        for (int l = g - 1; l >= 0; --l) {
            t.push_back(startRows[k] - l);
        }
    }
    const int p = static_cast<int>(t.size());

    pattern.groupEnd.assign(static_cast<std::size_t>(p), 0);
    for (int a = 1; a < p; ++a) {
        // Rising i keeps t_i rising within a group, so the row loop can stop at the first term
        // beyond j.
        for (int i = 1; i < p; ++i) {
            // Widened because the sum of two start rows may exceed int.
            const long long target = static_cast<long long>(t[a]) + t[i];
            const auto it = std::lower_bound(t.begin() + 1, t.end(), target);
            if (it != t.end() && *it == target) {
                pattern.terms.push_back({static_cast<int>(it - t.begin()), i, t[i]});
            }
        }
        pattern.groupEnd[a] = pattern.terms.size();
    }
    pattern.source.assign(static_cast<std::size_t>(p), -1);
    for (int a = 0; a < p; ++a) {
        for (int k = 1; k < m; ++k) {
            // Fill diagonals match no stored start row and keep -1.
            if (startRows[k] == t[a]) {
                pattern.source[a] = k;
            }
        }
    }

    using Term = IncompleteFactorPattern::Term;
    // The modulo keeps these reads in range when p is below 6; the p == 6 test comes later.
    const Term imageTerms[] = {{3, 2, t[2 % p]}, {4, 3, t[3 % p]}, {5, 4, t[4 % p]},
                               {3, 1, 1},        {4, 1, 1},        {5, 1, 1}};
    const std::size_t imageGroupEnd[] = {0, 3, 4, 5, 6, 6};
    const std::vector<int>& source = pattern.source;
    pattern.unrolled =
        !plainRows && p == 6 && m == 5 && t[1] == 1 && pattern.terms.size() == 6 &&
        std::equal(pattern.terms.begin(), pattern.terms.end(), imageTerms,
                   [](const Term& x, const Term& y) { return x.k == y.k && x.i == y.i && x.ti == y.ti; }) &&
        std::equal(pattern.groupEnd.begin(), pattern.groupEnd.end(), imageGroupEnd) && source[1] == 1 &&
        source[2] < 0 && source[3] == 2 && source[4] == 3 && source[5] == 4;
    return pattern;
}

} // namespace kxengine
