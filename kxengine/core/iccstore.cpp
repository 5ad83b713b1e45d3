// Colour-profile store: the working spaces' matrices and generated profiles,
// the built-in sRGB and "XYZ" profiles, and a cache of "file:" profiles.
#include "kxengine/core/iccstore.h"

#include "kxengine/core/engineoptions.h"
#include "kxengine/core/matrixprofile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace kxengine {

namespace {

constexpr char filePrefix[] = "file:";
// sizeof also counts the terminating NUL, so one is taken off to leave the five characters of the
// prefix.
constexpr std::size_t filePrefixLength = sizeof filePrefix - 1;
constexpr std::size_t iccHeaderSize = 128;

bool isFileName(const std::string& name)
{
    // A name shorter than the prefix compares unequal instead of throwing, so an empty name is
    // simply not a file name.
    return name.compare(0, filePrefixLength, filePrefix) == 0;
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    // Each char goes through uint8_t first, because a signed char of 0x80 or more would otherwise
    // spread its sign over the higher bytes. The caller must make sure that at + 3 lies inside
    // bytes. The bytes 00 00 01 DC give 476.
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::string profileInfo(cmsHPROFILE profile, cmsInfoType info)
{
    if (!profile) {
        return std::string();
    }
    // Called without a buffer, Little CMS returns the length the text needs; the second call then
    // fills a buffer of that length.
    const cmsUInt32Number length = cmsGetProfileInfoASCII(profile, info, "en", "US", nullptr, 0);
    if (length == 0) {
        return std::string();
    }
    std::string text(length, '\0');
    cmsGetProfileInfoASCII(profile, info, "en", "US", &text[0], length);
    // Forces a terminator into the last place, so that building the result from c_str() stops
    // inside the buffer and drops any NULs after the text.
    text[length - 1] = '\0';
    return std::string(text.c_str());
}

} // namespace

// The first three maps and the two single handles are filled by the constructor and only read
// afterwards, so their accessors take no lock.
struct ICCStoreImpl {
    std::map<std::string, cmsHPROFILE> workingProfiles;
    // Both matrix maps point into the workingSpaces table and own nothing, so the table has to
    // outlive the store.
    std::map<std::string, const Matrix3x3*> rgbToXyz;
    std::map<std::string, const Matrix3x3*> xyzToRgb;

    // The file caches grow from any job's thread; fileLock guards all three.
    // Handles are never removed, so one handed out stays valid unlocked.
    std::mutex fileLock;
    std::map<std::string, cmsHPROFILE> fileProfiles;
    std::map<std::string, std::string> fileProfileData;
    // Names whose load failed. Nothing is ever removed, so a file that is put right later stays
    // unavailable until the process restarts.
    std::set<std::string> failedFileProfiles;

