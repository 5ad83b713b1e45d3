// The lens of a frame by camera maker: the maker-note tags each maker uses
// (read as their interpreters' texts), with the EXIF lens name as the
// fallback. Some makers' notes also give the ISO or the focal lengths.

#include "kxengine/sources/framedata.h"

#include <cstring>

#include "kxengine/sources/framedatatext.h"
#include "metadata/numbertext.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

namespace kxengine {

using kxexif::TagDirectory;
using kxexif::TagEntry;

namespace {

constexpr int lensMakeTagId = 42035;
constexpr int lensModelTagId = 42036;

// Turns a missing tag into an empty text, so callers test one condition for both cases.
std::string textOf(const TagEntry* tag)
{
    return tag ? tag->valueText() : std::string();
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// "LensMake LensModel" from the EXIF tags; false, lens unchanged, without a model text.
bool exifLensName(const TagDirectory* exif, std::string& lens)
{
    const TagEntry* modelTag = exif->tagById(lensModelTagId);
    if (!modelTag) {
        return false;
    }
    const std::string model = modelTag->valueText();
    // An empty model counts as missing, so a maker alone never becomes the lens name.
    if (model.empty()) {
        return false;
    }
    const std::string maker = textOf(exif->tagById(lensMakeTagId));
    // Without a maker the model stands alone, which avoids a leading blank.
    lens = maker.empty() ? model : maker + " " + model;
    return true;
}

// The maker-note tag of that name: through the first row so named, else
// through any row so named, as some maker tables name two tags alike (Sony's
// LensID at 0x010C and at 0xB027, the one cameras write).
const TagEntry* makerTag(const TagDirectory* mn, const char* name)
{
    if (const TagEntry* tag = mn->tagByName(name)) {
        return tag;
    }
    for (int i = 0; i < mn->entryCount(); ++i) {
        const TagEntry* tag = mn->entryAt(i);
        // A tag can lack a descriptor, so that is checked before its name is compared.
        if (tag->descriptor() && std::strcmp(tag->descriptor()->name, name) == 0) {
            return tag;
        }
    }
    return nullptr;
}

// Either value sends the maker branches to look for the ISO elsewhere; 65535 is the largest number
// a 16-bit field can hold.
bool unknownIso(int iso)
{
    return iso == 0 || iso == 65535;
}

// "MF" for a manual-focus lens type, else "AF", in place of "Unknown".
void markFocusKind(std::string& lens, const TagEntry* lensType)
{
    // The 7 is the length of "Unknown", with which the text must begin, as nikonLensRangeName
    // guarantees. "Unknown 18-55mm F/3.5-5.6" becomes "AF 18-55mm F/3.5-5.6" unless the type text
    // says manual focus.
    lens.replace(0, 7, contains(lensType->valueText(), "MF = Yes") ? "MF" : "AF");
}

// Tries the name within the LensData text first and falls back to a name built from the focal and
// aperture range in the Lens tag. The ISO is replaced only while it is unknown. When neither tag
// gives a name, lens keeps what it had.
void nikonLens(const TagDirectory* exif, const TagDirectory* mn, int& iso, std::string& lens)
{
    if (unknownIso(iso)) {
        if (const TagEntry* isoTag = mn->tagByPath("ISOInfo/ISO")) {
            iso = isoTag->intValue();
        }
    }
    const TagEntry* lensType = makerTag(mn, "LensType");
    if (const TagEntry* lensData = makerTag(mn, "LensData")) {
        const std::string text = lensData->valueText();
        const std::size_t at = text.find("Lens = ");
        // The name is whatever follows "Lens = ", whose length is the 7 added below. The length
        // test rejects texts too short to hold a useful name after it.
        if (text.size() >= 11 && at != std::string::npos) {
            lens = text.substr(at + 7);
            // A name beginning with "Unknown" is provisional. It is accepted only if it carries
            // the $FL$ placeholder and a LensType tag exists; otherwise the range from the Lens
            // tag below replaces it when that tag is present.
            bool final = !startsWith(lens, "Unknown");
            if (!final) {
                const std::size_t focal = lens.find("$FL$");
                if (focal != std::string::npos) {
                    if (const TagEntry* focalLength = exif->tagByName("FocalLength")) {
                        // The 4 is the length of the placeholder, which gives way to the focal
                        // length text of this exposure.
                        lens.replace(focal, 4, focalLength->valueText());
                    }
                    if (lensType) {
                        if (contains(lensType->valueText(), "MF = Yes")) {
                            lens.replace(0, 7, "MF");
                        }
                        final = true;
                    }
                }
            }
            if (final) {
                if (lens == "Manual Lens No CPU") {
                    // The result is ignored on purpose: when EXIF has no lens model, the text
                    // "Manual Lens No CPU" stays.
                    exifLensName(exif, lens);
                }
                return;
            }
        }
    }
    if (const TagEntry* lensTag = makerTag(mn, "Lens")) {
        lens = nikonLensRangeName(parseNikonLensRationals(lensTag->valueText()));
        if (lensType) {
            markFocusKind(lens, lensType);
        }
    }
}

// Takes the name from LensType, or from EXIF when the type is 0, and lets LensID replace it when
// the name is too short to be informative. The ISO comes from BaseISO only while it is unknown.
void canonLens(const TagDirectory* exif, const TagDirectory* mn, int& iso, std::string& lens)
{
    if (unknownIso(iso)) {
        if (const TagEntry* baseIso = mn->tagByPath("CanonShotInfo/BaseISO")) {
            iso = baseIso->intValue();
        }
    }
    if (const TagEntry* lensType = makerTag(mn, "LensType")) {
        bool good = false;
        if (lensType->intValue() == 0) {
            good = exifLensName(exif, lens);
        } else {
            const std::string text = lensType->valueText();
            // A text of one character or none is not a name, and leaves the choice to LensID.
            if (text.size() > 1) {
                lens = "Canon " + text;
                good = true;
            }
        }
        // A name with a word of some length after its first blank is taken as it is.
        const std::size_t blank = lens.find(' ');
        // The length counts the blank itself, so more than five characters must follow it. "Canon
        // EF 50mm" has 13 characters with the blank at 5, and 8 is enough; "Canon EF-S" leaves 5
        // and goes on to LensID.
        if (good && blank != std::string::npos && lens.size() - blank > 6) {
            return;
        }
    }
    const std::string id = textOf(mn->searchTag("LensID", false));
    if (id.size() > 1) {
        lens = id;
    }
}

// The ISO text's leading integer, when the text begins with one.
void pentaxIso(const TagEntry* isoTag, int& iso)
{
    const std::string text = isoTag->valueText();
    int value = 0;
    // A text such as "200" sets the ISO, while one that starts with a word leaves it unchanged.
    if (text.size() > 1 && scanIntFields(text, "d", &value, 1) == 1) {
        iso = value;
    }
}

// Besides the lens and ISO this may overwrite both focal lengths that readExposure took from EXIF,
// so the maker note has the last word on them.
void pentaxLens(const TagDirectory* exif, const TagDirectory* mn, int& iso, std::string& lens,
                double& focalLength, double& focalLength35mm)
{
    if (unknownIso(iso)) {
        if (const TagEntry* isoTag = makerTag(mn, "ISO")) {
            pentaxIso(isoTag, iso);
        }
    }
    if (const TagEntry* lensType = makerTag(mn, "LensType")) {
        lens = lensType->valueText();
        // Lens types that name no lens of their own.
        if (lens == "M-42 or No Lens" || lens == "K or M Lens" || lens == "A Series Lens" || lens == "Sigma") {
            // If EXIF has no lens model, the generic text from the maker note stays.
            exifLensName(exif, lens);
        }
    } else {
        exifLensName(exif, lens);
    }
    // When the LensInfo entry exists, the plain FocalLength tag is not consulted, even if the
    // entry holds no positive value; the EXIF focal length then remains.
    if (const TagEntry* infoFocal = mn->tagByPath("LensInfo/FocalLength")) {
        const double value = infoFocal->doubleValue(0);
        if (value > 0.0) {
            focalLength = value;
        }
    } else if (const TagEntry* focal = mn->tagByPath("FocalLength")) {
        focalLength = focal->doubleValue(0);
    }
    if (const TagEntry* focal35 = makerTag(mn, "FocalLengthIn35mmFilm")) {
        focalLength35mm = focal35->doubleValue(0);
    }
}

void olympusLens(const TagDirectory* exif, const TagDirectory* mn, std::string& lens)
{
    // The lens type sits one level down, in the directory that the Equipment tag opens.
    if (const TagEntry* equipment = makerTag(mn, "Equipment")) {
        if (equipment->subDirectoryCount() > 0) {
            if (const TagEntry* lensType = equipment->subDirectory(0)->tagByName("LensType")) {
                lens = lensType->valueText();
            }
        }
    }
    // Covers both a missing lens type and one whose text is itself "Unknown".
    if (lens == "Unknown") {
        exifLensName(exif, lens);
    }
}

} // namespace

// Runs after readIdentity and readExposure, because it branches on make and tests the ISO they
// set. The exact text "Unknown" means not found yet throughout, which is why it is assigned first.
// With a maker note from a make that no branch handles, the lens stays "Unknown".
void FrameData::readLens(const TagDirectory* exif, const TagDirectory* mn)
{
    lens = "Unknown";
    if (startsWith(make, "FUJIFILM")) {
        if (const TagEntry* lensModel = exif->tagByName("LensModel")) {
            lens = lensModel->valueText();
        }
    } else if (startsWith(make, "SONY") && unknownIso(iso)) {
        if (const TagEntry* index = exif->tagByName("RecommendedExposureIndex")) {
            iso = kxexif::truncateToInt(index->doubleValue(0));
        }
    }
    if (lens != "Unknown") {
        return;
    }
    // Without a maker note the order is DNGLensInfo, then the EXIF lens model, then the LensInfo
    // text, each tried only when the one before it is missing.
    if (!mn) {
        if (const TagEntry* dngLens = exif->tagByName("DNGLensInfo")) {
            lens = dngLens->valueText();
        } else if (!exifLensName(exif, lens)) {
            if (const TagEntry* lensInfo = exif->tagByName("LensInfo")) {
                lens = lensInfo->valueText();
            }
        }
    } else if (startsWith(make, "NIKON")) {
        nikonLens(exif, mn, iso, lens);
    } else if (startsWith(make, "Canon")) {
        canonLens(exif, mn, iso, lens);
    } else if (isPentax()) {
        pentaxLens(exif, mn, iso, lens, focalLength, focalLength35mm);
    } else if (startsWith(make, "SONY") || startsWith(make, "KONICA")) {
        if (const TagEntry* lensId = makerTag(mn, "LensID")) {
            lens = lensId->valueText();
            if (lens == "Unknown") {
                exifLensName(exif, lens);
            }
        }
    } else if (startsWith(make, "OLYMPUS")) {
        olympusLens(exif, mn, lens);
    } else if (startsWith(make, "Panasonic")) {
        if (const TagEntry* lensType = makerTag(mn, "LensType")) {
            const std::string text = lensType->valueText();
            // The maker's name is put before LUMIX lenses only; other lens texts are kept as they
            // are.
            lens = contains(text, "LUMIX") ? "Panasonic " + text : text;
        }
    }
}

} // namespace kxengine
