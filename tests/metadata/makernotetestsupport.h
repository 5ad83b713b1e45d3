// Hand-made maker notes for the tests: IFD bytes at a known position (so
// that their offsets can count from any base), and TIFF files whose Exif
// IFD holds one maker note, written independently of the library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/metadata/metadatatestsupport.h"

namespace metadatatest {

using Entries = std::vector<TiffBuilder::Entry>;

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// An IFD at file position at whose value offsets count from base; values
// longer than 4 bytes follow it.
inline Bytes ifdAt(bool big, std::uint32_t at, std::uint32_t base, const Entries& entries, std::uint32_t next = 0)
{
    const TiffBuilder order(big);
    Bytes out = order.u16(static_cast<unsigned>(entries.size()));
    Bytes data;
    const std::uint32_t dataAt = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    for (const TiffBuilder::Entry& e : entries) {
        out = concat({out, order.u16(e.id), order.u16(e.type), order.u32(e.count)});
        if (e.rawField) {
            out = concat({out, order.u32(e.field)});
        } else if (e.value.size() <= 4) {
            Bytes field = e.value;
            field.resize(4, 0);
            out = concat({out, field});
        } else {
            out = concat({out, order.u32(dataAt + static_cast<std::uint32_t>(data.size()) - base)});
            data = concat({data, e.value});
            if (data.size() % 2) {
                data.push_back(0);
            }
        }
    }
    return concat({out, order.u32(next), data});
}

// The note's bytes for a note that starts at file position notePosition.
using NoteBuilder = std::function<Bytes(std::uint32_t notePosition)>;

struct NoteFile {
    Bytes bytes;
    std::uint32_t notePosition;
};

// A TIFF file: IFD0 (Make, Model, Exif and any extra entries) and an Exif
// IFD holding FocalLength 35 and the maker note, which comes last.
inline NoteFile noteFile(bool big, const std::string& make, const std::string& model, const NoteBuilder& note,
                         const Entries& ifd0Extra = {}, const Entries& exifExtra = {})
{
    TiffBuilder t(big);
    Entries ifd0{t.asciiTag(271, make), t.asciiTag(272, model)};
    ifd0.insert(ifd0.end(), ifd0Extra.begin(), ifd0Extra.end());
    ifd0.push_back(t.longTag(34665, 0));
    const std::uint32_t ifd0At = t.addIfd(ifd0);
    const std::uint32_t exifAt = t.size();
    t.patch32(ifd0At + 2 + 12 * static_cast<std::uint32_t>(ifd0.size() - 1) + 8, exifAt);
    Entries exif{t.rationalTag(37386, 35, 1)};
    exif.insert(exif.end(), exifExtra.begin(), exifExtra.end());
    // The note is the last value after the Exif IFD: the others come first.
    std::uint32_t notePosition = exifAt + 2 + 12 * static_cast<std::uint32_t>(exif.size() + 1) + 4;
    for (const TiffBuilder::Entry& e : exif) {
        if (!e.rawField && e.value.size() > 4) {
            notePosition += static_cast<std::uint32_t>(e.value.size() + e.value.size() % 2);
        }
    }
    const Bytes noteBytes = note(notePosition);
    exif.push_back({37500, 7, static_cast<std::uint32_t>(noteBytes.size()), noteBytes});
    t.addIfd(exif);
    return {t.bytes(), notePosition};
}

inline const kxexif::TagEntry* makerNoteTag(const Parsed& p)
{
    return p.root(0) ? p.root(0)->tagByPath("Exif/MakerNote") : nullptr;
}

inline const kxexif::TagDirectory* makerNoteOf(const Parsed& p)
{
    const kxexif::TagEntry* note = makerNoteTag(p);
    return note ? note->subDirectory(0) : nullptr;
}

} // namespace metadatatest
