// The state one file's reading shares across its directories: the stream,
// the TIFF base and byte order, and the limits that make any file, however
// hostile, end in bounded time and memory. A directory is read at most once
// per table (so IFD chains and sub-IFDs that point back into themselves
// end), nesting is capped, and so are the number of directories and the
// bytes copied out of the file.
#pragma once

#include <set>
#include <utility>

#include "metadata/tagdescriptor.h"

namespace kxexif {

class MetadataStream;

class ParseContext {
public:
    static constexpr int kMaxDepth = 24;
    static constexpr int kMaxDirectories = 256;

    // Values of one read never take more than this, so that a tree's encoded
    // size always fits an int.
    static constexpr long kMaxValueBytes = 256L << 20;

    // The value-byte budget: four times the readable window plus 1 MiB, at
    // most kMaxValueBytes.
    ParseContext(MetadataStream& stream, long exifBase, int byteOrder);

    MetadataStream& stream() { return stream_; }
    long exifBase() const { return exifBase_; }
    int byteOrder() const { return byteOrder_; }

    // A directory at this file position, read with this table, may be read:
    // not read before, within the depth and directory caps. On true the
    // caller reads it and then calls leaveDirectory.
    bool enterDirectory(long position, const TagDescriptor* table);
    void leaveDirectory();
    // Records a directory read at this position without the once-only test
    // (the roots of an IFD chain, which keeps its own loop test).
    bool enterRootDirectory(long position, const TagDescriptor* table);
    int depth() const { return depth_; }

    // Takes length bytes from the budget; false (nothing taken) when it is spent.
    bool takeValueBytes(long length);

private:
    MetadataStream& stream_;
    long exifBase_;
    int byteOrder_;
    int depth_ = 0;
    int directories_ = 0;
    long valueBudget_;
    std::set<std::pair<long, const TagDescriptor*>> visited_;
};

} // namespace kxexif
