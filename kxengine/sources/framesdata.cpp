// Per-frame metadata: the choice of reader by file name, frame selection of
// the getters and the locale-free text forms of exposure values.

#include "kxengine/sources/framesdata.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "kxengine/core/fileextension.h"
#include "kxengine/params/bayersettings.h"
#include "kxengine/sources/imagesource.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

namespace kxengine {

namespace {

constexpr int makeTagId = 271;

// The tag in dir, else the shallowest hit among its sub-directories (first
// found on equal depth), else, when upward, the same search from each parent.
const kxexif::TagEntry* findTagBelow(const kxexif::TagDirectory* dir, int id, int depth, int& bestDepth)
{
    if (const kxexif::TagEntry* here = dir->tagById(id)) {
        bestDepth = depth;
        return here;
    }
    const kxexif::TagEntry* best = nullptr;
    // Maker notes can nest; a depth cap keeps a hostile tree from exhausting the stack.
    if (depth >= 64) {
        return nullptr;
    }
    for (int i = 0; i < dir->entryCount(); ++i) {
        const kxexif::TagEntry* entry = dir->entryAt(i);
        for (int k = 0; k < entry->subDirectoryCount(); ++k) {
            int d = bestDepth;
            const kxexif::TagEntry* hit = findTagBelow(entry->subDirectory(k), id, depth + 1, d);
            if (hit && d < bestDepth) {
                best = hit;
                bestDepth = d;
            }
        }
    }
    return best;
}

const kxexif::TagEntry* searchTagById(const kxexif::TagDirectory* dir, int id, bool upward)
{
    for (; dir; dir = upward ? dir->parent() : nullptr) {
        int bestDepth = 10000;
        if (const kxexif::TagEntry* hit = findTagBelow(dir, id, 0, bestDepth)) {
            return hit;
        }
    }
    return nullptr;
}

std::string fixed(double v, int precision)
{
    // Enough for any double in fixed notation with two decimals.
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// The leading number of text as atof reads it (blanks, sign, digits, point,
// exponent, inf, nan), but always with a dot as the decimal separator.
double leadingNumber(const char* first, const char* last)
{
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r'))) {
        ++first;
    }
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // from_chars takes no sign of its own here, so "+-1" stays 0 as for atof.
    if (first != last && (*first == '+' || *first == '-')) {
        return 0.0;
    }
    double v = 0.0;
    if (std::from_chars(first, last, v).ec != std::errc()) {
        return 0.0;
    }
    return negative ? -v : v;
}

} // namespace

FramesData::FramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd)
{
    RawMetadataOffsets* taken = location;
    location = nullptr;
    readFile(fileName, kindOf(fileName, taken), taken, onlyFirstIfd);
    delete taken;
}

FramesData::FramesData(const std::string& fileName, bool onlyFirstIfd)
{
    readFile(fileName, kindOf(fileName, nullptr), nullptr, onlyFirstIfd);
}

FramesData::~FramesData()
{
    for (kxexif::TagDirectory* root : roots) {
        delete root;
    }
    iptc.reset();
    for (FrameData* frame : frames) {
        delete frame;
    }
}

FramesData::FileKind FramesData::kindOf(const std::string& fileName, const RawMetadataOffsets* location)
{
    if (location && (location->exifBase >= 0 || location->ciffBase >= 0)) {
        return FileKind::Raw;
    }
    if (hasJpegExtension(fileName)) {
        return FileKind::Jpeg;
    }
    if (hasTiffExtension(fileName)) {
        return FileKind::Tiff;
    }
    return FileKind::None;
}

void FramesData::readFile(const std::string& fileName, FileKind kind, const RawMetadataOffsets* location,
                          bool onlyFirstIfd)
{
    (void)location;
    (void)onlyFirstIfd;
    if (kind == FileKind::None) {
        return;
    }
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        return;
    }
    // The EXIF/TIFF/CIFF reader hands its directories to adoptDirectories
    // here; until it is part of the engine a readable file gives no frames.
    std::fclose(file);
}

void FramesData::adoptDirectories(std::vector<kxexif::TagDirectory*> parsedRoots,
                                  const std::vector<kxexif::TagDirectory*>& frameDirectories)
{
    for (kxexif::TagDirectory* root : parsedRoots) {
        if (root) {
            roots.push_back(root);
        }
    }
    if (roots.empty()) {
        return;
    }
    for (kxexif::TagDirectory* dir : frameDirectories) {
        kxexif::TagDirectory* top = dir;
        while (top && top->parent()) {
            top = top->parent();
        }
        frames.push_back(new FrameData(dir, top, roots.front()));
    }
}

