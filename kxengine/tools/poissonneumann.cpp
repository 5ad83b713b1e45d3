// Poisson solve with Neumann borders for the gradient-domain operator: the
// divergence goes through a two-dimensional DCT-I, is divided by the
// Laplacian's eigenvalues and comes back through the same transform. FFTW
// plans are cached per size (fftwplans.h), so a render plans once.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kxengine/core/allocationfailure.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/fftwfloatplane.h"
#include "kxengine/core/fftwplans.h"
#include "kxengine/tools/gradientdomainoperator.h"

namespace kxengine {

std::vector<double> cosineEigenvalues(int n)
{
    KX_ASSERT(n > 1);
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double s = std::sin(static_cast<double>(j) / (2.0 * (n - 1)) * M_PI);
        values[static_cast<std::size_t>(j)] = -4.0 * s * s;
    }
    return values;
}

namespace {

// Columns go through the transform in blocks of this many, gathered into
// contiguous rows: FFTW's strided column transforms are much slower.
constexpr int kColumnBlock = 16;

FftwPlanHandle dctOnePlan(int length, int howMany, bool inPlace)
{
    FftwR2rShape shape;
    shape.rank = 1;
    shape.n0 = length;
    shape.howMany = howMany;
    shape.kind0 = FFTW_REDFT00;
    shape.inPlace = inPlace;
    shape.flags = FFTW_ESTIMATE;
    FftwPlanHandle plan = cachedR2rPlan(shape);
    if (!plan) {
        // FFTW plans only fail here when it runs out of memory.
        failAllocation("cosine transform plan", length, howMany);
    }
    return plan;
}

} // namespace

void solvePoissonNeumann(FftwFloatPlane& divergence, float** result, FftwFloatPlane& buffer)
{
    const int rows = divergence.height();
    const int columns = divergence.width();
    KX_ASSERT(buffer.width() == columns && buffer.height() == rows);
    KX_ASSERT(rows > 1 && columns > 1);

    // The 2-D DCT-I as row transforms, then column transforms; the DCT-I is
    // its own inverse up to 2(n - 1), so the same plans serve both ways, and
    // each column block goes forward, is divided and goes back while it is
    // gathered.
    const FftwPlanHandle rowPlan = dctOnePlan(columns, rows, false);
    const FftwPlanHandle columnPlan = dctOnePlan(rows, kColumnBlock, true);
    FftwFloatBuffer block(static_cast<std::size_t>(rows) * kColumnBlock);
    if (!block) {
        failAllocation("cosine transform block", rows, kColumnBlock);
    }
    std::fill(block.data(), block.data() + block.size(), 0.f);

    // Normalisation, the halved border coefficients of both transforms and
    // the eigenvalue division in one step. Forward the borders are halved
    // (corners quartered) and backward the interior is quartered and the
    // borders halved: every coefficient ends up times 1/4. Powers of two
    // commute with the rounding, so this is the step-by-step result.
    const std::int64_t cells = static_cast<std::int64_t>(rows - 1) * static_cast<std::int64_t>(columns - 1);
    const float norm = 1.f / static_cast<float>(cells);
    const float scale = norm * 0.25f;
    const std::vector<double> eigenRows = cosineEigenvalues(rows);
    const std::vector<double> eigenColumns = cosineEigenvalues(columns);

    rowPlan->execute(divergence.data(), buffer.data());
    for (int j0 = 0; j0 < columns; j0 += kColumnBlock) {
        const int count = std::min(kColumnBlock, columns - j0);
        float* b = block.data();
        for (int i = 0; i < rows; ++i) {
            const float* t = buffer[i] + j0;
            for (int k = 0; k < count; ++k) {
                b[static_cast<std::size_t>(k) * rows + i] = t[k];
            }
        }
        columnPlan->execute(b, b);
        for (int k = 0; k < count; ++k) {
            float* c = b + static_cast<std::size_t>(k) * rows;
            const double eigenColumn = eigenColumns[static_cast<std::size_t>(j0 + k)];
            // Coefficient (0, 0) has eigenvalue 0: the free constant, set to 0.
            const int first = j0 + k == 0 ? 1 : 0;
            c[0] = first ? 0.f : c[0];
            for (int i = first; i < rows; ++i) {
                c[i] = static_cast<float>(static_cast<double>(c[i] * scale) /
                                          (eigenRows[static_cast<std::size_t>(i)] + eigenColumn));
            }
        }
        columnPlan->execute(b, b);
        for (int i = 0; i < rows; ++i) {
            float* t = buffer[i] + j0;
            for (int k = 0; k < count; ++k) {
                t[k] = b[static_cast<std::size_t>(k) * rows + i];
            }
        }
    }
    rowPlan->execute(buffer.data(), divergence.data());

    const float largest = largestValue(divergence.rows(), columns, rows, 0.f);
    for (int i = 0; i < rows; ++i) {
        const float* u = divergence[i];
        float* out = result[i];
        for (int j = 0; j < columns; ++j) {
            out[j] = u[j] - largest;
        }
    }
}

} // namespace kxengine
