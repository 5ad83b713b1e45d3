// Recognising the maker of a maker note and reading the note as the tag's
// one sub-directory, by the one table of maker layouts below; the DNG
// private data that carries a copied maker note; and the EXIF block of a
// JPEG embedded in a raw file.
#include "metadata/makerreading.h"

#include <cstring>
#include <memory>
#include <string>

#include "metadata/byteorder.h"
#include "metadata/ifdreader.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/makertext.h"
#include "metadata/metadatafileparser.h"
#include "metadata/metadatastream.h"
#include "metadata/parsecontext.h"
#include "metadata/standardtables.h"

namespace kxexif {

namespace {

// The note's first bytes: they choose among layouts of one maker and hold
// the longest header (Nikon's 18 bytes).
constexpr int kProbeLength = 18;
// The identifying text of DNG private data, its NUL included.
constexpr int kDngTextLimit = 32;
constexpr int kMakNLength = 14;

enum class Base { File, Note, NotePlus10 };
enum class Order { Enclosing, Intel, MotorolaAt10, IntelAt8 };

struct MakerLayout {
    int kind;
    // Header bytes kept as the tag's value; the IFD starts after them.
    int header;
    Base base;
    Order order;
    const TagDescriptor* table;
    // The note's own directory keeps its holder's embedded-preview setting.
    bool inheritsPreview = false;
    // Bytes kept as the value although the IFD starts at the note's start.
    int probeKept = 0;
};

struct Camera {
    std::string make;
    std::string model;
    const unsigned char* note;
    int noteLength;

