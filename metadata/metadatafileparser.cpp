// The TIFF and JPEG readers of MetadataFileParser and the choice of frames.
// The CIFF reader is in ciffreader.cpp.
#include "metadata/metadatafileparser.h"

#include <cstring>
#include <set>

#include "metadata/byteorder.h"
#include "metadata/makerreading.h"
#include "metadata/metadatastream.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

constexpr std::uint16_t kNewSubFileTypeId = 254;
constexpr std::uint16_t kSubFileTypeId = 255;
constexpr int kColourFilterArray = 32803;
constexpr int kRgb = 2;

// JPEG markers.
constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;
constexpr int kApp1 = 0xE1;

// No length field or payload follows these markers, so the segment walk must not try to read one.
// They are 0x01, the restart markers 0xD0 to 0xD7 and start of image.
bool isStandaloneMarker(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

} // namespace

void MetadataFileParser::reportNoFile()
{
    std::fputs("ERROR : no file opened !\n", stderr);
}

MetadataFileParser::MetadataFileParser(std::FILE* file, RawMetadataOffsets* offsets, bool onlyFirstIfd)
    : stream_(std::make_unique<MetadataStream>(file)), offsets_(offsets), onlyFirstIfd_(onlyFirstIfd)
{
}

MetadataFileParser::~MetadataFileParser() = default;

TagDirectory* MetadataFileParser::root(int index) const
{
    return index >= 0 && index < rootCount() ? roots_[static_cast<std::size_t>(index)].get() : nullptr;
}

// frames_ is left as it is, so its pointers stay valid only while the caller keeps the trees.
// rootCount () is 0 afterwards.
std::vector<TagDirectory*> MetadataFileParser::takeRoots()
{
    std::vector<TagDirectory*> taken;
    taken.reserve(roots_.size());
    for (auto& r : roots_) {
        taken.push_back(r.release());
    }
    roots_.clear();
    return taken;
}

void MetadataFileParser::limitTo(long begin, long end)
{
    stream_->setWindow(begin, end);
}

void MetadataFileParser::readTiffFile(bool filterByTable)
{
    readChainAt(offsets_ ? offsets_->exifBase : 0, false, filterByTable, true);
}

void MetadataFileParser::readRawFile(bool filterByTable)
{
    if (offsets_) {
        readChainAt(offsets_->exifBase, true, filterByTable, true);
    }
}

void MetadataFileParser::readStandardFile(bool filterByTable)
{
    readIfdChain(false, filterByTable, true);
}

void MetadataFileParser::readIfdChain(bool isRaw, bool filterByTable, bool parseEmbeddedPreview)
{
    readChainAt(offsets_ ? offsets_->exifBase : 0, isRaw, filterByTable, parseEmbeddedPreview);
}

bool MetadataFileParser::readTiffHeader(long exifBase)
{
    unsigned char header[8];
    if (!stream_->seek(exifBase) || !stream_->read(header, 8)) {
        return false;
    }
    // "II" and "MM" each repeat one byte, so the pair gives the same number in either byte order
    // and can be read before the order is known.
    byteOrder_ = normalisedByteOrder(readU16(header, BYTE_ORDER_INTEL));
    // An offset set through setFirstIfdOffset wins over the one in header bytes 4 to 7.
    if (firstIfdOffset_ == 0) {
        firstIfdOffset_ = readU32(header + 4, byteOrder_);
    }
    return true;
}

void MetadataFileParser::readChainAt(long exifBase, bool isRaw, bool filterByTable, bool parseEmbeddedPreview)
{
    if (!stream_->isOpen()) {
        reportNoFile();
        return;
    }
    // A file without TIFF data (a CIFF-only file) has no base to read from.
    if (exifBase < 0 || (byteOrder_ == 0 && !readTiffHeader(exifBase))) {
        return;
    }
    ParseContext context(*stream_, exifBase, byteOrder_);
    // The positions read in this chain. enterRootDirectory makes no once-only test, so this set is
    // what stops a chain whose next offset leads back to an IFD already read.
    std::set<long> chain;
    long offset = firstIfdOffset_;
    for (;;) {
        // Offsets count from the TIFF header: with exifBase 12, an offset of 8 means file position
        // 20.
        const long position = exifBase + offset;
        if (!chain.insert(position).second || !stream_->contains(position, 2) ||
            !context.enterRootDirectory(position, ifd0Descriptors)) {
            break;
        }
        stream_->seek(position);
        auto root = std::make_unique<TagDirectory>(nullptr, context, exifBase, ifd0Descriptors, byteOrder_,
                                                   filterByTable, parseEmbeddedPreview);
        context.leaveDirectory();
        // The offset of the next IFD follows the entries, where the constructor is expected to
        // leave the stream. The position is saved now because the brand fixes get the context and
        // may move the stream.
        const long afterEntries = stream_->tell();
        applyBrandFixes(*root, context, position);
        addRating(*root);
        // frames_ gets plain pointers into this tree. They survive the move into roots_ below,
        // which passes on ownership and leaves the directories where they are.
        chooseFrames(*root, isRaw);
        std::uint32_t next = 0;
        const bool hasNext = stream_->seek(afterEntries) && stream_->readU32(byteOrder_, next);
        roots_.push_back(std::move(root));
        // An offset of 0 ends the chain, as does one from 0x80000000 up, which is negative as a
        // signed 32-bit number.
        if (!hasNext || asSigned32(next) <= 0 || onlyFirstIfd_) {
            break;
        }
        offset = next;
    }
    // No rule matched in any IFD, so the first root stands in as the one frame.
    if (!roots_.empty() && frames_.empty()) {
        frames_.push_back(roots_.front().get());
    }
}

