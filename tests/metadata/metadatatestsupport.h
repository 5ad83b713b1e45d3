// Shared helpers of the metadata tests: the fixture files, files held in
// memory, a small independent TIFF writer for hand-made files, parsing in
// one call, and the values exiftool reads from a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "metadata/metadatafileparser.h"
#include "metadata/tagdirectory.h"

namespace metadatatest {

using Bytes = std::vector<unsigned char>;

// Turns fixture files or hand-built bytes into owned tag trees that a test can inspect. A test
// names a fixture or assembles a TIFF with the builder, may wrap it in a JPEG, and one call then
// runs the chosen reader and hands back the roots. The builder starts with a header that points at
// offset 8, so the first IFD either follows directly or its offset is patched in later. Values
// read by exiftool give a second opinion to compare with. Paths are relative, so tests run from
// the folder that holds tests/.
inline std::string fixturePath(const std::string& name)
{
    return "tests/metadata/fixtures/" + name;
}

// A file that cannot be opened gives the same empty result as an empty file.
inline Bytes readFileBytes(const std::string& path)
{
    Bytes bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            // Only the first n bytes of the buffer are new: a file of 5000 bytes arrives as 4096
            // and then 904.
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
    }
    return bytes;
}

// A read-only FILE over bytes that it keeps alive.
class MemoryFile {
public:
    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes))
    {
        // Empty input opens no stream, so get() stays null and the parser is handed a null FILE.
        if (!bytes_.empty()) {
            // The stream reads straight from the buffer of bytes_, which therefore must not be
            // resized while the stream is open.
            file_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
        }
    }
    // A copy would close the same stream a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        if (file_) {
            std::fclose(file_);
        }
    }
    std::FILE* get() const { return file_; }

private:
    Bytes bytes_;
    std::FILE* file_ = nullptr;
};

// What one read gave: the roots (owned) and the frames among them.
struct Parsed {
    std::vector<std::unique_ptr<kxexif::TagDirectory>> roots;
    // Not owned: these pointers hold only as long as roots does.
    std::vector<kxexif::TagDirectory*> frames;
    kxexif::TagDirectory* root(std::size_t i = 0) const { return i < roots.size() ? roots[i].get() : nullptr; }
};

// Tiff and TiffUnfiltered run the same reader and differ only in the flag passed to it.
enum class Read { Jpeg, Tiff, TiffUnfiltered, Raw };

// The caller keeps the FILE and closes it. The parser ends with this call, so the trees are moved
// out of it into the result.
inline Parsed parse(std::FILE* file, Read how, bool onlyFirstIfd = false,
                    kxexif::RawMetadataOffsets* offsets = nullptr)
{
    kxexif::MetadataFileParser parser(file, offsets, onlyFirstIfd);
    switch (how) {
    case Read::Jpeg:
        parser.readJpegAt(0);
        break;
    case Read::Tiff:
        parser.readTiffFile(true);
        break;
    case Read::TiffUnfiltered:
        parser.readTiffFile(false);
        break;
    case Read::Raw:
        parser.readRawFile(true);
        break;
    }
    Parsed out;
    out.frames = parser.frames();
    // Wrapping each raw pointer at once makes the result the owner of that tree.
    for (kxexif::TagDirectory* r : parser.takeRoots()) {
        out.roots.emplace_back(r);
    }
    return out;
}

inline Parsed parseBytes(const Bytes& bytes, Read how, bool onlyFirstIfd = false,
                         kxexif::RawMetadataOffsets* offsets = nullptr)
{
    MemoryFile file(bytes);
    return parse(file.get(), how, onlyFirstIfd, offsets);
}

inline Parsed parseFixture(const std::string& name, Read how, bool onlyFirstIfd = false)
{
    std::FILE* f = std::fopen(fixturePath(name).c_str(), "rb");
    Parsed out = parse(f, how, onlyFirstIfd);
    if (f) {
        std::fclose(f);
    }
    return out;
}

// Builds TIFF files entry by entry, written here independently of the
// library's own writer. Values longer than 4 bytes go after their IFD.
class TiffBuilder {
public:
    // The value is already in the file's byte order, and count is in elements, not bytes: one
    // rational has count 1 and 8 bytes.
    struct Entry {
        std::uint16_t id;
        std::uint16_t type;
        std::uint32_t count;
        Bytes value;
        // Set: written as the value field instead of value's bytes or offset.
        bool rawField = false;
        std::uint32_t field = 0;
    };

    explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian)
    {
        bytes_ = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        put32(8);
    }

    // Keeps the low 16 bits: 0x0112 becomes 01 12 in big-endian files and 12 01 in little-endian
    // ones.
    Bytes u16(unsigned v) const
    {
        return big_ ? Bytes{static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}
                    : Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    }
    Bytes u32(std::uint32_t v) const
    {
        Bytes b = big_ ? Bytes{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                               static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}
                       : Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                               static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return b;
    }
    Entry shortTag(std::uint16_t id, unsigned v) const { return {id, 3, 1, u16(v)}; }
    Entry longTag(std::uint16_t id, std::uint32_t v) const { return {id, 4, 1, u32(v)}; }
    // The closing NUL is counted: "R98" has count 4 and fits the value field, "Canon" has count 6
    // and goes after the IFD.
    Entry asciiTag(std::uint16_t id, const std::string& text) const
    {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return {id, 2, static_cast<std::uint32_t>(b.size()), b};
    }
    // For a signed rational pass type 10 and give negative parts as their two's complement.
    Entry rationalTag(std::uint16_t id, std::uint32_t n, std::uint32_t d, std::uint16_t type = 5) const
    {
        Bytes b = u32(n);
        const Bytes lower = u32(d);
        b.insert(b.end(), lower.begin(), lower.end());
        return {id, type, 1, b};
    }
    // An entry whose value field is written as given, whatever type and count say.
    Entry rawTag(std::uint16_t id, std::uint16_t type, std::uint32_t count, std::uint32_t field) const
    {
        Entry e{id, type, count, {}};
        e.rawField = true;
        e.field = field;
        return e;
    }

    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    // Appends an IFD at the end; returns its offset.
    std::uint32_t addIfd(const std::vector<Entry>& entries, std::uint32_t next = 0)
    {
        const std::uint32_t at = size();
        // Values start behind the entry count (2 bytes), the 12-byte entries and the next-IFD
        // offset (4). Two entries at offset 8 give 8 + 2 + 24 + 4 = 38.
        const std::uint32_t dataAt = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        Bytes data;
        append(u16(static_cast<unsigned>(entries.size())));
        for (const Entry& e : entries) {
            append(u16(e.id));
            append(u16(e.type));
            append(u32(e.count));
            if (e.rawField) {
                append(u32(e.field));
            } else if (e.value.size() <= 4) {
                Bytes field = e.value;
                // Short values sit at the start of the field in either byte order, so a big-endian
                // SHORT 1 becomes 00 01 00 00.
                field.resize(4, 0);
                append(field);
            } else {
                append(u32(dataAt + static_cast<std::uint32_t>(data.size())));
                data.insert(data.end(), e.value.begin(), e.value.end());
                // The padding keeps the next value on an even offset when the IFD itself starts on
                // one; the entry's count does not include it.
                if (data.size() % 2) {
                    data.push_back(0);
                }
            }
        }
        // Must come before the values, because dataAt already counts these four bytes.
        append(u32(next));
        append(data);
        return at;
    }
    void setFirstIfd(std::uint32_t offset) { patch32(4, offset); }
    // Overwrites four bytes in place, for offsets known only after later parts are appended. All
    // four must already exist.
    void patch32(std::uint32_t at, std::uint32_t v)
    {
        const Bytes b = u32(v);
        std::copy(b.begin(), b.end(), bytes_.begin() + at);
    }
    void append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    const Bytes& bytes() const { return bytes_; }

private:
    void put32(std::uint32_t v) { append(u32(v)); }

    bool big_;
    Bytes bytes_;
};

// A JPEG: SOI, the given segments (marker, payload), SOS and EOI.
inline Bytes jpegWith(const std::vector<std::pair<int, Bytes>>& segments, const Bytes& afterScan = {})
{
    Bytes out{0xFF, 0xD8};
    for (const auto& [marker, payload] : segments) {
        // The stored length includes its own two bytes: a payload of 10 gives 12. The field holds
        // at most 65535, so a payload may have up to 65533 bytes.
        const std::size_t length = payload.size() + 2;
        out.insert(out.end(), {0xFF, static_cast<unsigned char>(marker), static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(length)});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    // The SOS length of 8 ends before the last 0x3F, which is a single byte of scan data.
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F});
    out.insert(out.end(), afterScan.begin(), afterScan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Offsets inside the TIFF count from behind this six-byte prefix, so the TIFF bytes go in
// unchanged.
inline Bytes exifPayload(const Bytes& tiff)
{
    Bytes p{'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

// exiftool's numeric values (-n) of the tags, by tag name; empty when
// exiftool is not installed.
inline std::map<std::string, std::string> exiftoolValues(const std::string& path, const std::string& tags)
{
    std::map<std::string, std::string> values;
    // With -f a tag that the file lacks is still printed, with "-" as its value, so it gets an
    // entry in the map too.
    const std::string command = "exiftool -n -s -s -f " + tags + " '" + path + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return values;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // Splitting at the first ": " keeps a value that contains ": " itself in one piece.
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos) {
            values[text.substr(0, colon)] = text.substr(colon + 2);
        }
    }
    pclose(pipe);
    return values;
}

// Tells a missing exiftool from one that printed nothing. Each call starts a process.
inline bool haveExiftool()
{
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

} // namespace metadatatest