void FramesData::appendFrame(FrameData* frame)
{
    if (frame) {
        frames.push_back(frame);
    }
}

const FrameData* FramesData::selectFrame(unsigned frame) const
{
    if (frames.empty()) {
        return nullptr;
    }
    return frame < frames.size() ? frames[frame] : frames.front();
}

unsigned FramesData::rootCount() const
{
    return static_cast<unsigned>(roots.size());
}

unsigned FramesData::frameCount() const
{
    return frameCountOverride ? frameCountOverride : static_cast<unsigned>(frames.size());
}

bool FramesData::hasExif(unsigned frame) const
{
    const FrameData* f = selectFrame(frame);
    return f && f->hasExif();
}

kxexif::TagDirectory* FramesData::rootDirectory(unsigned index) const
{
    return index < roots.size() ? roots[index] : nullptr;
}

kxexif::TagDirectory* FramesData::frameDirectory(unsigned frame) const
{
    return frame < frames.size() ? frames[frame]->getFrameDirectory() : nullptr;
}

kxexif::TagDirectory* FramesData::bestExifDirectory(const ImageSource* source, const BayerSettings* bayer) const
{
    if (frames.empty() || !source || !bayer) {
        return nullptr;
    }
    std::size_t index = 0;
    if (source->sensorLayout() == 1) {
        // Compared unsigned: a negative frame number picks the last frame.
        index = std::min<std::size_t>(static_cast<unsigned>(bayer->FrameIndex), frames.size() - 1);
    }
    if (const kxexif::TagDirectory* dir = frames[index]->getFrameDirectory()) {
        if (const kxexif::TagEntry* make = searchTagById(dir, makeTagId, true)) {
            return make->parent();
        }
    }
    return roots.empty() ? nullptr : roots.front();
}

bool FramesData::hasIPTC(unsigned frame) const
{
    return selectFrame(frame) && iptc != nullptr;
}

IptcFieldMap FramesData::iptcFields(unsigned frame) const
{
    (void)frame;
    // Blocks come only from the file reader, which brings the field collector
    // with it; no FramesData holds one yet, so the map is empty.
    return {};
}

std::tm FramesData::getDateTime(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getDateTime, std::tm{});
}

std::time_t FramesData::getDateTimeAsTS(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getDateTimeAsTS, 0);
}

int FramesData::getISOSpeed(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getISOSpeed, 0);
}

double FramesData::getFNumber(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getFNumber, 0.0);
}

double FramesData::getFocalLen(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getFocalLen, 0.0);
}

double FramesData::getFocalLen35mm(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getFocalLen35mm, 0.0);
}

float FramesData::getFocusDist(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getFocusDist, 0.f);
}

double FramesData::getShutterSpeed(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getShutterSpeed, 0.0);
}

double FramesData::getExpComp(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getExpComp, 0.0);
}

std::string FramesData::getMake(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getMake, std::string());
}

std::string FramesData::getModel(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getModel, std::string());
}

std::string FramesData::getLens(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getLens, std::string());
}

std::string FramesData::getSerialNumber(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getSerialNumber, std::string());
}

std::string FramesData::getOrientation(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getOrientation, std::string());
}

int FramesData::getRating(unsigned frame) const
{
    return fromFrame(frame, &FrameData::getRating, 0);
}

bool FramesData::isPixelShift() const
{
    return !frames.empty() && frames.front()->getPixelShift();
}

bool FramesData::isHdr(unsigned frame) const
{
    return frame < frames.size() && frames.front()->getHdr();
}

std::string FramesData::imageTypeName(unsigned frame) const
{
    if (frame >= frames.size()) {
        return "STD";
    }
    return frames.front()->imageTypeName();
}

int FramesData::sampleFormat(unsigned frame) const
{
    return frame < frames.size() ? frames[frame]->getSampleFormat() : 0;
}

FramesData* createFramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd)
{
    return new FramesData(fileName, location, onlyFirstIfd);
}

std::string formatAperture(double fNumber)
{
    return fixed(fNumber, 1);
}

std::string formatShutter(double seconds)
{
    if (seconds > 0.0 && seconds <= 0.5) {
        return "1/" + fixed(1.0 / seconds, 0);
    }
    return fixed(seconds, 1);
}

std::string formatExposureBias(double ev, bool maskZero)
{
    if (maskZero && ev == 0.0) {
        return std::string();
    }
    return fixed(ev, 2);
}

double parseShutterText(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* slash = std::find(begin, end, '/');
    if (slash == end) {
        return leadingNumber(begin, end);
    }
    return leadingNumber(begin, slash) / leadingNumber(slash + 1, end);
}

} // namespace kxengine
