// Reference counting and the base histogram hook of every image source.

#include "kxengine/sources/imagesource.h"

#include "kxengine/LUT.h"

namespace kxengine {

void ImageSource::addReference()
{
    // Taking a reference orders nothing: the taker already holds one.
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void ImageSource::releaseReference()
{
    // acq_rel: every holder's writes happen before the deleter's destructor.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

void ImageSource::channelHistograms(LUT<unsigned>& red, LUT<unsigned>& green, LUT<unsigned>& blue) const
{
    for (LUT<unsigned>* table : {&red, &green, &blue}) {
        if (table->data && table->getSize() != 0) {
            table->clear();
        }
    }
}

} // namespace kxengine