    bool makeHas(const char* text) const { return make.find(text) != std::string::npos; }
    bool modelHas(const char* text) const { return model.find(text) != std::string::npos; }
    bool noteBegins(const char* text) const
    {
        const std::size_t n = std::strlen(text);
        return static_cast<std::size_t>(noteLength) >= n && std::memcmp(note, text, n) == 0;
    }
};

bool oldNikon(const Camera& c)
{
    for (const char* model : {"NIKON E700", "NIKON E800", "NIKON E900", "NIKON E900S", "NIKON E910", "NIKON E950"}) {
        if (c.modelHas(model)) {
            return true;
        }
    }
    return false;
}

// The D1 family (but not the D100 and later, nor a bare "NIKON D1") and the E990.
bool plainNikon(const Camera& c)
{
    return c.modelHas("NIKON E990") || (c.modelHas("NIKON D1") && c.model.size() >= 9 && c.model[8] != '0');
}

struct MakerRow {
    bool (*matches)(const Camera&);
    MakerLayout layout;
};

// Tested in order; the first row that matches gives the layout.
constexpr MakerRow kMakers[] = {
    {[](const Camera& c) { return c.makeHas("NIKON") && oldNikon(c); },
     {MAKER_NOTE_HEADER_FILE_BASE, 8, Base::File, Order::Enclosing, nikonOldDescriptors}},
    {[](const Camera& c) { return c.makeHas("NIKON") && plainNikon(c); },
     {MAKER_NOTE_PLAIN_IFD, 0, Base::File, Order::Enclosing, nikonDescriptors}},
    {[](const Camera& c) { return c.makeHas("NIKON"); },
     {MAKER_NOTE_OWN_TIFF_HEADER, 18, Base::NotePlus10, Order::MotorolaAt10, nikonDescriptors}},
    {[](const Camera& c) { return c.makeHas("Canon"); },
     {MAKER_NOTE_PLAIN_IFD, 0, Base::File, Order::Enclosing, canonDescriptors}},
    {[](const Camera& c) { return c.makeHas("PENTAX"); },
     {MAKER_NOTE_HEADER_FILE_BASE, 6, Base::File, Order::Enclosing, pentaxDescriptors}},
    {[](const Camera& c) { return c.makeHas("RICOH") && c.modelHas("PENTAX"); },
     {MAKER_NOTE_HEADER_FILE_BASE, 10, Base::Note, Order::Enclosing, pentaxDescriptors}},
    {[](const Camera& c) { return c.makeHas("FUJIFILM"); },
     {MAKER_NOTE_NOTE_BASE_INTEL, 12, Base::Note, Order::Intel, fujifilmDescriptors}},
    {[](const Camera& c) { return c.makeHas("KONICA MINOLTA") || c.makeHas("Minolta"); },
     {MAKER_NOTE_PLAIN_IFD, 0, Base::File, Order::Enclosing, minoltaDescriptors}},
    {[](const Camera& c) { return c.makeHas("SONY") && c.noteBegins("SONY DSC"); },
     {MAKER_NOTE_HEADER_FILE_BASE, 12, Base::File, Order::Enclosing, sonyDescriptors}},
    {[](const Camera& c) { return c.makeHas("SONY"); },
     {MAKER_NOTE_PLAIN_IFD, 0, Base::File, Order::Enclosing, sonyDescriptors, false, 12}},
    {[](const Camera& c) { return c.makeHas("OLYMPUS") && c.noteBegins("OLYMPUS"); },
     {MAKER_NOTE_NOTE_BASE, 12, Base::Note, Order::IntelAt8, olympusDescriptors}},
    {[](const Camera& c) { return c.makeHas("OLYMPUS"); },
     {MAKER_NOTE_HEADER_FILE_BASE, 8, Base::File, Order::Enclosing, olympusDescriptors}},
    {[](const Camera& c) { return c.makeHas("Panasonic"); },
     {MAKER_NOTE_HEADER_FILE_BASE, 12, Base::File, Order::Enclosing, panasonicDescriptors, true}},
};

constexpr bool headersFitTheProbe()
{
    for (const MakerRow& row : kMakers) {
        if (row.layout.header > kProbeLength || row.layout.probeKept > kProbeLength) {
            return false;
        }
    }
    return true;
}
static_assert(headersFitTheProbe(), "a maker-note header is longer than the bytes read to recognise it");

const MakerLayout* layoutOf(const Camera& camera)
{
    for (const MakerRow& row : kMakers) {
        if (row.matches(camera)) {
            return &row.layout;
        }
    }
    return nullptr;
}

int noteByteOrder(const MakerLayout& layout, const unsigned char* note, int noteLength, int enclosing)
{
    switch (layout.order) {
    case Order::Intel:
        return BYTE_ORDER_INTEL;
    case Order::MotorolaAt10:
        return noteLength >= 12 && note[10] == 'M' && note[11] == 'M' ? BYTE_ORDER_MOTOROLA : BYTE_ORDER_INTEL;
    case Order::IntelAt8:
        return noteLength >= 9 && note[8] == 'I' ? BYTE_ORDER_INTEL : BYTE_ORDER_MOTOROLA;
    default:
        return enclosing;
    }
}

// The note at the stream position, ending at noteEnd: recognised, then read
// inside its own bytes.
bool readNote(TagEntry& tag, ParseContext& context, long base, int byteOrder, long noteEnd)
{
    MetadataStream& stream = context.stream();
    const long note = stream.tell();
    if (noteEnd <= note || !stream.contains(note, noteEnd - note)) {
        return false;
    }
    const int length = static_cast<int>(std::min<long>(noteEnd - note, kProbeLength));
    unsigned char probe[kProbeLength] = {};
    if (!stream.read(probe, length)) {
        return false;
    }
    const Camera camera{cameraText(tag, "Make"), cameraText(tag, "Model"), probe, length};
    const MakerLayout* layout = layoutOf(camera);
    // The header, and at least the IFD's entry count, lie inside the note.
    if (!layout || layout->header + 2 > noteEnd - note) {
        return false;
    }
    tag.setValueBytes(probe, layout->header > 0 ? layout->header : std::min(layout->probeKept, length));
    const long noteBase = layout->base == Base::File ? base : layout->base == Base::Note ? note : note + 10;
    const int order = noteByteOrder(*layout, probe, length, byteOrder);
    TagDirectory* holder = tag.parent();
    const bool preview = layout->inheritsPreview && holder ? holder->parseEmbeddedPreview() : true;
    std::unique_ptr<TagDirectory> directory;
    {
        WindowScope inside(stream, note, noteEnd);
        context.enterMakerNote();
        directory = readDirectoryAt(context, holder, note + layout->header, noteBase, layout->table, order, true,
                                    preview);
        context.leaveMakerNote();
    }
    if (!directory) {
        return false;
    }
    tag.setMakerNoteKind(layout->kind);
    tag.addSubDirectory(std::move(directory));
    return true;
}

long valueEnd(const TagEntry& tag, long position)
{
    return position + static_cast<long>(tag.count()) * elementSize(tag.type());
}

// The Adobe copy of a maker note: "MakN", a count, the note's byte order and
// its offset in the file it was copied from, then the note itself.
bool readAdobeMakerNote(TagEntry& tag, ParseContext& context, long end)
{
    MetadataStream& stream = context.stream();
    unsigned char header[kMakNLength];
    if (!stream.read(header, kMakNLength) || std::memcmp(header, "MakN", 4) != 0) {
        return false;
    }
    const int order = header[8] == 'M' && header[9] == 'M' ? BYTE_ORDER_MOTOROLA : BYTE_ORDER_INTEL;
    const std::string make = cameraText(tag, "Make");
    const bool motorolaOffset = make.find("SONY") != std::string::npos || make.find("Canon") != std::string::npos ||
                                make.find("OLYMPUS") != std::string::npos;
    const long earlier = readU32(header + 10, motorolaOffset ? BYTE_ORDER_MOTOROLA : order);
    const long note = stream.tell();
    return readNote(tag, context, note - earlier, order, end);
}

// "PENTAX" private data: two byte-order bytes and a Pentax IFD whose
// offsets count from the data's start.
bool readPentaxPrivateData(TagEntry& tag, ParseContext& context, long start, long end)
{
    MetadataStream& stream = context.stream();
    unsigned char orderBytes[2];
    if (!stream.read(orderBytes, 2)) {
        return false;
    }
    const int order = orderBytes[0] == 'M' && orderBytes[1] == 'M' ? BYTE_ORDER_MOTOROLA : BYTE_ORDER_INTEL;
    std::unique_ptr<TagDirectory> directory;
    {
        WindowScope inside(stream, start, end);
        context.enterMakerNote();
        directory = readDirectoryAt(context, tag.parent(), stream.tell(), start, pentaxDescriptors, order, true, true);
        context.leaveMakerNote();
    }
    if (!directory) {
        return false;
    }
    tag.setValueBytes(nullptr, 0);
    tag.setMakerNoteKind(MAKER_NOTE_HEADER_FILE_BASE);
    tag.addSubDirectory(std::move(directory));
    return true;
}

} // namespace

std::string cameraText(const TagEntry& tag, const char* name)
{
    const TagDirectory* top = tag.parent() ? tag.parent()->topDirectory() : nullptr;
    const TagEntry* found = top ? top->searchTag(name, false) : nullptr;
    return found ? found->valueText() : std::string();
}

std::string cameraRawText(const TagEntry& tag, const char* name)
{
    const TagDirectory* top = tag.parent() ? tag.parent()->topDirectory() : nullptr;
    const TagEntry* found = top ? top->tagByName(name) : nullptr;
    return found ? found->formatRaw(0) : std::string();
}

bool readMakerNote(TagEntry& tag, ParseContext& context, long base, int byteOrder)
{
    tag.setValueBytes(nullptr, 0);
    return readNote(tag, context, base, byteOrder, valueEnd(tag, context.stream().tell()));
}

bool readDngPrivateData(TagEntry& tag, ParseContext& context, long)
{
    MetadataStream& stream = context.stream();
    const long start = stream.tell();
    const long end = valueEnd(tag, start);
    WindowScope inside(stream, start, end);
    unsigned char text[kDngTextLimit] = {};
    const int available = static_cast<int>(std::min<long>(end - start, kDngTextLimit));
    const void* nul = stream.read(text, available) ? std::memchr(text, 0, static_cast<std::size_t>(available))
                                                   : nullptr;
    bool read = false;
    if (nul) {
        stream.seek(start + (static_cast<const unsigned char*>(nul) - text) + 1);
        if (std::strncmp(reinterpret_cast<const char*>(text), "Adobe", 5) == 0) {
            const long makN = stream.tell();
            if (readAdobeMakerNote(tag, context, end)) {
                return true;
            }
            // Without "MakN" the tag stays a plain value.
            stream.seek(makN);
            unsigned char marker[4];
            if (!stream.read(marker, 4) || std::memcmp(marker, "MakN", 4) != 0) {
                return false;
            }
        } else if (std::strncmp(reinterpret_cast<const char*>(text), "PENTAX", 6) == 0) {
            read = readPentaxPrivateData(tag, context, start, end);
        }
    }
    if (!read) {
        tag.makeEmpty();
    }
    return true;
}

bool readEmbeddedPreview(TagEntry& tag, ParseContext& context, long)
{
    MetadataStream& stream = context.stream();
    TagDirectory* top = tag.parent() ? tag.parent()->topDirectory() : nullptr;
    if (!top || !stream.file() || !context.takeEmbeddedPreview()) {
        return false;
    }
    const long start = stream.tell();
    MetadataFileParser jpeg(stream.file(), nullptr, true);
    jpeg.limitTo(std::max(start, stream.windowBegin()), std::min(valueEnd(tag, start), stream.windowEnd()));
    jpeg.readJpegAt(start);
    // The preview's tree is freed here; only its Exif directory moves, re-parented.
    std::vector<std::unique_ptr<TagDirectory>> roots;
    for (TagDirectory* root : jpeg.takeRoots()) {
        roots.emplace_back(root);
    }
    TagEntry* exif = roots.empty() ? nullptr : roots.front()->tagByName("Exif");
    const TagEntry* make = roots.empty() ? nullptr : roots.front()->tagByName("Make");
    if (exif && exif->subDirectoryCount() > 0 && make && make->valueText() == "Panasonic") {
        auto moved = std::make_unique<TagEntry>(top, lookupDescriptor(ifd0Descriptors, "Exif"));
        moved->initSubDirectory(exif->releaseSubDirectory(0));
        top->appendTag(std::move(moved));
    }
    stream.seek(start);
    return false;
}

bool followsFirstOffsetOnly(const TagDescriptor* table)
{
    return table == olympusDescriptors;
}

} // namespace kxexif
