// The process-wide lens database: loading, camera and lens search, the
// handles' texts, and the library modifier of one picture.
#include "kxengine/geometry/lensdatabase.h"

#include <lensfun.h>

#include <cctype>
#include <cstdio>
#include <new>

#include "kxengine/core/engineoptions.h"

namespace kxengine {

namespace {

bool verbose() { return engineOptions && engineOptions->verbose; }

// Building a std::string from a null pointer is undefined, so a text the library leaves null
// becomes an empty string.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The first entry of a library answer list, which is released.
template <typename T>
const T* firstAndFree(const T** list)
{
    // The entry is read before the list is released. Only the list array is freed; the camera or
    // lens it points to belongs to the database and stays valid.
    const T* first = list ? list[0] : nullptr;
    lf_free(list);
    return first;
}

template <typename T>
bool hasEntries(T* const* list)
{
    // Calibration lists are null-terminated pointer arrays, so both a null list and one whose
    // first entry is null mean no calibration.
    return list && list[0];
}

// One handle per entry of a null-terminated library list (null: none).
template <typename Handle, typename T>
std::vector<Handle> handles(T* const* list)
{
    // The list is only read and not freed, since the library keeps ownership of its full camera
    // and lens lists.
    std::vector<Handle> all;
    for (; list && *list; ++list) {
        all.emplace_back(*list);
    }
    return all;
}

} // namespace

std::string LensDatabaseCamera::make() const { return camera ? text(camera->Maker) : std::string(); }

std::string LensDatabaseCamera::model() const { return camera ? text(camera->Model) : std::string(); }

float LensDatabaseCamera::cropFactor() const { return camera ? camera->CropFactor : 0.f; }

bool LensDatabaseCamera::isFixedLens() const
{
    // The cast is needed because std::islower is undefined for negative char values, which bytes
    // above 127 can be.
    return camera && camera->Mount && std::islower(static_cast<unsigned char>(camera->Mount[0]));
}

std::string LensDatabaseCamera::displayName() const { return camera ? make() + " " + model() : "---"; }

std::string LensDatabaseLens::make() const { return lens ? text(lens->Maker) : std::string(); }

float LensDatabaseLens::cropFactor() const { return lens ? lens->CropFactor : 0.f; }

bool LensDatabaseLens::hasVignettingCorrection() const { return lens && hasEntries(lens->CalibVignetting); }

bool LensDatabaseLens::hasDistortionCorrection() const { return lens && hasEntries(lens->CalibDistortion); }

bool LensDatabaseLens::hasCACorrection() const { return lens && hasEntries(lens->CalibTCA); }

std::string LensDatabaseLens::displayName() const
{
    return lens ? text(lens->Maker) + " " + text(lens->Model) : "---";
}

LensDatabase::LensDatabase() = default;

// The database owns the library object, so camera and lens handles dangle once it is gone.
LensDatabase::~LensDatabase() { delete database.load(); }

LensDatabase& LensDatabase::instance()
{
    static LensDatabase database;
    return database;
}

bool LensDatabase::load(const std::string& directory)
{
    // Held for the whole load, so a second caller arriving meanwhile waits and then gets the
    // finished result.
    std::lock_guard<std::mutex> lock(loadLock);
    if (loadTried) {
        return loaded;
    }
    // Set before the attempt, so a failed load is not tried again either.
    loadTried = true;
    if (verbose()) {
        std::printf("Loading lensfun database from %s...",
                    directory.empty() ? "the default directories" : ("'" + directory + "'").c_str());
        std::fflush(stdout);
    }
    lfDatabase* fresh = new (std::nothrow) lfDatabase();
    if (fresh) {
        // The two library calls report differently: Load returns an error code, LoadDirectory a
        // bool. The pointer is published below even if loading failed; only a failed allocation
        // leaves it null.
        loaded = directory.empty() ? fresh->Load() == LF_NO_ERROR : fresh->LoadDirectory(directory.c_str());
        // Published whole: lookups on other threads see no database or the
        // loaded one.
        database.store(fresh, std::memory_order_release);
    }
    if (verbose()) {
        std::printf("%s\n", loaded ? "OK" : "FAIL");
    }
    // Names that found nothing before may match now.
    std::lock_guard<std::mutex> names(unmatchedLock);
    // This lock is taken while loadLock is still held. The other users of unmatchedLock take no
    // second lock, so the order cannot deadlock.
    unmatchedNames.clear();
    return loaded;
}

LensDatabaseCamera LensDatabase::findCamera(const std::string& make, const std::string& model) const
{
    // The acquire load pairs with the release store in load, so a non-null pointer comes with the
    // loaded contents visible.
    const lfDatabase* db = database.load(std::memory_order_acquire);
    if (!db) {
        return LensDatabaseCamera();
    }
    return LensDatabaseCamera(firstAndFree(db->FindCamerasExt(make.c_str(), model.c_str(), 0)));
}

LensDatabaseLens LensDatabase::findLens(const LensDatabaseCamera& camera, const std::string& name) const
{
    const lfDatabase* db = database.load(std::memory_order_acquire);
    if (!db) {
        return LensDatabaseLens();
    }
    // The first try passes the whole name as the model and no maker.
    const lfLens* found = firstAndFree(db->FindLenses(camera.data(), nullptr, name.c_str(), 0));
    // One more word into the maker at each try: "a b c" asks ("a", "b c"),
    // then ("a b", "c"). A name that starts with "f/" is no maker.
    std::size_t pos = 0;
    while (!found && pos < name.size() && !(pos == 0 && name.compare(0, 2, "f/") == 0)) {
        const std::size_t blank = name.find(' ', pos);
        if (blank == std::string::npos) {
            break;
        }
        const std::string maker = name.substr(0, blank);
        const std::string model = name.substr(blank + 1);
        found = firstAndFree(db->FindLenses(camera.data(), maker.c_str(), model.c_str(), 0));
        // Moving past the blank makes the next search extend the maker by one word. The loop ends
        // on a match, when no blank is left, or when a trailing blank brings pos to the end of the
        // name.
        pos = blank + 1;
    }
    // A fixed-lens camera has just its own lens, so an empty model name with the camera given is
    // enough to find it.
    if (!found && camera.isValid() && camera.isFixedLens()) {
        found = firstAndFree(db->FindLenses(camera.data(), nullptr, "", 0));
    }
    return LensDatabaseLens(found);
}

std::unique_ptr<LFModifier> LensDatabase::createModifier(const LensDatabaseCamera& camera,
                                                         const LensDatabaseLens& lens, float focalLength,
                                                         float aperture, float focusDistance, int width, int height,
                                                         bool swapXY) const
{
    if (!database.load(std::memory_order_acquire) || !camera.isValid() || !lens.isValid() || width <= 0 ||
        height <= 0) {
        return nullptr;
    }
    // The modifier is a raw pointer until it is handed to LFModifier at the end, so an early
    // return added in between would have to delete it.
    lfModifier* modifier = new (std::nothrow) lfModifier(lens.data(), camera.cropFactor(), width, height);
    if (!modifier) {
        return nullptr;
    }
    int requested = LF_MODIFY_DISTORTION | LF_MODIFY_SCALE | LF_MODIFY_TCA;
    if (aperture > 0.f) {
        requested |= LF_MODIFY_VIGNETTING;
    }
    const float distance = focusDistance > 0.f ? focusDistance : 1000.f;
    // Samples are 32-bit floats, the scale of 0 asks the library for automatic scaling, and the
    // last false selects correcting rather than simulating the lens errors. The returned flags can
    // be fewer than requested, for instance when the lens lacks a calibration, so these are passed
    // on instead of the request.
    const int flags = modifier->Initialize(lens.data(), LF_PF_F32, focalLength, aperture, distance, 0.f,
                                           LF_RECTILINEAR, requested, false);
    return std::make_unique<LFModifier>(modifier, swapXY, flags);
}

std::vector<LensDatabaseCamera> LensDatabase::listCameras() const
{
    const lfDatabase* db = database.load(std::memory_order_acquire);
    // Without a database the null list yields an empty vector.
    return handles<LensDatabaseCamera>(db ? db->GetCameras() : nullptr);
}

std::vector<LensDatabaseLens> LensDatabase::listLenses() const
{
    const lfDatabase* db = database.load(std::memory_order_acquire);
    return handles<LensDatabaseLens>(db ? db->GetLenses() : nullptr);
}

bool LensDatabase::isUnmatched(const LookupKey& key) const
{
    std::lock_guard<std::mutex> lock(unmatchedLock);
    return unmatchedNames.count(key) != 0;
}

void LensDatabase::rememberUnmatched(const LookupKey& key) const
{
    std::lock_guard<std::mutex> lock(unmatchedLock);
    // Once 1024 keys are held, new ones are dropped and the old ones stay. A dropped key merely
    // costs another library search next time, so the result does not change.
    if (unmatchedNames.size() < maxUnmatched) {
        unmatchedNames.insert(key);
    }
}

std::size_t LensDatabase::unmatchedCount() const
{
    std::lock_guard<std::mutex> lock(unmatchedLock);
    return unmatchedNames.size();
}

} // namespace kxengine