void MetadataFileParser::addRating(TagDirectory& root)
{
    if (root.tagByName("Rating")) {
        return;
    }
    auto rating = std::make_unique<TagEntry>(&root, root.descriptorByName("Rating"));
    rating->initInt(0, TAG_LONG, 1);
    root.appendTag(std::move(rating));
}

void MetadataFileParser::chooseFrames(const TagDirectory& root, bool isRaw)
{
    // The first rule with a match decides; every match of it is a frame.
    const auto addMatches = [this](const std::vector<TagEntry*>& tags, auto matches) {
        bool any = false;
        for (const TagEntry* tag : tags) {
            if (matches(tag->intValue(0, 0))) {
                frames_.push_back(tag->parent());
                any = true;
            }
        }
        return any;
    };
    if (addMatches(root.collectByName("RawImageSegmentation"), [](int) { return true; })) {
        return;
    }
    // For a raw file only the value 0 counts, otherwise 2 does as well. With 1 in one directory
    // and 0 in another, just the second becomes a frame and the later rules are not tried.
    if (addMatches(root.collectById(kNewSubFileTypeId), [isRaw](int v) { return v == 0 || (!isRaw && v == 2); })) {
        return;
    }
    if (addMatches(root.collectById(kSubFileTypeId), [](int v) { return v == 1; })) {
        return;
    }
    const int photometric = isRaw ? kColourFilterArray : kRgb;
    addMatches(root.collectByName("PhotometricInterpretation"), [photometric](int v) { return v == photometric; });
}

void MetadataFileParser::readJpegAt(long offset)
{
    if (!stream_->isOpen()) {
        reportNoFile();
        return;
    }
    MetadataStream& s = *stream_;
    unsigned char b[2];
    if (!s.seek(offset) || !s.read(b, 2) || b[0] != 0xFF || b[1] != kStartOfImage) {
        return;
    }
    for (;;) {
        unsigned char marker = 0;
        if (!s.read(&marker, 1) || marker != 0xFF) {
            return;
        }
        while (marker == 0xFF) {
            if (!s.read(&marker, 1)) {
                return;
            }
        }
        // Coded image data follows the start of scan, not segments with a length, so the walk
        // cannot go on past it.
        if (marker == kEndOfImage || marker == kStartOfScan) {
            return;
        }
        if (isStandaloneMarker(marker)) {
            continue;
        }
        int length = 0;
        if (!s.readU16(BYTE_ORDER_MOTOROLA, length) || length < 2) {
            return;
        }
        const long payload = s.tell();
        // The length counts its own two bytes: length 16 with the payload at 100 ends the segment
        // at 114.
        const long end = payload + length - 2;
        unsigned char tag[6];
        if (marker == kApp1 && length - 2 >= 6 && s.read(tag, 6) && std::memcmp(tag, "Exif\0\0", 6) == 0) {
            const long tiff = payload + 6;
            if (offsets_) {
                offsets_->exifBase = static_cast<int>(tiff);
            }
            // The EXIF block may not reach beyond its own segment.
            WindowScope segment(s, tiff, end);
            // The window must be narrowed before readChainAt builds its ParseContext, whose
            // value-byte budget is sized from the window.
            readChainAt(tiff, false, true, false);
            return;
        }
        // The jump is absolute, so it does not matter whether the six identifier bytes were read.
        if (!s.seek(end)) {
            return;
        }
    }
}

} // namespace kxexif
