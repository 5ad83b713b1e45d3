// Directories: look-ups by id, name and path, the tree searches, XMP values,
// the editing primitives, the dump, the deep copy and tree ownership.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "metadata/standardtables.h"
#include "metadata/tagdirectory.h"
#include "metadata/tagentry.h"

using namespace kxexif;

namespace {

using Bytes = std::vector<unsigned char>;

// Counts live objects so that deletion of a whole tree can be observed.
int liveDirectories = 0;
// Goes up in the constructor and down in the destructor, so 0 means that no counted entry is left.
int liveEntries = 0;

class CountedDirectory : public TagDirectory {
public:
    CountedDirectory() : TagDirectory(nullptr, nullptr, BYTE_ORDER_INTEL) { ++liveDirectories; }
    // Runs also when the object is deleted through a TagDirectory pointer, which is how a tree
    // deletes its parts.
    ~CountedDirectory() override { --liveDirectories; }
};

class CountedEntry : public TagEntry {
public:
    explicit CountedEntry(std::uint16_t id) : TagEntry(nullptr, id, TAG_SHORT, 1, {1, 0}) { ++liveEntries; }
    ~CountedEntry() override { --liveEntries; }
};

// Makes a SHORT entry whose id comes from the directory's own table. An unknown name still gives
// an entry, with id 0xFFFF and no descriptor. The type is SHORT whatever the tag normally holds,
// because these tests look at structure and not at values.
std::unique_ptr<TagEntry> described(TagDirectory& dir, const char* name, Bytes value = {1, 0})
{
    const TagDescriptor* row = dir.descriptorByName(name);
    return std::make_unique<TagEntry>(nullptr, row ? row->id : 0xFFFF, TAG_SHORT, 1, std::move(value), row);
}

// The count includes the closing NUL: "Canon" has 6. Without a row the entry has an id but no
// name.
std::unique_ptr<TagEntry> ascii(std::uint16_t id, const std::string& text, const TagDescriptor* row = nullptr)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return std::make_unique<TagEntry>(nullptr, id, TAG_ASCII, static_cast<int>(b.size()), b, row);
}

// A sub-directory of table under tag (named by the parent's table), returned.
TagDirectory* subDirectory(TagDirectory& parent, const char* tagName, const TagDescriptor* table)
{
    // The four zero bytes only stand where an offset would be; the sub-directory is attached
    // directly and not read from a file.
    TagEntry* holder = parent.addEntry(described(parent, tagName, {0, 0, 0, 0}));
    holder->addSubDirectory(std::make_unique<TagDirectory>(nullptr, table, parent.byteOrder()));
    // The one just added is the last. The parent's tree owns it, so the pointer holds only as long
    // as that tree.
    return holder->subDirectory(holder->subDirectoryCount() - 1);
}

// IFD0 { Make, Exif { FNumber, Interoperability { InteroperabilityIndex } }, GPSInfo { GPSSatelites } }
struct Tree {
    std::unique_ptr<TagDirectory> root = std::make_unique<TagDirectory>();
    // These three point into root and dangle once root is reset.
    TagDirectory* exif;
    TagDirectory* interop;
    TagDirectory* gps;
    Tree()
    {
        // Make, Exif and GPSInfo are added in the order in which the dump test expects them.
        root->addEntry(ascii(271, "Canon", root->descriptorById(271)));
        exif = subDirectory(*root, "Exif", exifDescriptors);
        exif->addEntry(described(*exif, "FNumber"));
        interop = subDirectory(*exif, "Interoperability", interopDescriptors);
        interop->addEntry(ascii(1, "R98", interop->descriptorById(1)));
        gps = subDirectory(*root, "GPSInfo", gpsDescriptors);
        gps->addEntry(described(*gps, "GPSSatelites"));
    }
};

} // namespace

