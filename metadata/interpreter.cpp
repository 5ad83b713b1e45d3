/*
 * Turns the bytes of a tag into numbers and text, and text back into values. Numeric reads meet in
 * readElement, which checks the range, applies the byte order and yields either a fraction or a
 * float; readElementInt and readElementDouble then reduce that to one number. The Interpreter
 * methods choose the element type and delegate to these functions, while ChoiceInterpreter looks
 * the number up in a table of texts. No state changes here except in the tag passed to parseValue.
 */
#include "metadata/interpreter.h"

#include <cstdint>

#include "metadata/byteorder.h"
#include "metadata/numbertext.h"
#include "metadata/tagentry.h"
#include "metadata/tagtypes.h"

namespace kxexif {

const Interpreter defaultInterpreter;

namespace {

// Truncates toward zero, so −7 over 2 gives −3. An unsigned 4294967295 over 1 comes out as −1.
int quotient(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0) {
        return 0;
    }
    // 64-bit: INT_MIN / −1 and u32 quotients stay defined; the result keeps
    // its low 32 bits as the 32-bit division would.
    return static_cast<int>(static_cast<std::uint32_t>(numerator / denominator));
}

} // namespace

Interpreter::~Interpreter() = default;

std::string Interpreter::formatValue(const TagEntry* tag) const
{
    const std::string raw = tag->formatRaw(0);
    // Only spaces are trimmed; tabs and line feeds at the ends stay.
    const std::size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) {
        return raw;
    }
    const std::size_t last = raw.find_last_not_of(' ');
    return raw.substr(first, last - first + 1);
}

void Interpreter::parseValue(TagEntry* tag, const std::string& text) const
{
    const int type = tag->effectiveType();
    if (type == TAG_SHORT || type == TAG_LONG) {
        // Only the first number counts: the text "12 34" stores 12.
        tag->storeInt(leadingInt(text.data(), static_cast<int>(text.size())));
        return;
    }
    tag->storeText(text.c_str(), -1);
}

double Interpreter::readDouble(const TagEntry* tag, int offset) const
{
    return readElementDouble(*tag, offset, tag->effectiveType());
}

int Interpreter::readInt(const TagEntry* tag, int offset, int type) const
{
    if (type == 0 || type == TYPE_FROM_FILE) {
        type = tag->effectiveType();
    }
    if (type == TAG_FLOAT) {
        // readDouble is virtual, so a derived class that replaces it also changes the integers
        // read from FLOAT tags.
        return truncateToInt(readDouble(tag, offset));
    }
    return readElementInt(*tag, offset, type);
}

namespace {

// One element as numerator over denominator (1 for integers), or as a float.
struct Element {
    bool valid = false;
    bool isFloat = false;
    // 64 bits hold both the unsigned parts of a RATIONAL and the signed ones of an SRATIONAL
    // without loss.
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    double real = 0.0;
};

Element readElement(const TagEntry& tag, int offset, int type)
{
    Element e;
    const int order = tag.byteOrder();
    // A null pointer means the element does not fit inside the value; the result then stays
    // invalid and both callers return 0.
    const unsigned char* p = tag.bytesAt(offset, elementSize(type));
    if (!p) {
        return e;
    }
    e.valid = true;
    switch (type) {
    case TAG_BYTE:
        e.numerator = p[0];
        break;
    case TAG_SHORT:
        e.numerator = readU16(p, order);
        break;
    // An unsigned LONG is read as signed as well, so 4294967295 becomes −1, even in
    // readElementDouble.
    case TAG_LONG:
    case TAG_SLONG:
        e.numerator = asSigned32(readU32(p, order));
        break;
    case TAG_RATIONAL:
        e.numerator = readU32(p, order);
        e.denominator = readU32(p + 4, order);
        break;
    case TAG_SBYTE:
        e.numerator = static_cast<signed char>(p[0]);
        break;
    case TAG_SSHORT:
        e.numerator = asSigned16(static_cast<unsigned>(readU16(p, order)));
        break;
    case TAG_SRATIONAL:
        e.numerator = asSigned32(readU32(p, order));
        e.denominator = asSigned32(readU32(p + 4, order));
        break;
    case TAG_FLOAT:
        e.isFloat = true;
        e.real = bitsToFloat(readU32(p, order));
        break;
    default:
        e.valid = false;
        break;
    }
    return e;
}

} // namespace

int readElementInt(const TagEntry& tag, int offset, int type)
{
    const Element e = readElement(tag, offset, type);
    if (!e.valid) {
        return 0;
    }
    // A RATIONAL of 7/2 gives 3 here and 3.5 in readElementDouble.
    return e.isFloat ? truncateToInt(e.real) : quotient(e.numerator, e.denominator);
}

double readElementDouble(const TagEntry& tag, int offset, int type)
{
    const Element e = readElement(tag, offset, type);
    // quotient handles a zero denominator for integers; here it needs its own test, or the
    // division would give infinity or NaN.
    if (!e.valid || (!e.isFloat && e.denominator == 0)) {
        return 0.0;
    }
    return e.isFloat ? e.real : static_cast<double>(e.numerator) / static_cast<double>(e.denominator);
}

template <typename T>
std::string ChoiceInterpreter<T>::formatValue(const TagEntry* tag) const
{
    const auto it = choices.find(static_cast<T>(tag->intValue(0, 0)));
    return it != choices.end() ? it->second : tag->formatRaw(0);
}

// The template's body is visible in this source file only, so a further code type needs an
// instantiation here and an extern declaration in the header.
template class ChoiceInterpreter<int>;
template class ChoiceInterpreter<unsigned>;

} // namespace kxexif
