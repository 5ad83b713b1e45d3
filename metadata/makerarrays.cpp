// The arrays inside maker notes that are read as tables of cells rather than
// as IFDs (Sony, Pentax and Ricoh, Canon, Nikon), and the UNDEFINED values
// of other makers that hold an IFD. Which cell table and cell type apply is
// chosen by the maker, the tag id and the array's count.
#include <memory>
#include <string>

#include "metadata/ifdreader.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/makerreading.h"
#include "metadata/makertext.h"
#include "metadata/metadatastream.h"
#include "metadata/parsecontext.h"
#include "metadata/tagdirectorytable.h"

namespace kxexif {

namespace {

// How one array tag is read: its cells, their table, the first cell's
// byte and the byte order (0: the directory's).
struct ArrayLayout {
    bool handled = false;
    // False: the array's count is not one the maker writes; the tag is dropped.
    bool valid = true;
    int cellType = TAG_BYTE;
    const TagDescriptor* table = nullptr;
    int zeroOffset = 0;
    int byteOrder = 0;
    int kind = MAKER_NOTE_TABLE;
};

ArrayLayout cells(int cellType, const TagDescriptor* table, int byteOrder = 0, int kind = MAKER_NOTE_TABLE)
{
    ArrayLayout a;
    a.handled = true;
    a.cellType = cellType;
    a.table = table;
    a.byteOrder = byteOrder;
    a.kind = kind;
    return a;
}

ArrayLayout dropped()
{
    ArrayLayout a;
    a.handled = true;
    a.valid = false;
    return a;
}

bool beginsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

ArrayLayout sonyArray(const TagEntry& tag, const TagDescriptor* own)
{
    const int count = tag.count();
    switch (tag.id()) {
    case 0x0114:
        if (count == 280 || count == 364) {
            return cells(TAG_SHORT, own, BYTE_ORDER_MOTOROLA);
        }
        if (count == 332) {
            return cells(TAG_SHORT, sonyCameraSettings2Descriptors, BYTE_ORDER_MOTOROLA);
        }
        if (count == 1536 || count == 2048) {
            return cells(TAG_BYTE, sonyCameraSettings3Descriptors, BYTE_ORDER_INTEL);
        }
        return dropped();
    case 0x9405:
        return cells(TAG_SHORT, own);
    case 0x0010:
        return cells(TAG_BYTE, count == 15360 ? own : sonyAfMicroAdjustDescriptors, 0, MAKER_NOTE_NONE);
    default:
        return {};
    }
}

// The lens info's cells start behind the lens type, whose length depends on the model.
int pentaxLensInfoOffset(const std::string& make, const std::string& model)
{
    if (has(model, "*ist") || has(model, "GX-1") || has(model, "K200D") ||
        (has(model, "K100D") && !has(model, "K100D Super")) || has(model, "K110D") || has(model, "645Z")) {
        return 3;
    }
    if (has(model, "645D")) {
        return 13;
    }
    if (has(model, "K-01") || has(model, "K-30") || has(model, "K-50")) {
        return 15;
    }
    if (has(model, "K-5") || has(model, "K-r")) {
        return 12;
    }
    return beginsWith(make, "RICOH") ? 15 : 4;
}

ArrayLayout pentaxArray(const TagEntry& tag, const TagDescriptor* own, const std::string& make,
                        const std::string& model)
{
    const int count = tag.count();
    switch (tag.id()) {
    case 0x005C:
        return count == 4 ? cells(TAG_BYTE, own) : count == 2 ? cells(TAG_BYTE, pentaxShakeReduction2Descriptors)
                                                              : dropped();
    case 0x007D:
    case 0x0205:
    case 0x0208:
    case 0x0216:
    case 0x0239:
        return cells(TAG_BYTE, own);
    case 0x0206:
        if (count == 21) {
            return cells(TAG_BYTE, pentaxAeInfo2Descriptors);
        }
        if (count == 48) {
            return cells(TAG_BYTE, pentaxAeInfo3Descriptors);
        }
        return count <= 25 ? cells(TAG_BYTE, own) : dropped();
    case 0x0207: {
        ArrayLayout a = cells(TAG_BYTE, own);
        a.zeroOffset = pentaxLensInfoOffset(make, model);
        return a;
    }
    case 0x0215:
        return cells(TAG_LONG, own);
    default:
        return {};
    }
}

ArrayLayout canonArray(const TagEntry& tag, const TagDescriptor* own)
{
    switch (tag.id()) {
    case 0x0001:
    case 0x0002:
    case 0x0004:
    case 0x0005:
    case 0x0093:
    case 0x0098:
    case 0x00A0:
        return cells(TAG_SSHORT, own);
    case 0x009A:
    case 0x4013:
        return cells(TAG_LONG, own);
    default:
        return {};
    }
}

// arrayMaker: the make is one whose arrays are tables (their other tags
// take the general sub-IFD path).
ArrayLayout arrayLayout(const TagEntry& tag, const std::string& make, const std::string& model, bool& arrayMaker)
{
    const TagDescriptor* own = tag.descriptor()->subTable;
    arrayMaker = true;
    if (beginsWith(make, "SONY")) {
        return sonyArray(tag, own);
    }
    if (beginsWith(make, "PENTAX") || (beginsWith(make, "RICOH") && beginsWith(model, "PENTAX"))) {
        return pentaxArray(tag, own, make, model);
    }
    if (beginsWith(make, "Canon")) {
        return canonArray(tag, own);
    }
    if (beginsWith(make, "NIKON")) {
        return tag.id() == 0x0025 ? cells(TAG_BYTE, own) : ArrayLayout{};
    }
    arrayMaker = false;
    return {};
}

// An UNDEFINED value of another maker that holds an IFD: one directory there.
bool readUndefinedIfd(TagEntry& tag, ParseContext& context, long base)
{
    TagDirectory* holder = tag.parent();
    const long position = context.stream().tell();
    const int order = tag.byteOrder();
    const bool preview = holder ? holder->parseEmbeddedPreview() : true;
    tag.setTypeAndCount(TAG_LONG, 1);
    tag.setValueBytes(nullptr, 0);
    tag.addSubDirectory(
        readDirectoryAt(context, holder, position, base, tag.descriptor()->subTable, order, true, preview));
    return true;
}

} // namespace

bool readMakerArray(TagEntry& tag, ParseContext& context, long base)
{
    if (!tag.descriptor() || !tag.descriptor()->subTable) {
        return false;
    }
    const std::string make = cameraRawText(tag, "Make");
    const std::string model = cameraRawText(tag, "Model");
    bool arrayMaker = false;
    const ArrayLayout layout = arrayLayout(tag, make, model, arrayMaker);
    if (!layout.handled) {
        return !arrayMaker && tag.type() == TAG_UNDEFINED && readUndefinedIfd(tag, context, base);
    }
    const long size = static_cast<long>(tag.count()) * elementSize(tag.type());
    if (!layout.valid || size <= 0) {
        tag.makeEmpty();
        return true;
    }
    const int order = layout.byteOrder != 0 ? layout.byteOrder : tag.byteOrder();
    tag.setValueBytes(nullptr, 0);
    tag.setMakerNoteKind(layout.kind);
    tag.addSubDirectory(std::make_unique<TagDirectoryTable>(tag.parent(), context, static_cast<int>(size),
                                                            layout.zeroOffset, layout.cellType, layout.table,
                                                            order));
    return true;
}

} // namespace kxexif
