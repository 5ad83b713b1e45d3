// Single-plane storage: one plane of T with a row table, 16-byte aligned
// rows. Has no statistics of its own (the interface defaults answer).
#pragma once

#include "kxengine/core/alignedblock.h"
#include "kxengine/core/imagedatas.h"
#include "kxengine/core/rowtable.h"

#include <cstddef>

namespace kxengine {

template <typename T>
class PlanarWhateverData : virtual public ImageDatas {
public:
    AlignedBlock samples{16};
    std::size_t rowStride = 0;
    T* data = nullptr;
    RowTable<T> rows;

    PlanarWhateverData() = default;
    ~PlanarWhateverData() override;
    PlanarWhateverData(const PlanarWhateverData&) = delete;
    PlanarWhateverData& operator=(const PlanarWhateverData&) = delete;

    void allocate(int width, int height) override;
    void rotate(int degrees) override;
    void hflip() override;
    void vflip() override;

private:
    void releaseBuffers();
    void swapBuffers(PlanarWhateverData& other) noexcept;
};

extern template class PlanarWhateverData<float>;

} // namespace kxengine
