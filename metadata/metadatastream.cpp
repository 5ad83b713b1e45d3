/*
 * Serves bounds-checked reads from a C file through a movable position. A read is first tested
 * against the window, then goes straight to the file when it is longer than a page, or is pieced
 * together from cached pages. The pages are keyed by their place in the file, not by the window,
 * so a change of window leaves them usable. WindowScope narrows the window for a while and puts
 * window and position back.
 */
#include "metadata/metadatastream.h"

#include <algorithm>
#include <cstring>

#include "metadata/byteorder.h"

namespace kxexif {

MetadataStream::MetadataStream(std::FILE* file) : file_(file)
{
    if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) {
        file_ = nullptr;
        return;
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        file_ = nullptr;
        return;
    }
    size_ = end;
    windowEnd_ = end;
}

void MetadataStream::setWindow(long begin, long end)
{
    // The begin is clamped first because it is the lower bound for the end: with a size of 1000, a
    // window of (1200, 50) becomes the empty [1000, 1000).
    windowBegin_ = std::clamp(begin, 0L, size_);
    windowEnd_ = std::clamp(end, windowBegin_, size_);
    position_ = std::clamp(position_, windowBegin_, windowEnd_);
}

bool MetadataStream::contains(long position, long length) const
{
    // The length is compared with the room left, so that position + length cannot overflow. In a
    // window [0, 100), 8 bytes at 96 fail because 8 > 4.
    return length >= 0 && position >= windowBegin_ && position <= windowEnd_ && length <= windowEnd_ - position;
}

bool MetadataStream::seek(long position)
{
    if (!contains(position, 0)) {
        position_ = windowEnd_;
        return false;
    }
    position_ = position;
    return true;
}

bool MetadataStream::read(void* out, long length)
{
    if (!file_ || !contains(position_, length)) {
        return false;
    }
    if (!readFile(position_, out, length)) {
        return false;
    }
    position_ += length;
    return true;
}

bool MetadataStream::skip(long length)
{
    if (!contains(position_, length)) {
        return false;
    }
    position_ += length;
    return true;
}

bool MetadataStream::readU16(int byteOrder, int& value)
{
    unsigned char b[2];
    if (!read(b, 2)) {
        return false;
    }
    value = kxexif::readU16(b, byteOrder);
    return true;
}

bool MetadataStream::readU32(int byteOrder, std::uint32_t& value)
{
    unsigned char b[4];
    if (!read(b, 4)) {
        return false;
    }
    value = kxexif::readU32(b, byteOrder);
    return true;
}

bool MetadataStream::readFile(long position, void* out, long length)
{
    auto* dest = static_cast<unsigned char*>(out);
    // Large values go straight to the file; they would only evict the pages.
    if (length > kPageSize) {
        return std::fseek(file_, position, SEEK_SET) == 0 &&
               std::fread(dest, 1, static_cast<std::size_t>(length), file_) == static_cast<std::size_t>(length);
    }
    while (length > 0) {
        const Page* p = page(position / kPageSize);
        const long inPage = position % kPageSize;
        if (!p || inPage >= p->length) {
            return false;
        }
        // A read may straddle two pages: 4 bytes at 8190 take 2 from page 0 and 2 from page 1.
        const long n = std::min(length, p->length - inPage);
        std::memcpy(dest, p->bytes.data() + inPage, static_cast<std::size_t>(n));
        dest += n;
        position += n;
        length -= n;
    }
    return true;
}

const MetadataStream::Page* MetadataStream::page(long index)
{
    if (!pages_) {
        pages_.reset(new Page[kPageCount]);
    }
    // Each page has one possible slot, so pages 0 and 8 evict each other. A returned pointer holds
    // only until another page is loaded into its slot.
    Page& slot = pages_[static_cast<std::size_t>(index % kPageCount)];
    if (slot.index == index) {
        return &slot;
    }
    slot.index = -1;
    if (std::fseek(file_, index * kPageSize, SEEK_SET) != 0) {
        return nullptr;
    }
    slot.length = static_cast<long>(std::fread(slot.bytes.data(), 1, kPageSize, file_));
    slot.index = index;
    return &slot;
}

WindowScope::WindowScope(MetadataStream& stream, long begin, long end)
    : stream_(stream), begin_(stream.windowBegin()), end_(stream.windowEnd()), position_(stream.tell())
{
    stream_.setWindow(std::max(begin, begin_), std::min(end, end_));
}

WindowScope::~WindowScope()
{
    // The window comes back before the position, since seek refuses a position outside the current
    // window.
    stream_.setWindow(begin_, end_);
    stream_.seek(position_);
}

} // namespace kxexif
