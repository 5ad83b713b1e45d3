// Reading a DNG camera profile from its file. Every tag is checked before it
// is used: a malformed one rejects the whole profile with a report, since a
// half-read profile would colour the picture wrongly.
#include "kxengine/curves/dngcameraprofile.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "kxengine/curves/diagonalcurve.h"
#include "metadata/metadatafileparser.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

namespace kxengine {

namespace {

// The DNG profile tags read: name and id.
#define KX_DNG_PROFILE_TAGS(T)            \
    T(ColorMatrix1, 50721)                \
    T(ColorMatrix2, 50722)                \
    T(CalibrationIlluminant1, 50778)      \
    T(CalibrationIlluminant2, 50779)      \
    T(ProfileHueSatMapDims, 50937)        \
    T(ProfileHueSatMapData1, 50938)       \
    T(ProfileHueSatMapData2, 50939)       \
    T(ProfileToneCurve, 50940)            \
    T(ProfileCopyright, 50942)            \
    T(ForwardMatrix1, 50964)              \
    T(ForwardMatrix2, 50965)              \
    T(ProfileLookTableDims, 50981)        \
    T(ProfileLookTableData, 50982)        \
    T(ProfileHueSatMapEncoding, 51107)    \
    T(ProfileLookTableEncoding, 51108)    \
    T(BaselineExposureOffset, 51109)

// Enumerators and the names returned by tagName come from the same tag list, so a tag added there
// gets both at once. Each value is the tag id itself, which lets tag() cast it straight to the
// directory's key.
enum class DngTag : int {
#define KX_DNG_TAG_ID(name, id) name = id,
    KX_DNG_PROFILE_TAGS(KX_DNG_TAG_ID)
#undef KX_DNG_TAG_ID
};

const char* tagName(DngTag tag)
{
    switch (tag) {
#define KX_DNG_TAG_NAME(name, id) \
    case DngTag::name:            \
        return #name;
        KX_DNG_PROFILE_TAGS(KX_DNG_TAG_NAME)
#undef KX_DNG_TAG_NAME
    }
    return "?";
}

// Deleter for the unique_ptr in the constructor. unique_ptr skips its deleter when it holds null,
// so fclose is not reached after a failed fopen.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Tables larger than this many entries are not DNG profiles (real ones hold
// a few thousand).
constexpr unsigned long long maxTableEntries = 1ull << 24;

using kxexif::TagEntry;

// Both accepted types take 8 bytes per element, which is the stride readMatrix relies on.
bool isRational(const TagEntry& tag)
{
    return tag.type() == kxexif::TAG_RATIONAL || tag.type() == kxexif::TAG_SRATIONAL;
}

bool allFinite(const std::vector<HueSatMapEntry>& entries)
{
    for (const HueSatMapEntry& e : entries) {
        if (!std::isfinite(e.hueShift) || !std::isfinite(e.satScale) || !std::isfinite(e.valScale)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The steps of reading, over the file's first directory. Each returns false
// after reporting the tag it could not use.
class DngCameraProfile::Reader {
public:
    Reader(DngCameraProfile& profile, const kxexif::TagDirectory& directory, const std::string& fileName)
        : profile(profile), directory(directory), fileName(fileName)
    {
    }

    // The order matters. The light sources come first because readSecondCalibration tests
    // lightSource2; that step also needs colour matrix 1 and hue/sat map 1 already in place, and
    // decideInterpolation compares what all of them left. The chain stops at the first failure,
    // and fields filled until then keep their values.
    bool read()
    {
        profile.lightSource1 = lightSource(DngTag::CalibrationIlluminant1);
        profile.lightSource2 = lightSource(DngTag::CalibrationIlluminant2);
        profile.temperature1 = calibrationIlluminantTemperature(profile.lightSource1);
        profile.temperature2 = calibrationIlluminantTemperature(profile.lightSource2);
        return readForwardMatrices() && readColorMatrix1()
               && readTable(DngTag::ProfileLookTableDims, DngTag::ProfileLookTableEncoding,
                            DngTag::ProfileLookTableData, profile.lookInfo, profile.lookTable)
               && readTable(DngTag::ProfileHueSatMapDims, DngTag::ProfileHueSatMapEncoding,
                            DngTag::ProfileHueSatMapData1, profile.hueSatInfo, profile.hueSatMap1)
               && readSecondCalibration() && readBaselineExposureOffset() && readToneCurve()
               && decideInterpolation();
    }

private:
    const TagEntry* tag(DngTag id) const { return directory.tagById(static_cast<int>(id)); }

    // The result is false in every case, so a caller can report and fail in one statement with
    // return reject(id).
    bool reject(DngTag id) const
    {
        std::fprintf(stderr, "DCP '%s' has a bad '%s'. Skipped.\n", fileName.c_str(), tagName(id));
        return false;
    }

    short lightSource(DngTag id) const
    {
        // An absent tag gives -1, the value readSecondCalibration takes to mean that there is no
        // second calibration.
        const TagEntry* t = tag(id);
        return t ? static_cast<short>(t->intValue(0, kxexif::TAG_SHORT)) : static_cast<short>(-1);
    }

    // Nine rationals, row-major.
    bool readMatrix(DngTag id, DngMatrix& out) const
    {
        // The tag must be present, since t is used without a null test; each caller looks it up
        // first.
        const TagEntry* t = tag(id);
        if (t->count() != 9 || !isRational(*t)) {
            return reject(id);
        }
        // doubleValue takes a byte offset, so element k lies at 8 * k. For k = 5 that is offset
        // 40, stored in row 1, column 2.
        for (int k = 0; k < 9; ++k) {
            out[k / 3][k % 3] = t->doubleValue(8 * k);
        }
        return true;
    }

    // Both forward matrices are optional: an absent one leaves its flag alone and does not reject
    // the profile, while a malformed one does.
    bool readForwardMatrices()
    {
        if (tag(DngTag::ForwardMatrix1)) {
            profile.hasForwardMatrix1 = true;
            if (!readMatrix(DngTag::ForwardMatrix1, profile.forwardMatrix1)) {
                return false;
            }
        }
        if (tag(DngTag::ForwardMatrix2)) {
            profile.hasForwardMatrix2 = true;
            if (!readMatrix(DngTag::ForwardMatrix2, profile.forwardMatrix2)) {
                return false;
            }
        }
        return true;
    }

    bool readColorMatrix1()
    {
        if (!tag(DngTag::ColorMatrix1)) {
            std::fprintf(stderr, "DCP '%s' is missing 'ColorMatrix1'. Skipped.\n", fileName.c_str());
            return false;
        }
        profile.hasColorMatrix1 = true;
        return readMatrix(DngTag::ColorMatrix1, profile.colorMatrix1);
    }

    // Entries from triples of floats; at least `required` of them.
    bool readEntries(DngTag id, unsigned long long required, std::vector<HueSatMapEntry>& entries) const
    {
        const TagEntry* t = tag(id);
        // The sign test has to precede the cast: a count of -3 gives -1 after the division, which
        // as an unsigned number would exceed any requirement. The division rounds down, so one or
        // two surplus floats at the end are ignored.
        if (!t || t->type() != kxexif::TAG_FLOAT || t->count() < 0
            || static_cast<unsigned long long>(t->count() / 3) < required) {
            return reject(id);
        }
        entries.resize(static_cast<std::size_t>(t->count() / 3));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An entry is three 4-byte floats, 12 bytes in all. Entry 2 starts at byte 24, with
            // its hue shift at 24, saturation scale at 28 and value scale at 32.
            const int at = static_cast<int>(12 * i);
            entries[i] = {static_cast<float>(t->doubleValue(at)), static_cast<float>(t->doubleValue(at + 4)),
                          static_cast<float>(t->doubleValue(at + 8))};
        }
        return allFinite(entries) || reject(id);
    }

    // A table when its Dims tag is present: three 32-bit divisions, and data
    // enough for them.
    bool readTable(DngTag dimsId, DngTag encodingId, DngTag dataId, HueSatTableInfo& info,
                   std::vector<HueSatMapEntry>& entries) const
    {
        const TagEntry* dims = tag(dimsId);
        if (!dims) {
            return true;
        }
        // The offsets 0, 4 and 8 below need 4-byte elements. Floats have that width too, so they
        // are excluded separately.
        if (dims->count() < 3 || kxexif::elementSize(dims->type()) != 4 || dims->type() == kxexif::TAG_FLOAT) {
            return reject(dimsId);
        }
        const int hue = dims->intValue(0), sat = dims->intValue(4), val = dims->intValue(8);
        // A result of 0 means the divisions cannot be used. Rejecting it here also keeps
        // readEntries from accepting an empty table.
        const unsigned long long required = hueSatEntriesRequired(hue, sat, val, maxTableEntries);
        if (required == 0) {
            return reject(dimsId);
        }
        if (!readEntries(dataId, required, entries)) {
            return false;
        }
        // The encoding tag is optional, and a missing one counts the same as a stored 0. The info
        // is written only after the entries were accepted, and it receives their real number,
        // which may exceed the required one.
        const TagEntry* encoding = tag(encodingId);
        info = makeHueSatTableInfo(hue, sat, val, static_cast<unsigned>(entries.size()),
                                   encoding && encoding->intValue(0) != 0);
        return true;
    }

    bool readSecondCalibration()
    {
        // Without a second illuminant, a second colour matrix or map in the file is ignored.
        if (profile.lightSource2 == -1) {
            return true;
        }
        // The flag is set even if the file has no second matrix, because matrix 1 is then copied
        // in its place. The two compare equal in decideInterpolation, unless an element is NaN, so
        // the copy by itself does not cause interpolation.
        profile.hasColorMatrix2 = true;
        if (tag(DngTag::ColorMatrix2)) {
            if (!readMatrix(DngTag::ColorMatrix2, profile.colorMatrix2)) {
                return false;
            }
        } else {
            profile.colorMatrix2 = profile.colorMatrix1;
        }
        // Map 2 has the shape of map 1 and is read with its own count.
        if (tag(DngTag::ProfileHueSatMapData2) && !profile.hueSatMap1.empty()) {
            const HueSatTableInfo& info = profile.hueSatInfo;
            // The cast applies before the multiplication, so the product is formed in 64 bits.
            const unsigned long long required = static_cast<unsigned long long>(info.valStep) * info.valDivisions;
            return readEntries(DngTag::ProfileHueSatMapData2, required, profile.hueSatMap2);
        }
        return true;
    }

    bool readBaselineExposureOffset()
    {
        if (const TagEntry* t = tag(DngTag::BaselineExposureOffset)) {
            profile.hasBaselineExposureOffset = true;
            profile.baselineExposureOffset = t->doubleValue(0);
        }
        return true;
    }

    bool readToneCurve()
    {
        // The first element is the curve kind, which DiagonalCurve reads from points[0]; the
        // control points follow as x, y pairs.
        std::vector<double> points{1.0};
        bool onDiagonal = true;
        if (const TagEntry* t = tag(DngTag::ProfileToneCurve)) {
            // Pairs (x, y) of floats: at least two points.
            if (t->type() != kxexif::TAG_FLOAT || t->count() < 4 || t->count() % 2 != 0) {
                return reject(DngTag::ProfileToneCurve);
            }
            // k counts points, not floats. A count of 4 gives k = 0 and 1, read at byte offsets 0
            // and 4, then 8 and 12.
            for (int k = 0; 2 * k < t->count(); ++k) {
                const double x = t->doubleValue(8 * k), y = t->doubleValue(8 * k + 4);
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    return reject(DngTag::ProfileToneCurve);
                }
                // One point off the diagonal is enough to keep the curve. If all lie exactly on
                // it, no tone curve is stored, and the default curve below is not used either,
                // because the tag was present.
                onDiagonal = onDiagonal && x == y;
                points.push_back(x);
                points.push_back(y);
            }
        } else if (isAdobeProfile()) {
            const auto& curve = defaultDngToneCurve();
            for (std::size_t i = 0; i < curve.size(); ++i) {
                // Samples of the default curve are spaced 1/1024 apart in x, so sample 512 lies at
                // 0.5.
                points.push_back(static_cast<double>(i) / 1024.0);
                points.push_back(curve[i]);
            }
            onDiagonal = false;
        }
        if (!onDiagonal) {
            profile.hasToneCurve = true;
            const DiagonalCurve curve(points, 1000);
            profile.toneCurve.sampleCurve(curve, 0.f);
        }
        return true;
    }

    bool isAdobeProfile() const
    {
        const TagEntry* t = tag(DngTag::ProfileCopyright);
        return t && t->valueText().substr(0, 64).find("Adobe Systems") != std::string::npos;
    }

    // Interpolation is wanted when a complete pair of matrices differs, or when both hue/sat maps
    // exist, whatever they contain. Map 2 is read only after hasColorMatrix2 was set, so the
    // colour matrix test below covers the maps even without forward matrices.
    bool decideInterpolation()
    {
        auto differ = [](const DngMatrix& a, const DngMatrix& b) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    // Equality is exact, with no tolerance, and a NaN element counts as a
                    // difference.
                    if (!(a[i][j] == b[i][j])) {
                        return true;
                    }
                }
            }
            return false;
        };
        DngCameraProfile& p = profile;
        bool interpolate = false;
        if (p.hasForwardMatrix1 && p.hasForwardMatrix2) {
            interpolate = differ(p.forwardMatrix1, p.forwardMatrix2)
                          || (!p.hueSatMap1.empty() && !p.hueSatMap2.empty());
        }
        if (p.hasColorMatrix1 && p.hasColorMatrix2) {
            interpolate = interpolate || differ(p.colorMatrix1, p.colorMatrix2)
                          || (!p.hueSatMap1.empty() && !p.hueSatMap2.empty());
        }
        p.willInterpolate = interpolate;
        return true;
    }

