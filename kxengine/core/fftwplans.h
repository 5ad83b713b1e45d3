// FFTW's planner keeps global state and is not thread-safe, while jobs run
// on threads of their own. Every plan creation, plan destruction and
// fftwf_cleanup in the program therefore goes through one process-wide lock;
// executing a plan needs no lock.
//
// Plans are made once per shape and kept: a render asks for the same sizes
// again and again, and FFTW_MEASURE planning costs far more than a transform.
// A cached plan runs on any pair of buffers from fftwf_malloc (as planned:
// the same alignment, in place or not) through FftwPlan::execute.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <mutex>

namespace kxengine {

// The planner lock. Hold it for fftwf_plan_*, fftwf_destroy_plan and
// fftwf_cleanup, never while executing.
std::mutex& fftwPlannerMutex();

// A float block from fftwf_malloc, freed on destruction. Never throws: a
// failed allocation leaves it empty (data() null).
class FftwFloatBuffer {
public:
    FftwFloatBuffer() = default;
    explicit FftwFloatBuffer(std::size_t count) { allocate(count); }
    ~FftwFloatBuffer();
    FftwFloatBuffer(FftwFloatBuffer&& other) noexcept;
    FftwFloatBuffer& operator=(FftwFloatBuffer&& other) noexcept;
    FftwFloatBuffer(const FftwFloatBuffer&) = delete;
    FftwFloatBuffer& operator=(const FftwFloatBuffer&) = delete;

    // Replaces the block; false (and empty) when it cannot be allocated.
    bool allocate(std::size_t count);
    float* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

    // Largest block allocate asks FFTW for; bigger requests fail like an
    // exhausted allocator. Process-wide, as AlignedBlock's limit: lets tests
    // reach the out-of-memory path of every FFTW user deterministically.
    static void setSizeLimit(std::size_t bytes);
    static std::size_t sizeLimit();

private:
    float* data_ = nullptr;
    std::size_t size_ = 0;
};

// howMany real-to-real transforms of rank 1 (n0 samples) or rank 2 (n0 rows
// of n1 samples), stored one after another without gaps.
struct FftwR2rShape {
    int rank = 2;
    int n0 = 0;
    int n1 = 1;
    int howMany = 1;
    fftwf_r2r_kind kind0 = FFTW_REDFT10;
    fftwf_r2r_kind kind1 = FFTW_REDFT10;
    bool inPlace = false;
    unsigned flags = FFTW_ESTIMATE;

    // Samples of one buffer the plan transforms.
    std::size_t samples() const;
    bool valid() const;
};

bool operator<(const FftwR2rShape& a, const FftwR2rShape& b);

class FftwPlan {
public:
    explicit FftwPlan(fftwf_plan plan) : plan_(plan) {}
    ~FftwPlan();
    FftwPlan(const FftwPlan&) = delete;
    FftwPlan& operator=(const FftwPlan&) = delete;

    // in and out from fftwf_malloc, each of shape.samples() floats (the same
    // pointer for an in-place plan).
    void execute(float* in, float* out) const { fftwf_execute_r2r(plan_, in, out); }

private:
    fftwf_plan plan_;
};

using FftwPlanHandle = std::shared_ptr<const FftwPlan>;

// The plan for a shape, made on first use and kept. Empty when the shape is
// not valid or FFTW cannot plan it (for example when memory runs out). At
// most fftwPlanCacheLimit shapes are kept; older ones are destroyed once no
// caller holds them any more.
FftwPlanHandle cachedR2rPlan(const FftwR2rShape& shape);

constexpr std::size_t fftwPlanCacheLimit = 32;

// The in-place two-dimensional DCT-II (forward) and DCT-III (inverse) of
// height rows of width samples, estimate mode, from the cache.
struct DctPlanPair {
    FftwPlanHandle forward;
    FftwPlanHandle inverse;
};
// False when either plan cannot be had.
bool cachedDctPlanPair(int width, int height, DctPlanPair& plans);

// Shapes currently kept (for tests and diagnostics).
std::size_t cachedFftwPlanCount();

// Drops every kept plan and runs fftwf_cleanup under the lock. Only for the
// engine's shutdown: plans still held elsewhere become invalid.
void releaseFftwPlans();

} // namespace kxengine
