// TagEntry: construction, initialisers, bounded value reads and writes, and
// the deep copy. Reading from a file is in ifdreader.cpp, the texts in
// tagentrytext.cpp and the encoding in directorywriter.cpp.
#include "metadata/tagentry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "metadata/byteorder.h"
#include "metadata/interpreter.h"
#include "metadata/numbertext.h"
#include "metadata/tagdirectory.h"

namespace kxexif {

namespace {

// count elements of the type in bytes, or −1 when that does not fit an int.
int bytesFor(int count, int type)
{
    // The limit allows for elements of up to 8 bytes and leaves room for the extra NUL: 268435455
    // elements × 8 = 2147483640, which still fits an int after adding 1.
    if (count < 0 || count > (INT_MAX - 1) / 8) {
        return -1;
    }
    return count * elementSize(type);
}

// size zeroed bytes and a NUL after them, so that text values always end.
std::unique_ptr<unsigned char[]> zeroedBytes(int size)
{
    return std::unique_ptr<unsigned char[]>(new unsigned char[static_cast<std::size_t>(size) + 1]());
}

} // namespace

TagEntry::TagEntry(TagDirectory* parent, const TagDescriptor* descriptor)
    : parent_(parent), descriptor_(descriptor), id_(descriptor ? descriptor->id : 0xFFFF)
{
}

TagEntry::TagEntry(TagDirectory* parent, std::uint16_t id, TagType type, int count,
                   std::vector<unsigned char> value, const TagDescriptor* descriptor)
    : parent_(parent), descriptor_(descriptor), id_(id), type_(type), count_(count), keep_(false)
{
    // type and count are taken as given and not checked against the bytes; valueSize_, set here
    // from the vector, is what bounds later reads.
    setValueBytes(value.data(), static_cast<int>(value.size()));
}

TagEntry::~TagEntry() = default;

std::unique_ptr<TagEntry> TagEntry::overBytes(TagDirectory* parent, unsigned char* bytes,
                                              const TagDescriptor* descriptor, int type)
{
    auto tag = std::make_unique<TagEntry>(parent, descriptor);
    tag->type_ = type;
    tag->count_ = 1;
    // owned_ stays empty, so destroying the tag frees nothing, and the store methods write
    // straight into the outside bytes.
    tag->ownsValue_ = false;
    tag->value_ = bytes;
    tag->valueSize_ = bytes ? elementSize(type) : 0;
    return tag;
}

std::unique_ptr<TagEntry> TagEntry::number(TagDirectory* parent, const TagDescriptor* descriptor, int value,
                                           int type)
{
    auto tag = std::make_unique<TagEntry>(parent, descriptor);
    tag->initInt(value, type, 1);
    return tag;
}

std::unique_ptr<TagEntry> TagEntry::text(TagDirectory* parent, const TagDescriptor* descriptor, const char* text)
{
    auto tag = std::make_unique<TagEntry>(parent, descriptor);
    tag->initString(text);
    return tag;
}

void TagEntry::setParent(TagDirectory* parent)
{
    // Sub-directories hang under the tag's directory, not under the tag, so they must move with it
    // or they would keep pointing at the old parent.
    parent_ = parent;
    for (const auto& sub : directories_) {
        sub->setParent(parent);
    }
}

int TagEntry::byteOrder() const
{
    // Looked up on each call, and the bytes are not converted when the parent changes: a SHORT
    // stored as 01 00 reads 1 under a little-endian parent and 256 under a big-endian one.
    return parent_ ? parent_->byteOrder() : BYTE_ORDER_INTEL;
}

int TagEntry::effectiveType() const
{
    if (descriptor_ && descriptor_->typeOverride >= 1 && descriptor_->typeOverride <= 97) {
        return descriptor_->typeOverride;
    }
    return type_;
}

void TagEntry::addSubDirectory(std::unique_ptr<TagDirectory> directory)
{
    if (!directory) {
        return;
    }
    directory->setParent(parent_);
    directories_.push_back(std::move(directory));
}

TagDirectory* TagEntry::subDirectory(int index) const
{
    if (index < 0 || index >= subDirectoryCount()) {
        return nullptr;
    }
    return directories_[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TagDirectory> TagEntry::releaseSubDirectory(int index)
{
    if (index < 0 || index >= subDirectoryCount()) {
        return nullptr;
    }
    // The pointer is moved out before its slot is erased. Later sub-directories shift down by one,
    // so a loop that releases several must allow for the changed indices.
    auto it = directories_.begin() + index;
    std::unique_ptr<TagDirectory> directory = std::move(*it);
    directories_.erase(it);
    return directory;
}

const unsigned char* TagEntry::bytesAt(int offset, int length) const
{
    // Comparing length with valueSize_ - offset avoids the overflow that offset + length could
    // have; the test before it keeps the difference from going negative. With 8 bytes, offset 4
    // and length 4 pass, while offset 5 and length 4 fail because only 3 remain.
    if (!value_ || offset < 0 || length < 0 || offset > valueSize_ || length > valueSize_ - offset) {
        return nullptr;
    }
    return value_ + offset;
}

void TagEntry::adoptOwnedValue(std::unique_ptr<unsigned char[]> bytes, int size)
{
    // Pointer, size and ownership change together here, and a tag over outside bytes becomes an
    // owning one. The previous owned buffer is freed, so pointers obtained earlier from value() or
    // bytesAt are no longer valid.
    owned_ = std::move(bytes);
    value_ = owned_.get();
    valueSize_ = value_ ? size : 0;
    ownsValue_ = true;
}

void TagEntry::setValueBytes(const unsigned char* bytes, int size)
{
    if (size <= 0) {
        adoptOwnedValue(nullptr, 0);
        return;
    }
    // The copy is complete before the old value is released, so bytes may point into this tag's
    // current value. Null bytes with a positive size give a zeroed value.
    auto copy = zeroedBytes(size);
    if (bytes) {
        std::memcpy(copy.get(), bytes, static_cast<std::size_t>(size));
    }
    adoptOwnedValue(std::move(copy), size);
}

void TagEntry::setTypeAndCount(int type, int count)
{
    // The value is not resized to match; doubleArray, for one, takes the smaller of count_ and
    // what fits.
    type_ = type;
    count_ = count;
}

void TagEntry::makeEmpty()
{
    type_ = TAG_INVALID;
    count_ = 0;
    adoptOwnedValue(nullptr, 0);
    directories_.clear();
}

// ---- initialisers ----

void TagEntry::initInt(int value, int type, int count)
{
    // A negative or too large count empties the tag, sub-directories included. Otherwise
    // initInt(5, TAG_SHORT, 3) gives six bytes, 05 00 00 00 00 00 in little-endian order.
    const int size = bytesFor(count, type);
    if (size < 0) {
        makeEmpty();
        return;
    }
    type_ = type;
    count_ = count;
    adoptOwnedValue(size > 0 ? zeroedBytes(size) : nullptr, size);
    // Comes after the buffer is in place, because the store is bounded by the current value; with
    // count 0 there is no buffer and it writes nothing.
    storeIntAt(value, 0, type);
}

void TagEntry::initString(const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    // "abc" gives 4, and null text gives 1, a lone NUL. A text too long for an int gives 0, which
    // leaves the tag without a value.
    const int size = length < static_cast<std::size_t>(INT_MAX - 1) ? static_cast<int>(length) + 1 : 0;
    type_ = TAG_ASCII;
    count_ = size;
    setValueBytes(reinterpret_cast<const unsigned char*>(text ? text : ""), size);
}

void TagEntry::initRational(int numerator, int denominator, int type)
{
    type_ = type;
    count_ = 1;
    adoptOwnedValue(zeroedBytes(8), 8);
    writeU32(static_cast<std::uint32_t>(numerator), value_, byteOrder());
    writeU32(static_cast<std::uint32_t>(denominator), value_ + 4, byteOrder());
}

void TagEntry::initUndefined(const void* bytes, int size)
{
    type_ = TAG_UNDEFINED;
    count_ = std::max(size, 0);
    setValueBytes(static_cast<const unsigned char*>(bytes), size);
}

void TagEntry::initLongArray(const void* bytes, int size)
{
    // The upper limit keeps size + 3 and the rounded total within an int.
    if (size < 0 || size > INT_MAX - 8) {
        makeEmpty();
        return;
    }
    type_ = TAG_LONG;
    // Rounds up to whole elements: 5 bytes give count 2 and 8 bytes in total, the last three 0.
    // The bytes are copied as they stand, without conversion to the parent's byte order.
    count_ = (size + 3) / 4;
    const int total = 4 * count_;
    auto copy = zeroedBytes(total);
    if (bytes && size > 0) {
        std::memcpy(copy.get(), bytes, static_cast<std::size_t>(size));
    }
    adoptOwnedValue(std::move(copy), total);
}

TagDirectory* TagEntry::initNewSubDirectory()
{
    initInt(0, TAG_LONG, 1);
    // Old sub-directories must go first, since front() below has to be the new one.
    directories_.clear();
    addSubDirectory(std::make_unique<TagDirectory>(parent_, descriptor_ ? descriptor_->subTable : nullptr,
                                                   byteOrder()));
    return directories_.front().get();
}

void TagEntry::initSubDirectory(std::unique_ptr<TagDirectory> directory)
{
    // With a null directory the tag still becomes LONG 0 and loses its old sub-directories, but
    // holds none.
    initInt(0, TAG_LONG, 1);
    directories_.clear();
    // Linked to this tag's directory: a directory never keeps a parent that
    // may be deleted before it.
    addSubDirectory(std::move(directory));
}

TagDirectory* TagEntry::initMakerNote(int kind, const TagDescriptor* table)
{
    initInt(0, TAG_LONG, 1);
    // Set after initInt, so the tag keeps the four zero bytes and count 1 of a LONG under the type
    // UNDEFINED.
    type_ = TAG_UNDEFINED;
    makerNoteKind_ = kind;
    directories_.clear();
    addSubDirectory(std::make_unique<TagDirectory>(parent_, table, byteOrder()));
    return directories_.front().get();
}

void TagEntry::assignValue(const void* bytes, int type)
{
    const int size = elementSize(type);
    // type_ and count_ stay unchanged in both cases. Without ownership only the pointer moves and
    // nothing is copied into the old cell, so bytes must outlive the tag and be writable if a
    // value is later stored.
    if (ownsValue_) {
        setValueBytes(static_cast<const unsigned char*>(bytes), size);
        return;
    }
    value_ = static_cast<unsigned char*>(const_cast<void*>(bytes));
    valueSize_ = value_ ? size : 0;
}

// ---- reads ----

int TagEntry::intValue(int offset, int type) const
{
    // The interpreter gets the type exactly as passed, 0 included. An interpreter that called
    // intValue on the same tag would land here again, so its own reads have to take another way,
    // such as readElementInt.
    if (descriptor_ && descriptor_->interpreter) {
        return descriptor_->interpreter->readInt(this, offset, type);
    }
    if (type == 0) {
        // This is the stored type; the descriptor's override is not consulted.
        type = type_;
    }
    if (type == TYPE_FROM_FILE) {
        return 0;
    }
    if (type == TAG_FLOAT) {
        return truncateToInt(doubleValue(offset));
    }
    return readElementInt(*this, offset, type);
}

double TagEntry::doubleValue(int offset) const
{
    if (descriptor_ && descriptor_->interpreter) {
        return descriptor_->interpreter->readDouble(this, offset);
    }
    return readElementDouble(*this, offset, type_);
}

std::vector<double> TagEntry::doubleArray(int offset) const
{
    const int step = elementSize(type_);
    std::vector<double> values;
    if (offset < 0 || offset > valueSize_) {
        return values;
    }
    // Only whole elements inside the value count: a SHORT tag with count 4 but 6 bytes yields 3
    // numbers. A negative count_ yields none, which is why reserve needs the lower bound of 0.
    const int fitting = std::min(count_, (valueSize_ - offset) / step);
    values.reserve(static_cast<std::size_t>(std::max(fitting, 0)));
    for (int i = 0; i < fitting; ++i) {
        values.push_back(doubleValue(offset + i * step));
    }
    return values;
}

void TagEntry::fractionAt(int& numerator, int& denominator, int offset) const
{
    // Both results are cleared first, so an element outside the value gives 0 and 0. A stored
    // rational may have denominator 0 as well, so callers must test it before dividing.
    numerator = 0;
    denominator = 0;
    const int order = byteOrder();
    const unsigned char* p = bytesAt(offset, elementSize(type_));
    if (!p) {
        return;
    }
    switch (type_) {
    case TAG_BYTE:
        numerator = p[0];
        denominator = 1;
        break;
    case TAG_SHORT:
    case TAG_SSHORT:
        numerator = readU16(p, order);
        denominator = 1;
        break;
    case TAG_LONG:
    case TAG_SLONG:
        numerator = asSigned32(readU32(p, order));
        denominator = 1;
        break;
    case TAG_RATIONAL:
    case TAG_SRATIONAL:
        numerator = asSigned32(readU32(p, order));
        denominator = asSigned32(readU32(p + 4, order));
        break;
    default:
        break;
    }
}

int TagEntry::depthBelow(const TagDirectory* ancestor) const
{
    int depth = 0;
    // The tag's own directory is depth 0 and that directory's parent is depth 1. A null ancestor
    // gives −1, because the loop ends before comparing it.
    for (const TagDirectory* dir = parent_; dir; dir = dir->parent(), ++depth) {
        if (dir == ancestor) {
            return depth;
        }
    }
    return -1;
}

// ---- writes ----

void TagEntry::storeInt(int value)
{
    storeIntAt(value, 0, type_);
}

void TagEntry::storeIntAt(int value, int offset, int type)
{
    // The whole element must fit, or nothing is written. Values too wide for the type lose their
    // high bits: 300 stored as a BYTE becomes 44.
    unsigned char* p = const_cast<unsigned char*>(bytesAt(offset, elementSize(type)));
    if (!p) {
        return;
    }
    const int order = byteOrder();
    switch (type) {
    case TAG_BYTE:
    case TAG_SBYTE:
    case TAG_UNDEFINED:
        p[0] = static_cast<unsigned char>(value);
        break;
    case TAG_SHORT:
    case TAG_SSHORT:
        writeU16(value, p, order);
        break;
    case TAG_LONG:
    case TAG_SLONG:
    case TAG_IFD:
    case TAG_RATIONAL:
    case TAG_SRATIONAL:
        storeInt32At(value, offset, type);
        break;
    case TAG_FLOAT:
        writeU32(floatToBits(static_cast<float>(value)), p, order);
        break;
    case TAG_DOUBLE: {
        const std::uint64_t bits = doubleToBits(value);
        const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
        const std::uint32_t low = static_cast<std::uint32_t>(bits);
        // The two halves are ordered as well as the bytes within them, so that all eight bytes
        // follow the byte order: 1.0 begins 3F F0 in big-endian order and ends F0 3F in
        // little-endian order.
        writeU32(order == BYTE_ORDER_INTEL ? low : high, p, order);
        writeU32(order == BYTE_ORDER_INTEL ? high : low, p + 4, order);
        break;
    }
    default:
        break;
    }
}

void TagEntry::storeInt32At(int value, int offset, int type)
{
    const bool rational = type == TAG_RATIONAL || type == TAG_SRATIONAL;
    // Room for both words is checked before the first is written, so a rational never gets a new
    // numerator without its denominator; 5 is stored as 5/1.
    unsigned char* p = const_cast<unsigned char*>(bytesAt(offset, rational ? 8 : 4));
    if (!p) {
        return;
    }
    writeU32(static_cast<std::uint32_t>(value), p, byteOrder());
    if (rational) {
        writeU32(1, p + 4, byteOrder());
    }
}

void TagEntry::storeText(const char* text, int size)
{
    const int length = text ? static_cast<int>(std::min<std::size_t>(std::strlen(text), INT_MAX - 2)) : 0;
    if (size < 0) {
        size = length + 1;
    }
    // Never read past the text's own NUL, whatever size says.
    const int copied = std::min(size, length + 1);
    if (ownsValue_) {
        auto copy = zeroedBytes(size);
        if (text && copied > 0) {
            std::memcpy(copy.get(), text, static_cast<std::size_t>(copied));
        }
        adoptOwnedValue(std::move(copy), size);
        count_ = size;
        return;
    }
    // A cell keeps its size: what does not fit is cut.
    if (value_ && valueSize_ > 0) {
        // Clearing first removes what is left of a longer old text. A text that fills the cell has
        // no NUL: "abcdef" in a 4-byte cell becomes "abcd", so readers must go by valueSize_.
        std::memset(value_, 0, static_cast<std::size_t>(valueSize_));
        if (text) {
            std::memcpy(value_, text, static_cast<std::size_t>(std::min(copied, valueSize_)));
        }
    }
}

void TagEntry::setFromText(const std::string& text)
{
    if (descriptor_ && descriptor_->interpreter) {
        descriptor_->interpreter->parseValue(this, text);
    }
}

void TagEntry::releaseValue()
{
    // A tag over outside bytes stays as it is, since those bytes belong to someone else. For an
    // owning tag, type and sub-directories remain.
    if (!ownsValue_) {
        return;
    }
    adoptOwnedValue(nullptr, 0);
    count_ = 0;
}

std::unique_ptr<TagEntry> TagEntry::duplicate(TagDirectory* newParent) const
{
    auto copy = std::make_unique<TagEntry>(newParent, descriptor_);
    copy->id_ = id_;
    copy->type_ = type_;
    copy->count_ = count_;
    copy->keep_ = keep_;
    copy->makerNoteKind_ = makerNoteKind_;
    // The copy owns its bytes even when this tag is only a cell over an array, so it may outlive
    // that array. The bytes are not converted and will be read in newParent's order.
    copy->setValueBytes(value_, valueSize_);
    // duplicate returns a raw pointer; with the space reserved, emplace_back cannot fail on
    // allocation before the pointer has an owner.
    copy->directories_.reserve(directories_.size());
    for (const auto& sub : directories_) {
        copy->directories_.emplace_back(sub->duplicate(newParent));
    }
    return copy;
}

} // namespace kxexif
