// Reads a lens-profile file (XML in the LCP vocabulary) into a LensProfile:
// profile-wide texts, one frame per list item of "CameraProfiles", up to
// five models per frame. The file is untrusted: regular files of bounded
// size only, no entity declarations, bounded texts, at most maxFrames
// frames, numbers read the same in every locale.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kxengine/core/engineoptions.h"
#include "kxengine/geometry/lensprofile.h"

namespace kxengine {

namespace {

constexpr const char* invalidFile = "Invalid XML in LCP file";
constexpr std::size_t maxTagLength = 256;
constexpr std::size_t maxAttributeNameLength = 255;
constexpr std::size_t blockBytes = 8192;

// The part of a qualified name after its last ':'.
std::string localName(const char* qualified, std::size_t limit)
{
    const char* colon = std::strrchr(qualified, ':');
    std::string name = colon ? colon + 1 : qualified;
    if (name.size() > limit) {
        name.resize(limit);
    }
    return name;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The longest number at the start of text after white space, 0 when there
// is none; '.' is the decimal separator whatever the locale says.
double parseNumber(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isBlank(*p)) {
        ++p;
    }
    if (p < end && *p == '+') {
        ++p;
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(p, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

class FileHandle {
public:
    explicit FileHandle(int fd) : fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    const int fd;
};

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// The parse state of one file; the callbacks receive it as user data.
class ProfileReader {
public:
    ProfileReader(LensProfile& profile, XML_Parser parser) : profile(profile), parser(parser) {}

    void startElement(const char* name, const char** attributes);
    void endElement(const char* name);
    void characters(const char* text, int length);
    // A callback that could not finish stops the parse: the file fails.
    void abort() { XML_StopParser(parser, XML_FALSE); }

private:
    // Opens (start) or closes the section an element name stands for;
    // true when the reader is inside the camera profiles and outside the
    // alternate lens lists.
    bool enterSection(const std::string& tag, bool start);
    bool readingProfiles() const { return inCameraProfiles && !inAlternateLensIDs && !inAlternateLensNames; }
    void handleValue(const std::string& text);
    void setModelValue(const std::string& tag, float value);

    LensProfile& profile;
    XML_Parser parser;
    bool inCameraProfiles = false;
    bool commonDataDone = false;
    bool inPerspectiveModel = false;
    bool inAlternateLensIDs = false;
    bool inAlternateLensNames = false;
    std::string lastTag;
    std::string skippedTag;
    std::unique_ptr<LensProfileFrame> currentFrame;
    LensProfileModel* currentModel = nullptr;
    std::string textBuffer;
};

bool ProfileReader::enterSection(const std::string& tag, bool start)
{
    if (tag == "CameraProfiles") {
        inCameraProfiles = start;
    } else if (tag == "AlternateLensIDs") {
        inAlternateLensIDs = start;
    } else if (tag == "AlternateLensNames") {
        inAlternateLensNames = start;
    }
    return readingProfiles();
}

void ProfileReader::startElement(const char* name, const char** attributes)
{
    if (!skippedTag.empty()) {
        return;
    }
    const std::string tag = localName(name, maxTagLength);
    lastTag = tag;
    if (tag == "VignetteModelPiecewiseParam") {
        skippedTag = tag;
    }
    if (!enterSection(tag, true)) {
        return;
    }
    if (tag == "li") {
        // A list item left open by a malformed file is dropped here.
        currentFrame = std::make_unique<LensProfileFrame>();
        currentModel = &currentFrame->distortion;
        return;
    }

    if (tag == "PerspectiveModel" || tag == "FisheyeModel") {
        commonDataDone = true;
        inPerspectiveModel = true;
        if (tag == "FisheyeModel") {
            profile.isFisheye = true;
        }
    } else if (tag != "Description") {
        if (!inPerspectiveModel) {
            return;
        }
        LensProfileModel LensProfileFrame::*model = nullptr;
        if (tag == "ChromaticRedGreenModel") {
            model = &LensProfileFrame::chromaticRedGreen;
        } else if (tag == "ChromaticGreenModel") {
            model = &LensProfileFrame::chromaticGreen;
        } else if (tag == "ChromaticBlueGreenModel") {
            model = &LensProfileFrame::chromaticBlueGreen;
        } else if (tag == "VignetteModel") {
            model = &LensProfileFrame::vignette;
        } else {
            return;
        }
        currentModel = currentFrame ? &((*currentFrame).*model) : nullptr;
    }
    // The attributes of these elements are values like element texts.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        lastTag = localName(a[0], maxAttributeNameLength);
        handleValue(a[1]);
    }
}

void ProfileReader::characters(const char* text, int length)
{
    if (!readingProfiles() || !skippedTag.empty() || length <= 0) {
        return;
    }
    const std::size_t room = LensProfile::maxTextLength - std::min(textBuffer.size(), LensProfile::maxTextLength);
    textBuffer.append(text, std::min(static_cast<std::size_t>(length), room));
}

void ProfileReader::endElement(const char* name)
{
    handleValue(textBuffer);
    textBuffer.clear();

    // End tags are matched by their exact local name, like start tags.
    const std::string tag = localName(name, maxTagLength);
    if (!skippedTag.empty()) {
        if (tag == skippedTag) {
            skippedTag.clear();
        }
        return;
    }
    if (!enterSection(tag, false)) {
        return;
    }
    if (tag == "PerspectiveModel" || tag == "FisheyeModel") {
        inPerspectiveModel = false;
    } else if (tag == "li") {
        // Only a frame that was opened is stored, and no more than the
        // table holds.
        if (currentFrame && profile.frameCount() < LensProfile::maxFrames) {
            profile.frames.push_back(*currentFrame);
        }
        currentFrame.reset();
        currentModel = nullptr;
    }
}

void ProfileReader::handleValue(const std::string& text)
{
    bool blank = true;
    for (char c : text) {
        blank = blank && isBlank(c);
    }
    if (blank) {
        return;
    }
    const std::string& tag = lastTag;
    if (!commonDataDone) {
        // An element's text starts with the layout since the last end tag;
        // the texts are taken without it.
        std::size_t first = 0;
        std::size_t last = text.size();
        while (isBlank(text[first])) {
            ++first;
        }
        while (isBlank(text[last - 1])) {
            --last;
        }
        const std::string value = text.substr(first, last - first);
        if (tag == "ProfileName") {
            profile.profileName = value;
        } else if (tag == "Model") {
            profile.cameraModel = value;
        } else if (tag == "Lens") {
            profile.lens = value;
        } else if (tag == "CameraPrettyName") {
            profile.cameraPrettyName = value;
        } else if (tag == "LensPrettyName") {
            profile.lensPrettyName = value;
        } else if (tag == "CameraRawProfile") {
            profile.isRawProfile = value == "True";
        } else if (tag == "SensorFormatFactor") {
            profile.sensorFormatFactor = static_cast<float>(parseNumber(text));
        }
    }

    // A frame or model value without a frame to take it has no target.
    if (tag == "FocalLength" || tag == "FocusDistance" || tag == "ApertureValue") {
        if (!currentFrame) {
            return;
        }
        const float value = static_cast<float>(parseNumber(text));
        if (tag == "FocalLength") {
            currentFrame->focalLength = value;
        } else if (tag == "FocusDistance") {
            currentFrame->focusDistance = value >= 10000.f ? 10000.f : value;
        } else {
            currentFrame->aperture = value;
        }
        return;
    }
    if (currentModel) {
        if (tag == "ResidualMeanError") {
            currentModel->meanError = parseNumber(text);
        } else {
            setModelValue(tag, static_cast<float>(parseNumber(text)));
        }
    }
}

void ProfileReader::setModelValue(const std::string& tag, float value)
{
    struct Slot {
        const char* name;
        const char* alias;
        float LensProfileModel::*field;
        int param;
    };
    static const Slot slots[] = {
        {"FocalLengthX", nullptr, &LensProfileModel::focalLengthX, -1},
        {"FocalLengthY", nullptr, &LensProfileModel::focalLengthY, -1},
        {"ImageXCenter", nullptr, &LensProfileModel::centerX, -1},
        {"ImageYCenter", nullptr, &LensProfileModel::centerY, -1},
        {"ScaleFactor", nullptr, &LensProfileModel::scaleFactor, -1},
        {"RadialDistortParam1", "VignetteModelParam1", nullptr, 0},
        {"RadialDistortParam2", "VignetteModelParam2", nullptr, 1},
        {"RadialDistortParam3", "VignetteModelParam3", nullptr, 2},
        {"RadialDistortParam4", "TangentialDistortParam1", nullptr, 3},
        {"RadialDistortParam5", "TangentialDistortParam2", nullptr, 4},
    };
    for (const Slot& slot : slots) {
        if (tag == slot.name || (slot.alias && tag == slot.alias)) {
            if (slot.field) {
                currentModel->*slot.field = value;
            } else {
                currentModel->params[slot.param] = value;
            }
            return;
        }
    }
}

// The C callbacks: no exception may cross the parser.
template <typename Call>
void guarded(void* user, Call call)
{
    auto* reader = static_cast<ProfileReader*>(user);
    try {
        call(*reader);
    } catch (...) {
        reader->abort();
    }
}

void XMLCALL profileStartElement(void* user, const XML_Char* name, const XML_Char** attributes)
{
    guarded(user, [&](ProfileReader& r) { r.startElement(name, attributes); });
}

void XMLCALL profileEndElement(void* user, const XML_Char* name)
{
    guarded(user, [&](ProfileReader& r) { r.endElement(name); });
}

void XMLCALL profileCharacterData(void* user, const XML_Char* text, int length)
{
    guarded(user, [&](ProfileReader& r) { r.characters(text, length); });
}

// Lens profiles declare no entities; a file that does is refused, so no
// entity (internal or external) is ever expanded.
void XMLCALL refuseEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<ProfileReader*>(user)->abort();
}

} // namespace

LensProfile::LensProfile(const std::string& fileName)
{
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        throw LensProfileError("Couldn't allocate memory for XML parser");
    }
    ProfileReader reader(*this, parser.get());
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), profileStartElement, profileEndElement);
    XML_SetCharacterDataHandler(parser.get(), profileCharacterData);
    XML_SetEntityDeclHandler(parser.get(), refuseEntityDeclaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Non-blocking, so that a FIFO named like a profile cannot hang the open.
    const FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info;
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileBytes) {
        throw LensProfileError(invalidFile);
    }
    char block[blockBytes];
    long long total = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        total += got;
        if (got < 0 || total > maxFileBytes) {
            throw LensProfileError(invalidFile);
        }
        const bool last = got == 0;
        if (XML_Parse(parser.get(), block, static_cast<int>(got), last) == XML_STATUS_ERROR) {
            throw LensProfileError(invalidFile);
        }
        if (last) {
            break;
        }
    }

    if (engineOptions && engineOptions->verbose) {
        std::printf("Parsing %s\n", fileName.c_str());
    }
    // The roughest frames go whatever their number; then, with at least 50
    // frames left, those far above the new average.
    filterBadFrames(0, 2.0, 0);
    filterBadFrames(2, 2.0, 0);
    filterBadFrames(0, 1.5, 50);
    filterBadFrames(2, 1.5, 50);
}

} // namespace kxengine
