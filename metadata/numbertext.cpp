/*
 * Converts between numbers and text with std::to_chars and std::from_chars, which ignore the
 * locale. The scanners work on a pointer and a length, so the text needs no terminating 0. White
 * space and a sign are handled by one shared helper; scanDoublePair builds on scanDouble, and
 * scanInts leaves the value and its saturation to leadingInt.
 */
#include "metadata/numbertext.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace kxexif {

namespace {

// Fixed notation of any double needs at most 309 digits before the point.
constexpr int kNumberRoom = 400;

std::string toText(double value, std::chars_format format, int precision)
{
    char buffer[kNumberRoom];
    // 1e308 with 6 decimals takes 316 characters: 309 digits, the point and 6 more. Text that does
    // not fit the buffer gives an empty string, not a cut-off number.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips leading white space and one sign; returns the index after them.
int skipSpaceAndSign(const char* text, int length, bool& negative)
{
    int i = 0;
    while (i < length && isSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

} // namespace

std::string formatFixed(double value, int precision)
{
    return toText(value, std::chars_format::fixed, precision);
}

std::string formatSignedFixed(double value, int precision)
{
    std::string text = formatFixed(value, precision);
    // A negative value that rounds to zero keeps its minus: -0.001 with 2 decimals stays "-0.00".
    if (text.empty() || text[0] != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string formatGeneral(double value)
{
    return toText(value, std::chars_format::general, 6);
}

int scanDouble(const char* text, int length, double& value)
{
    bool negative = false;
    int i = skipSpaceAndSign(text, length, negative);
    // from_chars takes no sign of its own here: "+-1" is no number, as for scanf.
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        return 0;
    }
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(text + i, text + length, v);
    if (r.ec == std::errc::invalid_argument) {
        return 0;
    }
    // Out of range: scanf gives ±HUGE_VAL (or a tiny value); from_chars leaves v alone.
    if (r.ec == std::errc::result_out_of_range) {
        v = HUGE_VAL;
        // The sign of the exponent tells the two cases apart: "1e-400" becomes 0 and "1e400"
        // becomes HUGE_VAL.
        for (const char* p = text + i; p < r.ptr; ++p) {
            if (*p == 'e' || *p == 'E') {
                v = (p + 1 < r.ptr && p[1] == '-') ? 0.0 : HUGE_VAL;
                break;
            }
        }
    }
    value = negative ? -v : v;
    return static_cast<int>(r.ptr - text);
}

int scanDoublePair(const char* text, int length, double& first, double& second)
{
    const int used = scanDouble(text, length, first);
    if (used == 0) {
        return 0;
    }
    // The dash must directly follow the first number: "24-70" gives two values, "24 -70" one. The
    // second number may bring its own sign, so "24--70" gives 24 and -70.
    if (used >= length || text[used] != '-') {
        return 1;
    }
    return scanDouble(text + used + 1, length - used - 1, second) > 0 ? 2 : 1;
}

int leadingInt(const char* text, int length)
{
    bool negative = false;
    int i = skipSpaceAndSign(text, length, negative);
    long long v = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits beyond this point are passed over without being added. The largest v is then
        // 21474836479, which fits a long long and is still seen as out of range below.
        if (v <= INT_MAX) {
            v = v * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT_MAX) {
        return INT_MAX;
    }
    return v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

int scanInts(const char* text, int length, const char* pattern, int* values, int maxValues)
{
    int i = 0;
    int read = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            bool negative = false;
            const int start = skipSpaceAndSign(text + i, length - i, negative) + i;
            if (start >= length || text[start] < '0' || text[start] > '9' || read >= maxValues) {
                return read;
            }
            int end = start;
            while (end < length && text[end] >= '0' && text[end] <= '9') {
                ++end;
            }
            // leadingInt starts again at i, before the white space and sign, so that it sees the
            // minus. For "%d:%d" on "12: -5" this stores 12, matches the colon, then stores -5.
            values[read++] = leadingInt(text + i, end - i);
            i = end;
            ++p;
        } else if (*p == ' ') {
            while (i < length && isSpace(text[i])) {
                ++i;
            }
        } else if (i < length && text[i] == *p) {
            ++i;
        } else {
            return read;
        }
    }
    return read;
}

int truncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // The limits are tested as doubles because converting a value outside int is undefined. NaN
    // compares false with both, hence its own test above.
    if (value >= 2147483647.0) {
        return INT_MAX;
    }
    if (value <= -2147483648.0) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace kxexif
