// Bounded random-access reading of a picture file for the metadata reader.
// Every read must lie wholly inside the current window (the whole file, or
// the JPEG segment that holds the EXIF block); a read outside it fails and
// reads nothing. Small reads go through a few cached pages, so that reading
// an IFD costs no system call per entry and only the parts of the file that
// hold metadata are ever read.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace kxexif {

class MetadataStream {
public:
    // The file stays the caller's (opened "rb", closed by the caller). A null
    // file, or one whose size cannot be found, gives a stream that reads nothing.
    explicit MetadataStream(std::FILE* file);
    MetadataStream(const MetadataStream&) = delete;
    MetadataStream& operator=(const MetadataStream&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // The caller's file (null when the stream reads nothing).
    std::FILE* file() const { return file_; }
    long size() const { return size_; }

    // Reads are limited to [begin, end), clamped to the file.
    void setWindow(long begin, long end);
    long windowBegin() const { return windowBegin_; }
    long windowEnd() const { return windowEnd_; }
    // [position, position + length) lies inside the window.
    bool contains(long position, long length) const;

    // False when position lies outside the window (its end included); the
    // position then moves to the window's end, so that reads fail.
    bool seek(long position);
    long tell() const { return position_; }
    // Reads length bytes and moves past them; false, with nothing read and
    // the position unchanged, when they do not lie inside the window.
    bool read(void* out, long length);
    bool skip(long length);
    bool readU16(int byteOrder, int& value);
    bool readU32(int byteOrder, std::uint32_t& value);

private:
    static constexpr long kPageSize = 8192;
    static constexpr int kPageCount = 8;
    struct Page {
        long index = -1;
        long length = 0;
        std::array<unsigned char, kPageSize> bytes;
    };

    bool readFile(long position, void* out, long length);
    const Page* page(long index);

    std::FILE* file_;
    long size_ = 0;
    long windowBegin_ = 0;
    long windowEnd_ = 0;
    long position_ = 0;
    // Allocated on the first read, left uninitialised: a page is valid only once filled.
    std::unique_ptr<Page[]> pages_;
};

// Narrows a stream's window to its intersection with [begin, end) for the
// scope's lifetime, then restores the window and the position.
class WindowScope {
public:
    WindowScope(MetadataStream& stream, long begin, long end);
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;
    ~WindowScope();

private:
    MetadataStream& stream_;
    long begin_;
    long end_;
    long position_;
};

} // namespace kxexif
