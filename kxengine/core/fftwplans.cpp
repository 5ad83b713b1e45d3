/*
 * Provides owning FFTW float buffers and a process-wide cache of real-to-real plans, all planner
 * work being serialised by one mutex. A request is validated, looked up by shape and, on a miss,
 * planned on scratch buffers. Callers and cache share each plan through a handle, so eviction
 * drops only the cache's share.
 */
#include "kxengine/core/fftwplans.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace kxengine {

std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace {

std::atomic<std::size_t> bufferSizeLimit{std::numeric_limits<std::size_t>::max()};

} // namespace

void FftwFloatBuffer::setSizeLimit(std::size_t bytes) { bufferSizeLimit.store(bytes); }

std::size_t FftwFloatBuffer::sizeLimit() { return bufferSizeLimit.load(); }

FftwFloatBuffer::~FftwFloatBuffer()
{
    fftwf_free(data_);
}

FftwFloatBuffer::FftwFloatBuffer(FftwFloatBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

FftwFloatBuffer& FftwFloatBuffer::operator=(FftwFloatBuffer&& other) noexcept
{
    if (this != &other) {
        fftwf_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool FftwFloatBuffer::allocate(std::size_t count)
{
    // The old block goes first, so a refused or failed request leaves the buffer empty, not with
    // its former samples.
    fftwf_free(data_);
    data_ = nullptr;
    size_ = 0;
    // The division test precedes the multiplication, which could wrap: with a 64-bit size_t, 2^62
    // floats would come to 0 bytes and pass the limit.
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(float) ||
        count * sizeof(float) > bufferSizeLimit.load()) {
        return false;
    }
    data_ = static_cast<float*>(fftwf_malloc(count * sizeof(float)));
    if (data_) {
        size_ = count;
    }
    return data_ != nullptr;
}

std::size_t FftwR2rShape::samples() const
{
    return static_cast<std::size_t>(n0) * static_cast<std::size_t>(rank == 2 ? n1 : 1) *
           static_cast<std::size_t>(howMany);
}

bool FftwR2rShape::valid() const
{
    if ((rank != 1 && rank != 2) || n0 < 1 || howMany < 1 || (rank == 2 && n1 < 1)) {
        return false;
    }
    // FFTW takes int sizes and distances.
    const std::size_t one = static_cast<std::size_t>(n0) * static_cast<std::size_t>(rank == 2 ? n1 : 1);
    // Dividing the total by howMany gives back one only if the product in samples() did not wrap.
    return one <= static_cast<std::size_t>(std::numeric_limits<int>::max()) &&
           samples() / static_cast<std::size_t>(howMany) == one;
}

bool operator<(const FftwR2rShape& a, const FftwR2rShape& b)
{
    // Rank 1 ignores n1 and kind1, so shapes differing only there compare equal and share a plan.
    auto key = [](const FftwR2rShape& s) {
        const bool two = s.rank == 2;
        return std::make_tuple(s.rank, s.n0, two ? s.n1 : 1, s.howMany, static_cast<int>(s.kind0),
                               two ? static_cast<int>(s.kind1) : 0, s.inPlace, s.flags);
    };
    return key(a) < key(b);
}

FftwPlan::~FftwPlan()
{
    // FFTW's planner state is not thread-safe, and destroying a plan touches it. The mutex is not
    // recursive: dropping the last handle while holding it would deadlock.
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    fftwf_destroy_plan(plan_);
}

namespace {

struct CachedPlan {
    FftwPlanHandle plan;
    std::uint64_t lastUse = 0;
};

// Guarded by the planner lock.
std::map<FftwR2rShape, CachedPlan>& planCache()
{
    static std::map<FftwR2rShape, CachedPlan> cache;
    return cache;
}
std::uint64_t useCounter = 0;

// Called with the planner lock held. Planning may overwrite its buffers
// (FFTW_MEASURE), so it plans on scratch blocks of the shape's size.
fftwf_plan makePlan(const FftwR2rShape& shape)
{
    FftwFloatBuffer in(shape.samples());
    FftwFloatBuffer out;
    if (!shape.inPlace) {
        out.allocate(shape.samples());
    }
    if (!in || (!shape.inPlace && !out)) {
        return nullptr;
    }
    float* target = shape.inPlace ? in.data() : out.data();
    const int sizes[2] = {shape.n0, shape.n1};
    const fftwf_r2r_kind kinds[2] = {shape.kind0, shape.kind1};
    // Transforms lie back to back: 8 x 8 with howMany 3 is 192 samples, so distance 64.
    const int distance = static_cast<int>(shape.samples() / static_cast<std::size_t>(shape.howMany));
    return fftwf_plan_many_r2r(shape.rank, sizes, shape.howMany, in.data(), nullptr, 1, distance, target, nullptr,
                               1, distance, kinds, shape.flags);
}

} // namespace

FftwPlanHandle cachedR2rPlan(const FftwR2rShape& shape)
{
    if (!shape.valid()) {
        return {};
    }
    // Evicted plans are destroyed after the lock is let go (their destructor
    // takes it).
    std::vector<FftwPlanHandle> evicted;
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    auto& cache = planCache();
    auto found = cache.find(shape);
    if (found != cache.end()) {
        found->second.lastUse = ++useCounter;
        return found->second.plan;
    }
    // The lock stays held while planning, so two threads missing on one shape cannot both plan it.
    fftwf_plan raw = makePlan(shape);
    if (!raw) {
        return {};
    }
    FftwPlanHandle handle;
    try {
        handle = std::make_shared<const FftwPlan>(raw);
    } catch (...) {
        // No FftwPlan owns raw yet, and the lock is already held, so it is destroyed directly.
        fftwf_destroy_plan(raw);
        return {};
    }
    // Evicts the least recently used entry: of stamps 5, 2 and 9, the one with 2 goes.
    while (cache.size() >= fftwPlanCacheLimit) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        evicted.push_back(std::move(oldest->second.plan));
        cache.erase(oldest);
    }
    cache[shape] = CachedPlan{handle, ++useCounter};
    return handle;
}

std::size_t cachedFftwPlanCount()
{
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    return planCache().size();
}

void releaseFftwPlans()
{
    // Plans are moved out under the lock but destroyed after it is released, since each destructor
    // takes it.
    std::map<FftwR2rShape, CachedPlan> dropped;
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        dropped.swap(planCache());
    }
    dropped.clear();
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    // This invalidates plans that still exist, so callers must have dropped their handles before.
    fftwf_cleanup();
}

bool cachedDctPlanPair(int width, int height, DctPlanPair& plans)
{
    FftwR2rShape shape;
    shape.rank = 2;
    // FFTW's first dimension varies slowest, so height leads for samples stored row by row.
    shape.n0 = height;
    shape.n1 = width;
    shape.inPlace = true;
    shape.flags = FFTW_ESTIMATE;
    shape.kind0 = shape.kind1 = FFTW_REDFT10;
    plans.forward = cachedR2rPlan(shape);
    // REDFT01 inverts REDFT10 only up to scale: a round trip multiplies samples by 4 * width *
    // height, 256 for 8 x 8.
    shape.kind0 = shape.kind1 = FFTW_REDFT01;
    plans.inverse = cachedR2rPlan(shape);
    return plans.forward && plans.inverse;
}

} // namespace kxengine