    cmsHPROFILE xyzProfileHandle = nullptr;
    cmsHPROFILE srgbProfileHandle = nullptr;
};

ICCStore* ICCStore::instance()
{
    // The language runs this initialisation once even when several threads arrive together; the
    // destructor closes the handles at normal process exit.
    static ICCStore store;
    return &store;
}

ICCStore::ICCStore() : impl(new ICCStoreImpl)
{
    static const Matrix3x3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    impl->xyzProfileHandle = makeMatrixProfile(identity, false, "XYZ");
    impl->srgbProfileHandle = cmsCreate_sRGBProfile();

    for (const WorkingSpace& space : workingSpaces) {
        // A profile that could not be opened is stored as null under its name. workingSpaceProfile
        // then returns that null, not the sRGB fallback, and the destructor has to test for it.
        impl->workingProfiles[space.name] = makeMatrixProfile(space.rgbToXyz, false, space.name);
        impl->rgbToXyz[space.name] = &space.rgbToXyz;
        impl->xyzToRgb[space.name] = &space.xyzToRgb;
    }
}

ICCStore::~ICCStore()
{
    for (auto& entry : impl->workingProfiles) {
        if (entry.second) {
            cmsCloseProfile(entry.second);
        }
    }
    // No null test is needed here, since profileByName stores only profiles that opened.
    for (auto& entry : impl->fileProfiles) {
        cmsCloseProfile(entry.second);
    }
    if (impl->srgbProfileHandle) {
        cmsCloseProfile(impl->srgbProfileHandle);
    }
    if (impl->xyzProfileHandle) {
        cmsCloseProfile(impl->xyzProfileHandle);
    }
    delete impl;
}

const Matrix3x3& ICCStore::rgbToXyzMatrix(const std::string& name) const
{
    const auto it = impl->rgbToXyz.find(name);
    // The fallback uses at(), which throws when the key is absent, so the workingSpaces table must
    // keep its "sRGB" entry. The same holds for the two lookups below.
    return it != impl->rgbToXyz.end() ? *it->second : *impl->rgbToXyz.at("sRGB");
}

const Matrix3x3& ICCStore::xyzToRgbMatrix(const std::string& name) const
{
    const auto it = impl->xyzToRgb.find(name);
    return it != impl->xyzToRgb.end() ? *it->second : *impl->xyzToRgb.at("sRGB");
}

cmsHPROFILE ICCStore::workingSpaceProfile(const std::string& name) const
{
    const auto it = impl->workingProfiles.find(name);
    return it != impl->workingProfiles.end() ? it->second : impl->workingProfiles.at("sRGB");
}

std::vector<std::string> ICCStore::workingSpaceNames() const
{
    std::vector<std::string> names;
    names.reserve(impl->workingProfiles.size());
    for (const auto& entry : impl->workingProfiles) {
        names.push_back(entry.first);
    }
    return names;
}

cmsHPROFILE ICCStore::xyzProfile() const
{
    return impl->xyzProfileHandle;
}

cmsHPROFILE ICCStore::srgbProfile() const
{
    return impl->srgbProfileHandle;
}

// Searches the cache, loads without the lock, then searches again before storing. Two jobs may
// therefore read the same file at once, but only one handle per name is kept.
cmsHPROFILE ICCStore::profileByName(const std::string& name) const
{
    {
        std::lock_guard<std::mutex> lock(impl->fileLock);
        const auto it = impl->fileProfiles.find(name);
        if (it != impl->fileProfiles.end()) {
            return it->second;
        }
        if (!isFileName(name) || impl->failedFileProfiles.count(name)) {
            return nullptr;
        }
    }

    // Read outside the lock so a slow disk does not stall other jobs' lookups.
    std::string bytes = loadFileBytes(name.substr(filePrefixLength));
    cmsHPROFILE profile = openProfileFromBytes(bytes);

    std::lock_guard<std::mutex> lock(impl->fileLock);
    const auto it = impl->fileProfiles.find(name);
    if (it != impl->fileProfiles.end()) {
        // Another job loaded it meanwhile; keep the first handle.
        if (profile) {
            cmsCloseProfile(profile);
        }
        // This also covers a load that failed here while the other job's succeeded: the caller
        // gets the working handle and the name is not marked as failed.
        return it->second;
    }
    if (!profile) {
        // A name can end up both here and in fileProfiles when another job's read succeeds after
        // this one failed. The cache is searched first, so the success wins.
        impl->failedFileProfiles.insert(name);
        return nullptr;
    }
    impl->fileProfiles[name] = profile;
    impl->fileProfileData[name] = std::move(bytes);
    return profile;
}

std::vector<std::string> ICCStore::fileProfileNames(int usage) const
{
    std::vector<std::string> names;
    if (usage < 0 || usage > 2) {
        return names;
    }
    std::lock_guard<std::mutex> lock(impl->fileLock);
    // Lists only what profileByName has already loaded; no folder is searched. The lock is held
    // throughout because an insertion by another job would change the map during the loop.
    for (const auto& entry : impl->fileProfiles) {
        const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(entry.second);
        const bool rgb = cmsGetColorSpace(entry.second) == cmsSigRgbData;
        bool wanted = false;
        switch (usage) {
        case 0:
            wanted = deviceClass == cmsSigDisplayClass && rgb;
            break;
        case 1:
            // Unlike the other two usages this one does not ask for RGB data, so CMYK printer
            // profiles are listed too.
            wanted = deviceClass == cmsSigOutputClass;
            break;
        case 2:
            wanted = rgb && (deviceClass == cmsSigDisplayClass || deviceClass == cmsSigInputClass ||
                             deviceClass == cmsSigOutputClass);
            break;
        }
        if (wanted) {
            names.push_back(entry.first);
        }
    }
    return names;
}

bool ICCStore::hasFileProfile(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(impl->fileLock);
    return impl->fileProfiles.count(name) != 0;
}

std::string ICCStore::fileProfileBytes(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(impl->fileLock);
    const auto it = impl->fileProfileData.find(name);
    // The copy is made while the lock is held, so the caller's string is independent of the cache.
    return it != impl->fileProfileData.end() ? it->second : std::string();
}

std::uint8_t ICCStore::inputIntentsByName(const std::string& name) const
{
    // This may read the file from disk on first use. Working-space names such as "sRGB" are not
    // looked up by profileByName, so they give a mask of 0, as a failed load does.
    return inputIntents(profileByName(name));
}

std::uint8_t ICCStore::outputIntentsByName(const std::string& name) const
{
    return outputIntents(profileByName(name));
}

std::uint8_t ICCStore::proofIntentsByName(const std::string& name) const
{
    return proofIntents(profileByName(name));
}

std::string ICCStore::getProfileDescription(cmsHPROFILE profile)
{
    return profileInfo(profile, cmsInfoDescription);
}

std::string ICCStore::profileToBytes(cmsHPROFILE profile)
{
    if (!profile) {
        return std::string();
    }
    cmsUInt32Number size = 0;
    // The first call only reports the size needed; the second writes into a buffer of that size
    // and may update the count, which the resize then follows.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) {
        return std::string();
    }
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile, &bytes[0], &size)) {
        return std::string();
    }
    bytes.resize(size);
    return bytes;
}

