// Per-frame metadata: the choice of reader by file name, reading the file's
// directories and IPTC block, frame selection of the getters and the
// locale-free text forms of exposure values.

#include "kxengine/sources/framesdata.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include <QFile>
#include <QString>

#include "kxengine/core/fileextension.h"
#include "kxengine/core/regularfile.h"
#include "kxengine/params/bayersettings.h"
#include "kxengine/sources/imagesource.h"
#include "metadata/numbertext.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

namespace kxengine {

namespace {

constexpr int makeTagId = 271;
constexpr int iptcTagId = 33723;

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
            // Each branch works on a copy, so bestDepth changes only when its hit is accepted. The
            // strict comparison keeps the first of two hits at equal depth.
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

// When upward is set, each parent is searched with its whole subtree, so a tag in a sibling
// directory can be found too. A hit near the starting directory wins over those found from its
// parents.
const kxexif::TagEntry* searchTagById(const kxexif::TagDirectory* dir, int id, bool upward)
{
    for (; dir; dir = upward ? dir->parent() : nullptr) {
        // Larger than the depth cap in findTagBelow, so the first hit is accepted whatever its
        // depth.
        int bestDepth = 10000;
        if (const kxexif::TagEntry* hit = findTagBelow(dir, id, 0, bestDepth)) {
            return hit;
        }
    }
    return nullptr;
}

// The name is UTF-8; the toolkit opened the picture by the bytes its file
// access makes of that text (the locale's encoding), so the same bytes find
// the same file here, whatever characters the name holds. Only a regular
// file is opened: a named pipe put in the photo's place would block the
// window's thread here.
std::FILE* openByUtf8Name(const std::string& fileName)
{
    const QByteArray localName =
        QFile::encodeName(QString::fromUtf8(fileName.data(), static_cast<int>(fileName.size())));
    return localName.isEmpty() ? nullptr : openRegularFileStream(localName.toStdString());
}

// The leading number of text as atof reads it, always with a dot as the
// decimal separator.
double leadingNumber(std::string_view text)
{
    double value = 0.0;
    return kxexif::scanDouble(text.data(), static_cast<int>(text.size()), value) > 0 ? value : 0.0;
}

} // namespace

// Takes ownership of the location record and clears the caller's pointer, so that the caller
// cannot free it a second time. This happens even when the file turns out to be of no readable
// kind.
FramesData::FramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd)
{
    RawMetadataOffsets* taken = location;
    location = nullptr;
    readFile(fileName, kindOf(fileName, taken), taken, onlyFirstIfd);
}

// Without a location the file can only be read as JPEG or TIFF, chosen by the extension.
FramesData::FramesData(const std::string& fileName, bool onlyFirstIfd)
{
    readFile(fileName, kindOf(fileName, nullptr), nullptr, onlyFirstIfd);
}

// The file name serves only to choose between JPEG and TIFF; nothing is opened by it. The bytes
// must stay valid during construction, and the stream over them is closed before the constructor
// returns.
FramesData::FramesData(const std::string& fileName, std::string_view fileBytes, bool onlyFirstIfd)
{
    const FileKind kind = kindOf(fileName, nullptr);
    if (kind == FileKind::None || fileBytes.empty()) {
        return;
    }
    // Read in place: a stream opened "rb" never writes to the buffer.
    readStream(::fmemopen(const_cast<char*>(fileBytes.data()), fileBytes.size(), "rb"), kind, nullptr, onlyFirstIfd);
}

// The roots own the directories the frames point to. Deleting the roots first is possible because
// the FrameData destructor does not follow its directory pointer; if it ever does, the frames have
// to go first. Frames given to appendFrame are deleted here as well.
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

// A location with either offset at 0 or above makes the file raw whatever its extension. Offsets
// below 0 count as absent, and then the extension decides.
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

void FramesData::readFile(const std::string& fileName, FileKind kind, RawMetadataOffsets* location,
                          bool onlyFirstIfd)
{
    // Holds the record at once, so the early return below frees it too.
    std::unique_ptr<RawMetadataOffsets> offsets(location);
    if (kind == FileKind::None) {
        return;
    }
    readStream(openByUtf8Name(fileName), kind, offsets.release(), onlyFirstIfd);
}

// Takes over the open file and the location record, and closes the file at the end. A null file
// leaves the object without roots and frames, and its getters then have nothing to report.
void FramesData::readStream(std::FILE* file, FileKind kind, RawMetadataOffsets* location, bool onlyFirstIfd)
{
    std::unique_ptr<RawMetadataOffsets> offsets(location);
    if (!file) {
        return;
    }
    // Must be worked out before the record is released to the parser, because offsets is null from
    // then on. Raw is chosen only when a location exists, so the pointer is valid here.
    const bool ciffOnly = kind == FileKind::Raw && offsets->exifBase < 0;
    {
        // A location counts for raw files only; a JPEG is read from its first IFD only.
        kxexif::MetadataFileParser parser(file, kind == FileKind::Raw ? offsets.release() : nullptr,
                                          kind == FileKind::Jpeg ? true : onlyFirstIfd);
        switch (kind) {
        case FileKind::Raw:
            if (ciffOnly) {
                parser.readCiffFile();
            } else {
                parser.readRawFile(true);
            }
            break;
        case FileKind::Jpeg:
            parser.readJpegAt(0);
            break;
        default:
            parser.readTiffFile(true);
            break;
        }
        // The frame list is copied before the roots are taken out of the parser. The directories
        // in it belong to those roots, so both are handed on together.
        const std::vector<kxexif::TagDirectory*> frameDirectories = parser.frames();
        adoptDirectories(parser.takeRoots(), frameDirectories);
    }
    // A JPEG's IPTC block is read from the file itself, which is why the file is still open here.
    // For other kinds the first root with the tag supplies it.
    if (kind == FileKind::Jpeg) {
        iptc = readJpegIptc(file);
    } else {
        for (const kxexif::TagDirectory* root : roots) {
            if (const kxexif::TagEntry* block = root->tagById(iptcTagId)) {
                iptc = iptcFromBytes(block->value(), block->valueSize());
                break;
            }
        }
    }
    std::fclose(file);
}

