/*
 * Keeps the limits and the loop protection for one file's directories. A successful enter call
 * pushes a directory, setEntryExtent then records where its entries lie, and leaveDirectory pops
 * it, so the calls must nest. Depth falls again on leaving, while the directory count, the visited
 * set and the spent budget last for the whole read.
 */
#include "metadata/parsecontext.h"

#include <algorithm>

#include "metadata/metadatastream.h"

namespace kxexif {

ParseContext::ParseContext(MetadataStream& stream, long exifBase, int byteOrder)
    : stream_(stream), exifBase_(exifBase), byteOrder_(byteOrder),
      valueBudget_(std::min(4 * (stream.windowEnd() - stream.windowBegin()) + (1L << 20), kMaxValueBytes))
{
}

bool ParseContext::enterDirectory(long position, const TagDescriptor* table)
{
    if (depth_ >= kMaxDepth || directories_ >= kMaxDirectories) {
        return false;
    }
    for (const auto& [begin, end] : open_) {
        if (makerNotes_ > 0 && position >= begin && position < end) {
            return false;
        }
    }
    // This test comes last, so a directory refused above is not marked as visited.
    if (!visited_.insert({position, table}).second) {
        return false;
    }
    ++depth_;
    ++directories_;
    // The extent starts empty and matches no position until setEntryExtent fills it in.
    open_.emplace_back(position, position);
    return true;
}

bool ParseContext::enterRootDirectory(long position, const TagDescriptor* table)
{
    if (directories_ >= kMaxDirectories) {
        return false;
    }
    visited_.insert({position, table});
    ++depth_;
    ++directories_;
    open_.emplace_back(position, position);
    return true;
}

void ParseContext::leaveDirectory()
{
    if (depth_ > 0) {
        --depth_;
    }
    if (!open_.empty()) {
        open_.pop_back();
    }
}

void ParseContext::setEntryExtent(long begin, long end)
{
    if (!open_.empty()) {
        open_.back() = {begin, end};
    }
}

bool ParseContext::takeValueBytes(long length)
{
    if (length < 0 || length > valueBudget_) {
        return false;
    }
    valueBudget_ -= length;
    return true;
}

bool ParseContext::takeEmbeddedPreview()
{
    if (embeddedPreviews_ >= kMaxEmbeddedPreviews) {
        return false;
    }
    ++embeddedPreviews_;
    return true;
}

} // namespace kxexif
