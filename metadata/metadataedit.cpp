// Applying one textual edit to a tag tree.
#include "metadata/metadataedit.h"

#include "metadata/interpreter.h"

namespace kxexif {

namespace {

const char* const kKeep = "#keep";
const char* const kDelete = "#delete";
const char* const kUserComment = "UserComment";

// Goes by displayName(0) alone: a name that displayName gives just for a later sub-directory is
// missed here, though selectedDirectory finds it.
TagEntry* tagNamed(const TagDirectory& dir, const std::string& name)
{
    for (int i = 0; i < dir.entryCount(); ++i) {
        if (dir.entryAt(i)->displayName(0) == name) {
            return dir.entryAt(i);
        }
    }
    return nullptr;
}

// Marks or sets one tag of dir, adding it when text is given for a name that has a row; a name
// without one is dropped silently.
void editLeaf(TagDirectory& dir, const std::string& name, const std::string& value)
{
    const bool mark = value == kKeep || value == kDelete;
    TagEntry* tag = tagNamed(dir, name);
    if (!tag) {
        const TagDescriptor* row = dir.descriptorByName(name.c_str());
        // A marker on a tag that is not there changes nothing.
        if (!row || mark) {
            return;
        }
        auto created = std::make_unique<TagEntry>(&dir, row);
        if (name != kUserComment) {
            created->initString(value.c_str());
        }
        dir.appendTag(std::move(created));
        return;
    }
    // Tested before the sub-directory check, so a tag holding directories can still be marked,
    // while text leaves it unchanged.
    if (mark) {
        tag->setKept(value == kKeep);
    } else if (tag->subDirectoryCount() > 0) {
        return;
    } else if (name == kUserComment) {
        tag->releaseValue();
    } else {
        tag->setFromText(value);
    }
}

// The sub-directory k of the first tag whose displayName (k) is head.
TagDirectory* selectedDirectory(const TagDirectory& dir, const std::string& head)
{
    for (int i = 0; i < dir.entryCount(); ++i) {
        const TagEntry* tag = dir.entryAt(i);
        for (int k = 0; k < tag->subDirectoryCount(); ++k) {
            if (tag->displayName(k) == head) {
                return tag->subDirectory(k);
            }
        }
    }
    return nullptr;
}

} // namespace

// Takes one name off the dotted key per call and leaves the last to editLeaf. For
// "Exif.UserComment", head is "Exif" and rest "UserComment", applied to the selected directory or,
// for text only, to a newly added one.
void applyMetadataEdit(TagDirectory& directory, const std::string& key, const std::string& value)
{
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) {
        editLeaf(directory, key, value);
        return;
    }
    const std::string head = key.substr(0, dot);
    const std::string rest = key.substr(dot + 1);
    if (TagDirectory* selected = selectedDirectory(directory, head)) {
        applyMetadataEdit(*selected, rest, value);
        return;
    }
    if (value == kKeep || value == kDelete) {
        return;
    }
    const TagDescriptor* row = directory.descriptorByName(head.c_str());
    if (!row || !row->subTable) {
        return;
    }
    auto holder = std::make_unique<TagEntry>(&directory, row);
    // Owned by the holder, so moving the holder keeps this pointer valid; it is used only once
    // appendTag answers true, as a refused holder may be freed with its directory.
    TagDirectory* created = holder->initNewSubDirectory();
    // A tag of that id without the wanted sub-directory is already there: nothing to edit.
    if (directory.appendTag(std::move(holder))) {
        applyMetadataEdit(*created, rest, value);
    }
}

} // namespace kxexif
