// The texts of a tag: the raw text of its value, its display text and its
// display name. Every text stops at the end of the value.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "metadata/byteorder.h"
#include "metadata/interpreter.h"
#include "metadata/numbertext.h"
#include "metadata/tagentry.h"

namespace kxexif {

namespace {

constexpr int kTextLimit = 64;
constexpr int kListLimit = 10;
constexpr std::size_t kNameLimit = 1024;

bool isPrintable(unsigned char c)
{
    return c >= 32 && c <= 126;
}

// The bytes from offset up to the first of: kTextLimit bytes, end, a 0 byte.
int textLength(const unsigned char* bytes, int offset, int end)
{
    int n = 0;
    while (offset + n < end && n < kTextLimit && bytes[offset + n] != 0) {
        ++n;
    }
    return n;
}

// Type 7 shown as text when it starts with a printable run: "" for a
// leading 0 byte, the escaped run, or false for binary data.
bool undefinedAsText(const TagEntry& tag, int offset, std::string& text)
{
    const int end = std::min(tag.count(), tag.valueSize());
    if (offset >= tag.count() || offset >= tag.valueSize() || offset < 0 || tag.value()[offset] == 0) {
        text.clear();
        return true;
    }
    const unsigned char* bytes = tag.value();
    const int n = textLength(bytes, offset, end);
    if (!std::all_of(bytes + offset, bytes + offset + n, isPrintable)) {
        return false;
    }
    text.clear();
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(bytes[offset + i]);
        if (c == '<' || c == '>') {
            text += '\\';
        }
        text += c;
    }
    return true;
}

std::string elementText(const TagEntry& tag, int at)
{
    const int order = tag.byteOrder();
    switch (tag.type()) {
    case TAG_BYTE:
    case TAG_UNDEFINED:
        return std::to_string(tag.value()[at]);
    case TAG_SBYTE:
        return std::to_string(static_cast<signed char>(tag.value()[at]));
    case TAG_SHORT:
    case TAG_LONG:
    case TAG_IFD:
        return std::to_string(static_cast<std::uint32_t>(tag.intValue(at, 0)));
    case TAG_SSHORT:
    case TAG_SLONG:
        return std::to_string(tag.intValue(at, 0));
    case TAG_RATIONAL:
        return std::to_string(readU32(tag.value() + at, order)) + "/" +
               std::to_string(readU32(tag.value() + at + 4, order));
    case TAG_SRATIONAL:
        return std::to_string(asSigned32(readU32(tag.value() + at, order))) + "/" +
               std::to_string(asSigned32(readU32(tag.value() + at + 4, order)));
    case TAG_FLOAT:
        return formatGeneral(tag.doubleValue(at));
    case TAG_DOUBLE:
        return formatGeneral(bitsToDouble(readU64(tag.value() + at, order)));
    default:
        return std::string();
    }
}

// At most kListLimit elements that lie wholly inside the value, joined by
// ", ", and "..." when the tag has more than kListLimit.
std::string elementList(const TagEntry& tag, int offset)
{
    if (!tag.value() || offset < 0 || offset > tag.valueSize()) {
        return std::string();
    }
    const int step = elementSize(tag.type());
    const int n = std::min({tag.count(), kListLimit, (tag.valueSize() - offset) / step});
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += elementText(tag, offset + i * step);
    }
    if (tag.count() > kListLimit) {
        text += "...";
    }
    return text;
}

} // namespace

std::string TagEntry::formatRaw(int offset) const
{
    if (type_ == TAG_ASCII) {
        if (!value_ || offset < 0 || offset >= valueSize_) {
            return std::string();
        }
        return std::string(reinterpret_cast<const char*>(value_ + offset),
                           static_cast<std::size_t>(textLength(value_, offset, valueSize_)));
    }
    if (type_ == TAG_UNDEFINED && directories_.empty()) {
        std::string text;
        if (undefinedAsText(*this, offset, text)) {
            return text;
        }
    }
    return elementList(*this, offset);
}

std::string TagEntry::valueText() const
{
    if (descriptor_ && descriptor_->interpreter) {
        return descriptor_->interpreter->formatValue(this);
    }
    return formatRaw(0);
}

std::string TagEntry::displayName(int index) const
{
    std::string name;
    if (descriptor_ && descriptor_->name) {
        name.assign(descriptor_->name, std::min(kNameLimit, std::char_traits<char>::length(descriptor_->name)));
    } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(id_));
        name = hex;
    }
    if (index > 0) {
        name += "[" + std::to_string(index) + "]";
    }
    return name;
}

} // namespace kxexif
