// The state one file's reading shares across its directories: the stream,
// the TIFF base and byte order, and the limits that make any file, however
// hostile, end in bounded time and memory. A directory is read at most once
// per table (so IFD chains and sub-IFDs that point back into themselves
// end), nesting is capped, and so are the number of directories and the
// bytes copied out of the file. Inside a maker note, a directory that
// starts inside the entries of a directory still being read (a note or its
// sub-IFD pointing back into itself) is refused whatever its table.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "metadata/tagdescriptor.h"

namespace kxexif {

class MetadataStream;

class ParseContext {
public:
    static constexpr int kMaxDepth = 24;
    static constexpr int kMaxDirectories = 256;
    // Embedded JPEG previews whose EXIF block is read, per file.
    static constexpr int kMaxEmbeddedPreviews = 4;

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
    // not read before (inside a maker note: not inside the entries of a
    // directory being read), within the depth and directory caps. On true the caller reads it and
    // then calls leaveDirectory.
    bool enterDirectory(long position, const TagDescriptor* table);
    void leaveDirectory();
    // The entries of the directory entered last span [begin, end).
    void setEntryExtent(long begin, long end);
    // Brackets the reading of a maker note.
    void enterMakerNote() { ++makerNotes_; }
    void leaveMakerNote() { --makerNotes_; }
    // Records a directory read at this position without the once-only test
    // (the roots of an IFD chain, which keeps its own loop test).
    bool enterRootDirectory(long position, const TagDescriptor* table);
    int depth() const { return depth_; }

    // Takes length bytes from the budget; false (nothing taken) when it is spent.
    bool takeValueBytes(long length);
    // One more embedded preview may be read; false once kMaxEmbeddedPreviews were.
    bool takeEmbeddedPreview();

private:
    MetadataStream& stream_;
    long exifBase_;
    int byteOrder_;
    int depth_ = 0;
    int directories_ = 0;
    long valueBudget_;
    int embeddedPreviews_ = 0;
    int makerNotes_ = 0;
    std::set<std::pair<long, const TagDescriptor*>> visited_;
    // The entry extents of the directories being read, outermost first.
    std::vector<std::pair<long, long>> open_;
};

} // namespace kxexif