TEST(TagDirectoryLookup, ByIdNameAndPath)
{
    Tree t;
    EXPECT_EQ(t.root->tagById(271)->valueText(), "Canon");
    EXPECT_EQ(t.root->tagByName("Make"), t.root->tagById(271));
    EXPECT_EQ(t.root->tagByName("Model"), nullptr);  // a row, but no tag
    EXPECT_EQ(t.root->tagByName("NoSuchName"), nullptr);
    EXPECT_EQ(t.root->tagById(33434), nullptr);     // lives in Exif
    // 271 + 65536 cut to 16 bits would be 271 again, so this shows that the id is compared before
    // any narrowing.
    EXPECT_EQ(t.root->tagById(271 + 65536), nullptr);
    EXPECT_EQ(t.root->entryAt(-1), nullptr);
    EXPECT_EQ(t.root->entryAt(t.root->entryCount()), nullptr);

    EXPECT_EQ(t.root->tagByPath("Exif/FNumber"), t.exif->tagByName("FNumber"));
    EXPECT_EQ(t.root->tagByPath("Exif/Interoperability/InteroperabilityIndex")->valueText(), "R98");
    EXPECT_EQ(t.root->tagByPath("Exif/ExposureTime"), nullptr);
    EXPECT_EQ(t.root->tagByPath("Make/FNumber"), nullptr); // Make has no sub-table
    // The part after the slash is an empty name, which matches no tag.
    EXPECT_EQ(t.root->tagByPath("Exif/"), nullptr);
    EXPECT_EQ(t.root->descriptorByPath("Exif/Interoperability/InteroperabilityVersion")->id, 2);
    EXPECT_EQ(t.root->descriptorByPath("Exif/ExposureTime")->id, 33434); // a row needs no tag
    // The last part of a path needs only a row, but each part before it needs a real tag, because
    // its sub-directory is entered.
    EXPECT_EQ(t.root->descriptorByPath("SubIFD/ImageWidth"), nullptr);   // no SubIFD tag
    EXPECT_EQ(t.root->descriptorByName("PriomaryChromaticities")->id, 319);
    EXPECT_EQ(t.root->descriptorByName("PrimaryChromaticities"), nullptr);
    EXPECT_EQ(t.gps->tagByName("GPSSatelites")->id(), 8);
    // Climbs from Interoperability over Exif to the root.
    EXPECT_EQ(t.interop->topDirectory(), t.root.get());
}

TEST(TagDirectoryLookup, AnEmptyDirectoryFindsNothing)
{
    const TagDirectory empty;
    EXPECT_EQ(empty.entryCount(), 0);
    // A directory made without arguments uses the IFD0 table and Intel order, which other tests
    // here rely on.
    EXPECT_EQ(empty.descriptorTable(), ifd0Descriptors);
    EXPECT_EQ(empty.byteOrder(), BYTE_ORDER_INTEL);
    EXPECT_EQ(empty.tagById(271), nullptr);
    EXPECT_EQ(empty.tagByName("Make"), nullptr);
    EXPECT_EQ(empty.searchTag("Make", true), nullptr);
    EXPECT_EQ(empty.tagByPath("Exif/FNumber"), nullptr);
    EXPECT_TRUE(empty.collectById(271).empty());
    // A null table is not replaced by the default one: without rows no name can be resolved.
    const TagDirectory noTable(nullptr, nullptr, BYTE_ORDER_INTEL);
    EXPECT_EQ(noTable.descriptorByName("Make"), nullptr);
    EXPECT_EQ(noTable.tagByName("Make"), nullptr);
}

