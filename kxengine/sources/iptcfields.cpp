// IPTC fields through libiptcdata: the field map of a block.

#include "kxengine/sources/iptcfields.h"

#include <cstring>

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>

namespace kxengine {

namespace {

// One data set's bytes up to the first zero byte, at most 2,099 of them.
std::string datasetText(IptcDataSet* dataset)
{
    constexpr unsigned bufferSize = 2100;
    unsigned char buffer[bufferSize] = {};
    if (iptc_dataset_get_data(dataset, buffer, bufferSize) < 0) {
        return std::string();
    }
    const char* text = reinterpret_cast<const char*>(buffer);
    return std::string(text, strnlen(text, bufferSize - 1));
}

// The data sets of record 2 with the number, in stored order; one at most
// when onlyFirst.
std::vector<std::string> datasetTexts(IptcData* data, int dataSet, bool onlyFirst)
{
    std::vector<std::string> texts;
    IptcDataSet* dataset = nullptr;
    // get_next_dataset starts after the one it is given and returns a new
    // reference; the previous one is released once the next is found.
    while (IptcDataSet* next =
               iptc_data_get_next_dataset(data, dataset, IPTC_RECORD_APP_2, static_cast<IptcTag>(dataSet))) {
        if (dataset) {
            iptc_dataset_unref(dataset);
        }
        dataset = next;
        texts.push_back(datasetText(dataset));
        if (onlyFirst) {
            break;
        }
    }
    if (dataset) {
        iptc_dataset_unref(dataset);
    }
    return texts;
}

} // namespace

IptcFieldMap collectIptcFields(const IptcData* block)
{
    IptcFieldMap fields;
    if (!block) {
        return fields;
    }
    // The library's look-ups take a mutable block; they change only the
    // reference counts of the data sets they return.
    IptcData* data = const_cast<IptcData*>(block);
    for (const IptcFieldInfo& field : iptcFieldTable) {
        std::vector<std::string> first = datasetTexts(data, field.dataset, true);
        if (!first.empty()) {
            fields[field.name] = std::move(first);
        }
    }
    fields["Keywords"] = datasetTexts(data, iptcKeywordsDataSet, false);
    fields["SupplementalCategories"] = datasetTexts(data, iptcSupplementalCategoriesDataSet, false);
    return fields;
}

} // namespace kxengine