std::uint8_t ICCStore::intentSupportMask(cmsHPROFILE profile, int direction)
{
    if (!profile || direction < LCMS_USED_AS_INPUT || direction > LCMS_USED_AS_PROOF) {
        return 0;
    }
    std::uint8_t mask = 0;
    // Intents 0 to 3 map to bits 0 to 3: a profile that supports only perceptual and relative
    // gives 1 | 2 = 3.
    for (cmsUInt32Number intent = 0; intent < 4; ++intent) {
        if (cmsIsIntentSupported(profile, intent, static_cast<cmsUInt32Number>(direction))) {
            mask |= static_cast<std::uint8_t>(1u << intent);
        }
    }
    return mask;
}

std::uint8_t ICCStore::inputIntents(cmsHPROFILE profile)
{
    return intentSupportMask(profile, LCMS_USED_AS_INPUT);
}

std::uint8_t ICCStore::outputIntents(cmsHPROFILE profile)
{
    return intentSupportMask(profile, LCMS_USED_AS_OUTPUT);
}

std::uint8_t ICCStore::proofIntents(cmsHPROFILE profile)
{
    return intentSupportMask(profile, LCMS_USED_AS_PROOF);
}

cmsHPROFILE ICCStore::makeMatrixProfile(const Matrix3x3& rgbToXyz, bool gammaCurve, const std::string& name)
{
    const std::string bytes = matrixProfileBytes(rgbToXyz, gammaCurve, name);
    // The local bytes vanish on return; the handle stays usable because Little CMS copies a memory
    // block it opens for reading.
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

cmsHPROFILE ICCStore::openProfileFromBytes(const std::string& bytes)
{
    // The header's size must fit the bytes: a larger one means a truncated
    // file whose tags could point past what was read.
    if (bytes.size() < iccHeaderSize || bytes.size() > maxProfileFileSize) {
        return nullptr;
    }
    const std::uint32_t declaredSize = bigEndian32(bytes, 0);
    // With 476 declared, a 400-byte file is refused, while a 600-byte one is opened from its first
    // 476 bytes and the rest is ignored. The size test above guarantees the four bytes read here.
    if (declaredSize < iccHeaderSize || declaredSize > bytes.size()) {
        return nullptr;
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), declaredSize);
    if (!profile) {
        return nullptr;
    }
    // The top byte of the encoded version is the major version, so 0x02400000 gives 2. What
    // follows only decides whether a message is printed; the profile is returned either way.
    if ((cmsGetEncodedICCversion(profile) >> 24) != 2) {
        return profile;
    }
    if (profileInfo(profile, cmsInfoManufacturer) == "Kexmara" && engineOptions && engineOptions->verbose) {
        std::printf("ICCStore: no gamma/slope info found for KXv2 profile %s\n",
                    getProfileDescription(profile).c_str());
    }
    return profile;
}

std::string ICCStore::loadFileBytes(const std::string& path)
{
    // Only regular files: a device or pipe could block or never end.
    std::error_code error;
    // The overload with an error code returns false for a missing or unreadable path, where the
    // other one would throw.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::string();
    }
    const std::uintmax_t reportedSize = std::filesystem::file_size(path, error);
    if (error || reportedSize == 0 || reportedSize > maxProfileFileSize) {
        return std::string();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string();
    }
    // Read in blocks up to one byte past the cap rather than trusting the
    // reported size, which can change while we read.
    std::string bytes;
    // reportedSize has passed the cap test, so this reserves at most maxProfileFileSize.
    bytes.reserve(static_cast<std::size_t>(reportedSize));
    char block[65536];
    while (file && bytes.size() <= maxProfileFileSize) {
        file.read(block, sizeof block);
        // The last read usually comes up short and sets the fail state, yet gcount() still counts
        // its bytes. A 70000-byte file arrives as 65536 and then 4464.
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end sets eofbit and failbit but not badbit, so bad() singles out a real read
    // error, and a partly read file is never returned.
    if (bytes.size() > maxProfileFileSize || file.bad()) {
        return std::string();
    }
    return bytes;
}

} // namespace kxengine