TEST(TagDirectorySearch, TheShallowestHitWinsThenTheParents)
{
    // Make two levels below the root (root → A → B) and three levels below (root → C → D → E).
    TagDirectory root;
    TagDirectory* a = subDirectory(root, "SubIFD", ifd0Descriptors);
    TagDirectory* c = subDirectory(root, "SubIFD", ifd0Descriptors);
    TagDirectory* d = subDirectory(*c, "SubIFD", ifd0Descriptors);
    TagDirectory* e = subDirectory(*d, "SubIFD", ifd0Descriptors);
    TagDirectory* b = subDirectory(*a, "SubIFD", ifd0Descriptors);
    // The SubIFD tags of root share an id: appended directly, both stay.
    ASSERT_EQ(root.entryCount(), 2);
    // The deeper Make is added first, so the order of adding does not decide which one is found.
    TagEntry* deep = e->addEntry(ascii(271, "deep", e->descriptorById(271)));
    TagEntry* shallow = b->addEntry(ascii(271, "shallow", b->descriptorById(271)));
    EXPECT_EQ(root.searchTag("Make", false), shallow);
    // The search starts at d, so the shallower Make in the other branch is not seen.
    EXPECT_EQ(d->searchTag("Make", false), deep);
    // Upward: nothing below a, then a's parents are searched from the top down.
    TagDirectory* lonely = subDirectory(*b, "SubIFD", ifd0Descriptors);
    // With false the search stays at and below lonely, which is empty; with true it goes on
    // through the parents.
    EXPECT_EQ(lonely->searchTag("Make", false), nullptr);
    EXPECT_EQ(lonely->searchTag("Make", true), shallow);
    EXPECT_EQ(lonely->searchTagUpward("Make"), shallow);

    // Unlike a search, collecting does not stop at the first hit.
    const std::vector<TagEntry*> makes = root.collectByName("Make");
    ASSERT_EQ(makes.size(), 2u);
    EXPECT_EQ(makes[0], shallow); // tag order: the first SubIFD first
    EXPECT_EQ(makes[1], deep);
    EXPECT_EQ(root.collectById(271).size(), 2u);
}

TEST(TagDirectoryXmp, ValuesByAttributeOrElementAndBounded)
{
    const std::string packet =
        "<x:xmpmeta><rdf:Description tiff:Make=\"Leaf\" tiffx:Model=\"no\">"
        "<exif:FNumber>56/10</exif:FNumber><exif:Open>unclosed";
    TagDirectory root;
    Bytes bytes(packet.begin(), packet.end()); // no NUL: the value ends where its bytes end
    root.addEntry(std::make_unique<TagEntry>(nullptr, 700, TAG_BYTE, static_cast<int>(bytes.size()), bytes,
                                             root.descriptorById(700)));
    // The old content shows that out is replaced on success, and the failing look-up below shows
    // that it is emptied as well.
    std::string out = "stale";
    EXPECT_TRUE(root.xmpValue("tiff:Make", out));
    EXPECT_EQ(out, "Leaf");
    EXPECT_TRUE(root.xmpValue("exif:FNumber", out));
    EXPECT_EQ(out, "56/10");
    EXPECT_FALSE(root.xmpValue("exif:Open", out)); // no closing "<"
    EXPECT_EQ(out, "");
    // A key counts only where "=", ">" or a blank follows it.
    EXPECT_FALSE(root.xmpValue("exif:FNum", out));
    // What stands before a key is not checked, so "Model" is found inside "tiffx:Model".
    EXPECT_TRUE(root.xmpValue("Model", out));
    EXPECT_EQ(out, "no");
    EXPECT_FALSE(root.xmpValue("exif:Missing", out));
    TagDirectory none;
    EXPECT_FALSE(none.xmpValue("tiff:Make", out));
}

