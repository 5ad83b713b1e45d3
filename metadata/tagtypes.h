// TIFF field types, byte orders and maker-note layouts shared by the whole
// reader. Element sizes follow TIFF 6.0; a type above 13 counts one byte.
#pragma once

namespace kxexif {

// TIFF 6.0 field types; 0 marks a tag without a valid value.
enum TagType : int {
    TAG_INVALID = 0,
    TAG_BYTE = 1,
    TAG_ASCII = 2,
    TAG_SHORT = 3,
    TAG_LONG = 4,
    TAG_RATIONAL = 5,
    TAG_SBYTE = 6,
    TAG_UNDEFINED = 7,
    TAG_SSHORT = 8,
    TAG_SLONG = 9,
    TAG_SRATIONAL = 10,
    TAG_FLOAT = 11,
    TAG_DOUBLE = 12,
    TAG_IFD = 13,
};

// In a descriptor row: keep the type the file gives.
constexpr int TYPE_FROM_FILE = 98;

// A directory's byte order; every value other than Intel reads big-endian.
enum ByteOrder : int {
    BYTE_ORDER_INTEL = 0x4949,    // "II", little-endian
    BYTE_ORDER_MOTOROLA = 0x4D4D, // "MM", big-endian
};

// How a maker note or an array value is laid out, and so how it is written.
enum MakerNoteKind : int {
    MAKER_NOTE_NONE = 0,
    // A plain IFD.
    MAKER_NOTE_PLAIN_IFD = 1,
    // A header, then an IFD whose offsets count from the file's TIFF base.
    MAKER_NOTE_HEADER_FILE_BASE = 2,
    // A header holding a TIFF header of its own at byte 10; offsets count from there.
    MAKER_NOTE_OWN_TIFF_HEADER = 3,
    // A header; offsets count from the note's start, byte order from the header.
    MAKER_NOTE_NOTE_BASE = 4,
    // A header; offsets count from the note's start, always little-endian.
    MAKER_NOTE_NOTE_BASE_INTEL = 5,
    // An array value read as a TagDirectoryTable.
    MAKER_NOTE_TABLE = 6,
};

// Bytes per element: digit t of "11124811248484" for t in 0..13, else 1.
constexpr int elementSize(int type)
{
    constexpr int sizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type >= 0 && type <= 13 ? sizes[type] : 1;
}

// 0x4949 stays little-endian; anything else is big-endian.
constexpr int normalisedByteOrder(int order)
{
    return order == BYTE_ORDER_INTEL ? BYTE_ORDER_INTEL : BYTE_ORDER_MOTOROLA;
}

} // namespace kxexif
