// The reader of one picture file's metadata: the TIFF header and IFD chain
// of a TIFF file, the TIFF block of a JPEG's APP1 "Exif" segment, and the
// heap records of a Canon CIFF file, each read into trees of TagDirectory.
// It also chooses the directories that describe the file's frames.
//
// Any file, however broken or hostile, reads in bounded time and memory:
// a bad entry becomes an empty tag and is dropped, a bad IFD an empty
// directory, a bad header or segment nothing at all. Nothing is reported;
// number text never depends on the process locale.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "metadata/tagdirectory.h"

namespace kxexif {

class MetadataStream;
class ParseContext;

// Where EXIF and CIFF data lie in a file; −1 means absent.
struct RawMetadataOffsets {
    // The file position every TIFF offset counts from (the TIFF header's).
    int exifBase = -1;
    int ciffBase = -1;
    int ciffLength = -1;
};

class MetadataFileParser {
public:
    // file: opened "rb" by the caller, who also closes it (null: every read
    // writes "ERROR : no file opened !" and reads nothing). offsets: owned
    // by the parser from here, or null. onlyFirstIfd: read only IFD0 of a chain.
    MetadataFileParser(std::FILE* file, RawMetadataOffsets* offsets, bool onlyFirstIfd);
    MetadataFileParser(const MetadataFileParser&) = delete;
    MetadataFileParser& operator=(const MetadataFileParser&) = delete;
    // Deletes the roots that were not taken.
    ~MetadataFileParser();

    // The EXIF block of the JPEG at offset: the segments are walked from the
    // start-of-image marker up to the start of scan, and the first APP1
    // segment holding "Exif" and two 0 bytes is read, bounded to its segment.
    void readJpegAt(long offset);
    // The whole file as TIFF, from offset 0 unless offsets say otherwise.
    void readTiffFile(bool filterByTable);
    // The chain at the offsets' EXIF base, choosing raw frames.
    void readRawFile(bool filterByTable);
    void readStandardFile(bool filterByTable);
    // The CIFF heap of the offsets, then the TIFF part when the file has one.
    void readCiffFile();
    // The common reader of an IFD chain at the offsets' EXIF base (0 without offsets).
    void readIfdChain(bool isRaw, bool filterByTable, bool parseEmbeddedPreview);

    // Reads are limited to [begin, end) of the file from here on (a JPEG
    // embedded in a tag's value).
    void limitTo(long begin, long end);
    // 0: taken from the TIFF header.
    void setFirstIfdOffset(long offset) { firstIfdOffset_ = offset; }
    // 0 until a TIFF header is read, then 0x4949 or 0x4D4D.
    int byteOrder() const { return byteOrder_; }
    const RawMetadataOffsets* offsets() const { return offsets_.get(); }

    int rootCount() const { return static_cast<int>(roots_.size()); }
    // Null outside 0 … rootCount() − 1.
    TagDirectory* root(int index) const;
    // The frame directories chosen, in the order found (a directory may
    // appear twice); they lie in the roots.
    const std::vector<TagDirectory*>& frames() const { return frames_; }
    // Hands the roots, one per IFD of the chain (and the CIFF root) in
    // reading order, to the caller, who deletes them.
    std::vector<TagDirectory*> takeRoots();

private:
    void readChainAt(long exifBase, bool isRaw, bool filterByTable, bool parseEmbeddedPreview);
    bool readTiffHeader(long exifBase);
    void addRating(TagDirectory& root);
    void chooseFrames(const TagDirectory& root, bool isRaw);
    // CIFF (ciffreader.cpp).
    bool readCiffDirectory(ParseContext& context, long heapBase, long length, TagDirectory& root);
    static void reportNoFile();

    std::unique_ptr<MetadataStream> stream_;
    std::unique_ptr<RawMetadataOffsets> offsets_;
    int byteOrder_ = 0;
    bool onlyFirstIfd_;
    long firstIfdOffset_ = 0;
    std::vector<std::unique_ptr<TagDirectory>> roots_;
    std::vector<TagDirectory*> frames_;
};

} // namespace kxexif
