// One input through every reader of the metadata library and through every
// read of what it gives: the readers (JPEG, TIFF with and without
// filtering, raw, CIFF) with their maker notes, DNG private data, embedded
// previews and brand fixes, the tree walks and look-ups, every interpreter's
// text and number reads at in- and out-of-range offsets, the copy, the
// edits and the writers. Shared by the libFuzzer target and by the tests
// that replay the crash inputs it found. Returns false when the writer's
// output disagrees with its own size, the one fault that does not crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "metadata/lensinterpreter.h"
#include "metadata/lensrange.h"
#include "metadata/metadataedit.h"
#include "metadata/metadatafileparser.h"
#include "metadata/tagdirectory.h"

namespace metadatafuzz {

// Keeps the reads from being optimised away.
inline volatile std::size_t readSink = 0;

inline const kxexif::IntLensInterpreter& sampleLenses()
{
    static const kxexif::IntLensInterpreter lenses({{1, "A 18-55mm f/3.5-5.6"},
                                                    {1, "B 17-50mm f/2.8"},
                                                    {1, "C 10-20mm f/4"},
                                                    {2, "D 50mm f/1.8"}});
    return lenses;
}

inline void readValues(const kxexif::TagEntry& tag, std::size_t& sink)
{
    sink += tag.valueText().size() + tag.displayName(1).size();
    // The first bytes, and the last ones and just past the end, where reads must stop.
    const int size = tag.valueSize();
    for (const int offset : {-1, 0, 1, 2, 3, 4, 7, 8, size - 8, size - 4, size - 2, size - 1, size, size + 1}) {
        sink += tag.formatRaw(offset).size();
        for (const int type : {0, int{kxexif::TAG_BYTE}, int{kxexif::TAG_SRATIONAL}, int{kxexif::TAG_FLOAT}}) {
            sink += static_cast<std::size_t>(tag.intValue(offset, type));
        }
        sink += static_cast<std::size_t>(tag.doubleValue(offset) != 0.0);
        int n = 0;
        int d = 0;
        tag.fractionAt(n, d, offset);
        sink += static_cast<std::size_t>(static_cast<unsigned>(n)) + static_cast<unsigned>(d);
    }
    for (int type = 0; type <= 14; ++type) {
        sink += static_cast<std::size_t>(tag.intValue(0, type));
    }
    sink += tag.doubleArray(0).size();
    if (tag.type() == kxexif::TAG_ASCII) {
        const std::string text = tag.formatRaw(0);
        double f1, f2, a1, a2;
        if (kxexif::parseLensRange(text, f1, f2, a1, a2)) {
            const double info[4] = {f1, f2, a1, a2};
            sink += sampleLenses().matchLensName(1, f1, a1, info).size();
            sink += sampleLenses().matchLensName(1, f2, 0.0, nullptr).size();
        }
    }
}

inline void walk(const kxexif::TagDirectory& dir, std::size_t& sink, int depth)
{
    for (int i = 0; i < dir.entryCount(); ++i) {
        const kxexif::TagEntry& tag = *dir.entryAt(i);
        readValues(tag, sink);
        for (int k = 0; k < tag.subDirectoryCount(); ++k) {
            walk(*tag.subDirectory(k), sink, depth + 1);
        }
    }
}

// The writer's output must be exactly as long as it said.
inline bool writesItsOwnSize(const kxexif::TagDirectory& dir)
{
    const int size = dir.encodedSize();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size) + 8);
    return dir.writeTo(8, buffer.data()) == 8 + size;
}

inline bool exerciseTree(kxexif::TagDirectory& root, std::size_t& sink)
{
    walk(root, sink, 0);
    for (const char* name : {"Make", "Orientation", "FNumber", "MakerNote", "GPSLatitude", "Rating"}) {
        sink += root.searchTag(name, true) != nullptr;
    }
    sink += root.tagByPath("Exif/FNumber") != nullptr;
    // The maker-note rows other readers look up by path.
    for (const char* path : {"Exif/MakerNote/ISOInfo/ISO", "Exif/MakerNote/CanonShotInfo/BaseISO",
                             "Exif/MakerNote/LensInfo/FocalLength", "Exif/MakerNote/Equipment/LensType"}) {
        if (const kxexif::TagEntry* tag = root.tagByPath(path)) {
            sink += static_cast<std::size_t>(tag->intValue(0, 0)) + tag->valueText().size();
        }
    }
    sink += root.descriptorByPath("Exif/Interoperability/InteroperabilityIndex") != nullptr;
    sink += root.collectById(254).size() + root.collectByName("PhotometricInterpretation").size();
    std::string xmp;
    sink += root.xmpValue("tiff:Make", xmp) + xmp.size();
    bool consistent = writesItsOwnSize(root);

    std::unique_ptr<kxexif::TagDirectory> copy(root.duplicate(nullptr));
    kxexif::applyMetadataEdit(*copy, "Artist", "Fuzz");
    kxexif::applyMetadataEdit(*copy, "Exif.UserComment", "x");
    kxexif::applyMetadataEdit(*copy, "Exif.FNumber", "28");
    kxexif::applyMetadataEdit(*copy, "GPSInfo.GPSLatitude", "#delete");
    kxexif::applyMetadataEdit(*copy, "Orientation", "3");
    consistent = writesItsOwnSize(*copy) && consistent;
    copy->orderTagsById();
    sink += kxexif::buildExifBlock(copy.get(), {{"Copyright", "none"}}, 3, 2).size();
    const unsigned char iptc[5] = {0x1C, 2, 0, 0, 0};
    sink += kxexif::buildTiffHeaderBlock(&root, {}, 3, 2, 16, iptc, 5).size();
    return consistent;
}

inline bool exercise(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return true;
    }
    bool consistent = true;
    std::size_t sink = 0;
    for (int mode = 0; mode < 5; ++mode) {
        std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        if (!file) {
            return true;
        }
        kxexif::RawMetadataOffsets* offsets = nullptr;
        if (mode == 3) {
            offsets = new kxexif::RawMetadataOffsets{0, -1, -1};
        } else if (mode == 4) {
            offsets = new kxexif::RawMetadataOffsets{-1, 0, static_cast<int>(size)};
        }
        kxexif::MetadataFileParser parser(file, offsets, false);
        switch (mode) {
        case 0:
            parser.readJpegAt(0);
            break;
        case 1:
            parser.readTiffFile(true);
            break;
        case 2:
            parser.readTiffFile(false);
            break;
        case 3:
            parser.readRawFile(true);
            break;
        default:
            parser.readCiffFile();
            break;
        }
        for (int i = 0; i < parser.rootCount(); ++i) {
            consistent = exerciseTree(*parser.root(i), sink) && consistent;
        }
        sink += parser.frames().size();
        std::fclose(file);
    }
    readSink = sink;
    return consistent;
}

} // namespace metadatafuzz