TEST(TagDirectoryEditing, AppendPrependSubstituteAndOrder)
{
    TagDirectory dir(nullptr, nullptr, BYTE_ORDER_INTEL);
    EXPECT_NE(dir.appendTag(ascii(5, "first")), nullptr);
    // A second tag with the same id is refused with null and the first one stays; prependTag
    // follows the same rule.
    EXPECT_EQ(dir.appendTag(ascii(5, "second")), nullptr);
    EXPECT_EQ(dir.entryCount(), 1);
    EXPECT_EQ(dir.tagById(5)->valueText(), "first");
    EXPECT_EQ(dir.prependTag(ascii(5, "third")), nullptr);
    ASSERT_NE(dir.prependTag(ascii(2, "front")), nullptr);
    EXPECT_EQ(dir.entryAt(0)->id(), 2);
    // Takes the place of the old tag: id 5 stays at index 1 behind id 2, and the count stays 2.
    TagEntry* replaced = dir.substituteTag(ascii(5, "replaced"));
    EXPECT_EQ(dir.entryCount(), 2);
    EXPECT_EQ(dir.entryAt(1), replaced);
    EXPECT_EQ(replaced->parent(), &dir);
    EXPECT_EQ(dir.tagById(5)->valueText(), "replaced");
    // No tag has id 1 yet, so this adds one and the count goes from 2 to 3.
    dir.substituteTag(ascii(1, "new"));
    EXPECT_EQ(dir.entryCount(), 3);
    EXPECT_EQ(dir.appendTag(nullptr), nullptr);
    EXPECT_EQ(dir.addEntry(nullptr), nullptr);

    // addEntry does not check ids, which gives the sort below two equal ids to keep in order.
    dir.addEntry(ascii(1, "duplicate id"));
    TagEntry* sub = dir.addEntry(ascii(9, "holder"));
    auto inner = std::make_unique<TagDirectory>(nullptr, nullptr, BYTE_ORDER_INTEL);
    inner->addEntry(ascii(3, "c"));
    inner->addEntry(ascii(1, "a"));
    sub->addSubDirectory(std::move(inner));
    // Sorts the sub-directories too: the inner ids 3, 1 become 1, 3.
    dir.orderTagsById();
    std::vector<int> ids;
    for (int i = 0; i < dir.entryCount(); ++i) {
        ids.push_back(dir.entryAt(i)->id());
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 1, 2, 5, 9}));
    EXPECT_EQ(dir.entryAt(0)->valueText(), "new"); // equal ids keep their order
    EXPECT_EQ(dir.tagById(9)->subDirectory(0)->entryAt(0)->id(), 1);
}

TEST(TagDirectoryEditing, MarkKeptTouchesOnlyMatchingTagsOfThisDirectory)
{
    TagDirectory root;
    // 33723 occurs twice, because all matching tags must be marked and not just the first.
    for (const std::uint16_t id : {271, 33723, 700, 33723}) {
        root.addEntry(std::make_unique<TagEntry>(nullptr, id, TAG_BYTE, 1, Bytes{1}));
    }
    TagEntry* holder = root.entryAt(0);
    auto maker = std::make_unique<TagDirectory>(nullptr, nullptr, BYTE_ORDER_INTEL);
    // The same id one level down must stay unmarked, which shows that marking does not enter
    // sub-directories.
    maker->addEntry(std::make_unique<TagEntry>(nullptr, 33723, TAG_BYTE, 1, Bytes{7}));
    holder->addSubDirectory(std::move(maker));
    root.markKept(33723);
    for (int i = 0; i < root.entryCount(); ++i) {
        // Checks both directions at once: matching tags are kept and the others are not.
        EXPECT_EQ(root.entryAt(i)->isKept(), root.entryAt(i)->id() == 33723) << i;
    }
    EXPECT_FALSE(holder->subDirectory(0)->tagById(33723)->isKept());
}

