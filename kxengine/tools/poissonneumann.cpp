// Poisson solve with Neumann borders for the gradient-domain operator: the
// divergence goes through a two-dimensional DCT-I, is divided by the
// Laplacian's eigenvalues and comes back through the same transform.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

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

void solvePoissonNeumann(FftwFloatPlane& divergence, float** result, FftwFloatPlane& buffer)
{
    const int rows = divergence.height();
    const int columns = divergence.width();
    KX_ASSERT(buffer.width() == columns && buffer.height() == rows);
    KX_ASSERT(rows > 1 && columns > 1);

    // The DCT-I is its own inverse up to 2(n - 1) per dimension, so one plan
    // serves both ways.
    FftwR2rShape shape;
    shape.rank = 2;
    shape.n0 = rows;
    shape.n1 = columns;
    shape.kind0 = FFTW_REDFT00;
    shape.kind1 = FFTW_REDFT00;
    shape.inPlace = false;
    shape.flags = FFTW_ESTIMATE;
    const FftwPlanHandle plan = cachedR2rPlan(shape);
    if (!plan) {
        // FFTW plans only fail here when it runs out of memory.
        throw std::bad_alloc();
    }
    plan->execute(divergence.data(), buffer.data());

    // Normalisation, the halved border coefficients of both transforms and
    // the eigenvalue division in one pass. Forward the borders are halved
    // (corners quartered) and backward the interior is quartered and the
    // borders halved: every coefficient ends up times 1/4. Powers of two
    // commute with the rounding, so this is the step-by-step result.
    const std::int64_t cells = static_cast<std::int64_t>(rows - 1) * static_cast<std::int64_t>(columns - 1);
    const float norm = 1.f / static_cast<float>(cells);
    const float scale = norm * 0.25f;
    const std::vector<double> eigenRows = cosineEigenvalues(rows);
    const std::vector<double> eigenColumns = cosineEigenvalues(columns);
    for (int i = 0; i < rows; ++i) {
        float* t = buffer[i];
        const double eigenRow = eigenRows[static_cast<std::size_t>(i)];
        // Coefficient (0, 0) has eigenvalue 0: the free constant, set to 0.
        for (int j = i == 0 ? 1 : 0; j < columns; ++j) {
            t[j] = static_cast<float>(static_cast<double>(t[j] * scale) /
                                      (eigenRow + eigenColumns[static_cast<std::size_t>(j)]));
        }
    }
    buffer[0][0] = 0.f;

    plan->execute(buffer.data(), divergence.data());

    float largest = 0.f;
    for (int i = 0; i < rows; ++i) {
        const float* u = divergence[i];
        for (int j = 0; j < columns; ++j) {
            largest = std::max(largest, u[j]);
        }
    }
    for (int i = 0; i < rows; ++i) {
        const float* u = divergence[i];
        float* out = result[i];
        for (int j = 0; j < columns; ++j) {
            out[j] = u[j] - largest;
        }
    }
}

} // namespace kxengine
