// Writer of the 476-byte matrix/shaper display profile.
#include "kxengine/core/matrixprofile.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kxengine {

namespace {

// declaredSize is what the tag table records, without padding: a curve's 14 is an 8-byte type
// header, a 4-byte count and one 2-byte value. matrixProfileBytes addresses the entries by index,
// so their order is fixed.
struct TagLayout {
    const char* signature;
    std::uint32_t declaredSize;
};

// Tag data follows the tag table; each offset is the previous one plus the
// previous declared size rounded up to 4.
constexpr TagLayout tagLayout[] = {
    {"cprt", 36}, {"desc", 40}, {"wtpt", 20}, {"bkpt", 20}, {"rTRC", 14},
    {"gTRC", 14}, {"bTRC", 14}, {"rXYZ", 20}, {"gXYZ", 20}, {"bXYZ", 20},
};
constexpr std::uint32_t tagCount = sizeof tagLayout / sizeof tagLayout[0];
constexpr std::uint32_t tagTableOffset = 128;
// Tag data starts at 128 + 4 + 120 = 252, and the padded sizes add up to 224, which ends the
// profile at exactly 476 bytes. A changed entry needs a matching matrixProfileSize.
constexpr std::uint32_t tagDataOffset = tagTableOffset + 4 + 12 * tagCount;

constexpr char copyrightText[] = "--kexmara profile--";

// Writes fields most significant byte first at absolute offsets, whatever the host's byte order.
// The string must already have its full size, and offset plus field length must stay within it.
class ProfileWriter {
public:
    explicit ProfileWriter(std::string& out) : out_(out) {}

    void u32(std::size_t at, std::uint32_t v)
    {
        out_[at] = static_cast<char>(v >> 24);
        out_[at + 1] = static_cast<char>(v >> 16);
        out_[at + 2] = static_cast<char>(v >> 8);
        out_[at + 3] = static_cast<char>(v);
    }
    void u16(std::size_t at, std::uint16_t v)
    {
        out_[at] = static_cast<char>(v >> 8);
        out_[at + 1] = static_cast<char>(v);
    }
    void signature(std::size_t at, const char* four) { std::memcpy(&out_[at], four, 4); }
    void text(std::size_t at, const char* s, std::size_t n) { std::memcpy(&out_[at], s, n); }

    // s15Fixed16 by rounding half up then truncating toward zero; values the
    // format cannot hold saturate, and NaN becomes 0.
    void s15Fixed16(std::size_t at, double v)
    {
        double scaled = v * 65536.0 + 0.5;
        std::int32_t fixed;
        // NaN has to be caught first: it fails both range comparisons and would reach the integer
        // cast, which is undefined for it. An input of 0.5 scales to 32768.5 and is stored as
        // 32768.
        if (!(scaled == scaled)) {
            fixed = 0;
        } else if (scaled >= 2147483647.0) {
            fixed = INT32_MAX;
        } else if (scaled <= -2147483648.0) {
            fixed = INT32_MIN;
        } else {
            fixed = static_cast<std::int32_t>(scaled);
        }
        u32(at, static_cast<std::uint32_t>(fixed));
    }

private:
    std::string& out_;
};

} // namespace

std::string matrixProfileBytes(const Matrix3x3& rgbToXyz, bool gammaCurve, const std::string& name)
{
    // The zero fill is relied on: header fields not written below, padding and the whole bkpt
    // value keep it.
    std::string bytes(matrixProfileSize, '\0');
    ProfileWriter w(bytes);

    w.u32(0, matrixProfileSize);
    w.u32(8, 0x02100000);
    w.signature(12, "mntr");
    w.signature(16, "RGB ");
    w.signature(20, "XYZ ");
    w.signature(36, "acsp");
    w.u32(68, 0x0000F6D6);
    w.u32(72, 0x00010000);
    w.u32(76, 0x0000D32D);

    w.u32(tagTableOffset, tagCount);
    std::uint32_t offsets[tagCount];
    std::uint32_t offset = tagDataOffset;
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        offsets[i] = offset;
        const std::size_t entry = tagTableOffset + 4 + 12 * i;
        w.signature(entry, tagLayout[i].signature);
        w.u32(entry + 4, offset);
        w.u32(entry + 8, tagLayout[i].declaredSize);
        // rTRC at 368 declares 14 bytes but advances 16, so gTRC lands at 384.
        offset += (tagLayout[i].declaredSize + 3) & ~3u;
    }

    // cprt
    w.signature(offsets[0], "text");
    w.text(offsets[0] + 8, copyrightText, sizeof copyrightText);

    // desc: ASCII count includes the terminating 0, which the zeroed buffer supplies.
    const std::size_t nameLength = name.size() < matrixProfileMaxNameLength ? name.size() : matrixProfileMaxNameLength;
    w.signature(offsets[1], "desc");
    // A 30-byte name is cut to 27 and counted as 28, which fills the tag exactly: 12 + 27 + 1 =
    // 40.
    w.u32(offsets[1] + 8, static_cast<std::uint32_t>(nameLength + 1));
    w.text(offsets[1] + 12, name.data(), nameLength);

    // wtpt, bkpt
    w.signature(offsets[2], "XYZ ");
    w.u32(offsets[2] + 8, 0x0000F351);
    w.u32(offsets[2] + 12, 0x00010000);
    w.u32(offsets[2] + 16, 0x000116CC);
    w.signature(offsets[3], "XYZ ");

    for (int c = 0; c < 3; ++c) {
        const std::uint32_t curve = offsets[4 + c];
        w.signature(curve, "curv");
        w.u32(curve + 8, 1);
        // With a count of 1 the value is a gamma in 8.8 fixed point: 0x0239 is 2 + 57 / 256.
        w.u16(curve + 12, gammaCurve ? 0x0239 : 0x0100);

        const std::uint32_t colorant = offsets[7 + c];
        w.signature(colorant, "XYZ ");
        for (int row = 0; row < 3; ++row) {
            w.s15Fixed16(colorant + 8 + 4 * row, rgbToXyz[row][c]);
        }
    }
    return bytes;
}

} // namespace kxengine