TEST(TagDirectoryTree, DuplicateIsADeepCopyWithTheGivenParent)
{
    Tree t;
    // Set before copying, so that the loop below compares at least one flag that is true.
    t.root->tagById(271)->setKept(true);
    TagDirectory someParent;
    // The raw pointer that duplicate returns belongs to the caller, so it is wrapped at once.
    std::unique_ptr<TagDirectory> copy(t.root->duplicate(&someParent));
    EXPECT_EQ(copy->parent(), &someParent);
    EXPECT_EQ(copy->descriptorTable(), ifd0Descriptors);
    ASSERT_EQ(copy->entryCount(), t.root->entryCount());
    for (int i = 0; i < copy->entryCount(); ++i) {
        EXPECT_NE(copy->entryAt(i), t.root->entryAt(i));
        EXPECT_EQ(copy->entryAt(i)->parent(), copy.get());
        EXPECT_EQ(copy->entryAt(i)->id(), t.root->entryAt(i)->id());
        EXPECT_EQ(copy->entryAt(i)->isKept(), t.root->entryAt(i)->isKept());
    }
    // If the copy still shared anything with the original, the checks below would touch freed
    // objects. The other pointers in t dangle from here on.
    t.root.reset(); // the copy outlives its original
    TagDirectory* exif = copy->tagByName("Exif")->subDirectory(0);
    EXPECT_EQ(exif->parent(), copy.get());
    EXPECT_EQ(exif->descriptorTable(), exifDescriptors);
    EXPECT_EQ(copy->tagByPath("Exif/Interoperability/InteroperabilityIndex")->valueText(), "R98");
    // From the tag up to its GPS directory and from there to the copied root: parent links lead
    // into the copy.
    EXPECT_EQ(copy->searchTag("GPSSatelites", false)->parent()->parent(), copy.get());

    // Table and byte order differ from the defaults, so a copy that just used defaults would fail.
    const TagDirectory empty(nullptr, exifDescriptors, BYTE_ORDER_MOTOROLA);
    std::unique_ptr<TagDirectory> emptyCopy(empty.duplicate(nullptr));
    EXPECT_EQ(emptyCopy->entryCount(), 0);
    EXPECT_EQ(emptyCopy->byteOrder(), BYTE_ORDER_MOTOROLA);
    EXPECT_EQ(emptyCopy->descriptorTable(), exifDescriptors);
}

TEST(TagDirectoryTree, DeletingTheRootDeletesEveryTagAndSubDirectory)
{
    {
        // Held through the base class on purpose, so the count also depends on virtual
        // destructors.
        std::unique_ptr<TagDirectory> root = std::make_unique<CountedDirectory>();
        auto pointer = std::make_unique<CountedEntry>(34665);
        auto sub = std::make_unique<CountedDirectory>();
        sub->addEntry(std::make_unique<CountedEntry>(1));
        sub->addEntry(std::make_unique<CountedEntry>(2));
        pointer->addSubDirectory(std::move(sub));
        root->addEntry(std::move(pointer));
        root->addEntry(std::make_unique<CountedEntry>(3));
        EXPECT_EQ(liveDirectories, 2);
        // Four entries: the one with id 34665, the two below it and the one with id 3.
        EXPECT_EQ(liveEntries, 4);
    }
    EXPECT_EQ(liveDirectories, 0);
    EXPECT_EQ(liveEntries, 0);
}

TEST(TagDirectoryTree, AttachingSetsParentsAndIgnoresNull)
{
    TagDirectory root;
    // The sub-directory is attached while the entry has no parent yet, so addEntry has to pass the
    // root on to it afterwards.
    auto e = std::make_unique<TagEntry>(nullptr, 34665, TAG_LONG, 1, Bytes{0, 0, 0, 0});
    e->addSubDirectory(std::make_unique<TagDirectory>());
    // A null sub-directory is ignored, so the count stays 1.
    e->addSubDirectory(nullptr);
    ASSERT_EQ(e->subDirectoryCount(), 1);
    TagEntry* attached = root.addEntry(std::move(e));
    EXPECT_EQ(attached->parent(), &root);
    EXPECT_EQ(attached->subDirectory(0)->parent(), &root);
}

TEST(TagDirectoryTree, DumpShowsEveryTagAndDirectory)
{
    Tree t;
    char* text = nullptr;
    std::size_t length = 0;
    // text and length are set when the stream is flushed or closed, so they are read only after
    // fclose. The buffer is allocated by the stream and has to be freed here.
    std::FILE* out = open_memstream(&text, &length);
    t.root->dumpTree(out, 0);
    std::fclose(out);
    const std::string dump(text, length);
    std::free(text);
    // A tag with a sub-directory shows as a DIRECTORY line with the index of that sub-directory
    // instead of a line of its own. Each level indents by four blanks, and values are not printed.
    EXPECT_EQ(dump, "- Make\n"
                    "+-- DIRECTORY Exif[0]:\n"
                    "    - FNumber\n"
                    "    +-- DIRECTORY Interoperability[0]:\n"
                    "        - InteroperabilityIndex\n"
                    "+-- DIRECTORY GPSInfo[0]:\n"
                    "    - GPSSatelites\n");
}