// Takes ownership of the roots and builds one FrameData for each frame directory. The roots are
// stored first because each frame is given the first of them as its last resort for the Make tag.
void FramesData::adoptDirectories(std::vector<kxexif::TagDirectory*> parsedRoots,
                                  const std::vector<kxexif::TagDirectory*>& frameDirectories)
{
    for (kxexif::TagDirectory* root : parsedRoots) {
        if (root) {
            roots.push_back(root);
        }
    }
    // Without a root there is nothing to own the frame directories, so no frames are made.
    if (roots.empty()) {
        return;
    }
    for (kxexif::TagDirectory* dir : frameDirectories) {
        kxexif::TagDirectory* top = dir;
        // Climbs to the outermost directory, which FrameData searches when the frame's own tree
        // has no Make tag.
        while (top && top->parent()) {
            top = top->parent();
        }
        frames.push_back(new FrameData(dir, top, roots.front()));
    }
}

// Takes ownership of the frame, which must therefore come from new. Null is ignored, so the frame
// list never holds a null pointer and the getters need not test for one.
void FramesData::appendFrame(FrameData* frame)
{
    if (frame) {
        frames.push_back(frame);
    }
}

// A number past the end falls back to the first frame, so with two frames, asking for frame 5
// gives frame 0. Null means there are no frames at all.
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

// A non-zero override replaces the real count and can exceed the number of frames held, so this
// count is no bound for indexing the frame list.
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

// Unlike selectFrame this does not fall back to the first frame: a number out of range gives null.
kxexif::TagDirectory* FramesData::frameDirectory(unsigned frame) const
{
    return frame < frames.size() ? frames[frame]->getFrameDirectory() : nullptr;
}

// Returns the directory that holds the Make tag nearest to the chosen frame, or the first root
// when there is none. The settings' frame number counts only when sensorLayout() is 1; otherwise
// the first frame is used.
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
        // The search goes upward because a frame's directory often lacks the Make tag while one of
        // its parents has it.
        if (const kxexif::TagEntry* make = searchTagById(dir, makeTagId, true)) {
            return make->parent();
        }
    }
    return roots.empty() ? nullptr : roots.front();
}

// The file's own block counts for whichever frame is asked about, but only if there is at least
// one frame.
bool FramesData::hasIPTC(unsigned frame) const
{
    const FrameData* f = selectFrame(frame);
    return f && (f->hasIPTC() || iptc != nullptr);
}

IptcFieldMap FramesData::iptcFields(unsigned frame) const
{
    // The frame's own block comes first, and the file's block stands in for a frame without one or
    // a number out of range.
    if (frame < frames.size() && frames[frame]->hasIPTC()) {
        return frames[frame]->iptcFields();
    }
    return collectIptcFields(iptc.get());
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

// The first frame speaks for the whole file.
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
    // A number out of range gives 0, the same value a frame has when its layout could not be
    // determined.
    return frame < frames.size() ? frames[frame]->getSampleFormat() : 0;
}

// The caller owns the returned object. The location is taken over and set to null, as in the
// constructor.
FramesData* createFramesData(const std::string& fileName, RawMetadataOffsets*& location, bool onlyFirstIfd)
{
    return new FramesData(fileName, location, onlyFirstIfd);
}

std::string formatAperture(double fNumber)
{
    return kxexif::formatFixed(fNumber, 1);
}

std::string formatShutter(double seconds)
{
    // Times up to half a second are written as a fraction with a rounded denominator: 0.004 gives
    // "1/250" and 0.5 gives "1/2". Longer times, and 0, are written in seconds with one decimal,
    // so 2 gives "2.0". The test for a positive value also keeps 0 out of the division.
    if (seconds > 0.0 && seconds <= 0.5) {
        return "1/" + kxexif::formatFixed(1.0 / seconds, 0);
    }
    return kxexif::formatFixed(seconds, 1);
}

std::string formatExposureBias(double ev, bool maskZero)
{
    // Only an exact zero is masked; a tiny bias is still written and may read "0.00".
    if (maskZero && ev == 0.0) {
        return std::string();
    }
    return kxexif::formatFixed(ev, 2);
}

// Reads both forms that formatShutter writes: "1/250" gives 0.004 and "2.5" gives 2.5. A text
// without a number gives 0.
double parseShutterText(const std::string& text)
{
    const std::string_view view(text);
    const std::size_t slash = view.find('/');
    if (slash == std::string_view::npos) {
        return leadingNumber(view);
    }
    return leadingNumber(view.substr(0, slash)) / leadingNumber(view.substr(slash + 1));
}

} // namespace kxengine
