// Text helpers of the frame-data derivation. Every loop is bounded by the
// text's own length: maker-note texts need not end where a parser hopes.

#include "kxengine/sources/framedatatext.h"

#include <algorithm>

#include "metadata/numbertext.h"

namespace kxengine {

namespace {

// The blank and the range from tab to carriage return are the white space of the C locale, tested
// directly so that the process locale has no say.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the "%d" integer at the start of text, 0 when none starts there.
std::size_t integerLength(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Remembers where the digits begin, so that blanks or a sign without a digit after them count
    // as no integer. " -12:" gives 4, and "-:" gives 0.
    const std::size_t digits = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i > digits ? i : 0;
}

int leadingInt(std::string_view text)
{
    // The cap keeps the length within int; a longer text would otherwise turn into a wrong or
    // negative length in the cast.
    return kxexif::leadingInt(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)));
}

} // namespace

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens itself to the text, so a text shorter than the prefix compares unequal
    // without reading past the end.
    return text.substr(0, prefix.size()) == prefix;
}

void trimTrailingBlanks(std::string& text)
{
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
}

int scanIntFields(std::string_view text, const char* pattern, int* out, int count)
{
    int read = 0;
    std::size_t at = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p == 'd') {
            const std::size_t length = integerLength(text.substr(at));
            if (length == 0) {
                break;
            }
            // Integers beyond count are still consumed and counted but not stored, so the result
            // can exceed count.
            if (read < count) {
                out[read] = leadingInt(text.substr(at, length));
            }
            ++read;
            at += length;
        } else if (*p == ' ') {
            // A blank in the pattern never fails, even at the end of the text.
            while (at < text.size() && isSpace(text[at])) {
                ++at;
            }
        } else if (at < text.size() && text[at] == *p) {
            ++at;
        } else {
            break;
        }
    }
    return read;
}

// "180/10, 550/10, 35/10, 56/10" gives 18, 55, 3.5 and 5.6.
std::array<double, 4> parseNikonLensRationals(std::string_view text)
{
    std::array<double, 4> values{};
    std::size_t at = 0;
    for (double& value : values) {
        if (at >= text.size()) {
            break;
        }
        const std::string_view rest = text.substr(at);
        const std::size_t slash = rest.find('/');
        const int numerator = leadingInt(rest.substr(0, slash));
        int denominator = 1;
        std::size_t comma = std::string_view::npos;
        if (slash != std::string_view::npos) {
            const std::string_view below = rest.substr(slash + 1);
            comma = below.find(',');
            denominator = leadingInt(below.substr(0, comma));
            if (comma != std::string_view::npos) {
                // Turns the comma's position after the slash into one within rest. In "180/10,
                // 550/10" the slash is at 3 and the comma at 2 after it, which makes 6, so the
                // next number starts at 8.
                comma += slash + 1;
            }
        }
        value = static_cast<double>(numerator) / std::max(denominator, 1);
        // Two characters after the comma (", "), or the end of the text.
        at = comma == std::string_view::npos ? text.size() : at + comma + 2;
    }
    return values;
}

std::string nikonLensRangeName(const std::array<double, 4>& values)
{
    using kxexif::formatGeneral;
    std::string name = "Unknown " + formatGeneral(values[0]);
    if (values[0] != values[1]) {
        name += "-" + formatGeneral(values[1]);
    }
    name += "mm F/" + formatGeneral(values[2]);
    // The second aperture is written only for a zoom whose aperture varies, so a fixed focal
    // length shows just the first one.
    if (values[0] != values[1] && values[2] != values[3]) {
        name += "-" + formatGeneral(values[3]);
    }
    return name;
}

} // namespace kxengine
