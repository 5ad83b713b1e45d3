// Natural logarithms of a picture's samples, for resampling on logarithms:
// ln(v) for v > 1, else 0; infinity and NaN stay as they are. Single
// precision over the source's size; source and destination may be one
// picture, which must then be the destination's size or smaller.
#pragma once

#include <memory>

namespace kxengine {

class Imagefloat;

void logarithmicCopy(const Imagefloat* source, Imagefloat* destination);

// The picture a logarithmic resampling reads: the source itself turned into
// logarithms when it may be overwritten, else a new copy kept in copy.
// A copy that cannot be had ends the render (AllocationFailure).
const Imagefloat* logarithmicSource(Imagefloat* source, bool sourceMayBeOverwritten,
                                    std::unique_ptr<Imagefloat>& copy);

} // namespace kxengine