    // Held by reference, so the profile, directory and file name must outlive the reader. The
    // constructor meets this by using it as a temporary within one expression.
    DngCameraProfile& profile;
    const kxexif::TagDirectory& directory;
    const std::string& fileName;
};

DngCameraProfile::DngCameraProfile(const std::string& fileName)
{
    // Declared before the parser and therefore destroyed after it, so the file stays open for the
    // parser's whole life and is closed on every return.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        std::printf("Unable to load DCP profile '%s' !", fileName.c_str());
        return;
    }
    // The parser owns the directories it read and frees them when it goes.
    kxexif::MetadataFileParser parser(file.get(), nullptr, true);
    parser.readTiffFile(false);
    const kxexif::TagDirectory* directory = parser.root(0);
    if (!directory) {
        std::fprintf(stderr, "DCP '%s' holds no TIFF directory. Skipped.\n", fileName.c_str());
        return;
    }
    // This is the only place in the constructor that sets valid; the early returns leave it at its
    // initial value. After a rejection some fields may already be filled, so valid has to be
    // checked before they are used.
    valid = Reader(*this, *directory, fileName).read();
}

DngCameraProfile::~DngCameraProfile() = default;

DngProfileIlluminants DngCameraProfile::illuminants() const
{
    // The braces fill the result by position, so this order must match the members of
    // DngProfileIlluminants.
    return {lightSource1, lightSource2, temperature1, temperature2, willInterpolate};
}

} // namespace kxengine
