/*
 * Table-driven checks of how an extension is taken from a path and how the JPEG, TIFF and PNG
 * tests classify it. The extension is what follows the last dot of the last path component,
 * lower-cased and without the dot; both slash styles end a directory.
 */
#include "kxengine/core/fileextension.h"

#include <gtest/gtest.h>

using namespace kxengine;

TEST(FileExtensionTest, ExtensionOfTheFileNameOnly)
{
    struct Case {
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"Photo.JPG", "jpg"},
        {"archive.tar.TIFF", "tiff"},
        {"noextension", ""},
        {"dir.old/file", ""},
        {"C:\\photos.2020\\IMG", ""},
        {"C:\\photos.2020\\IMG.Png", "png"},
        {"/a.b/c.d/Bild.JPEG", "jpeg"},
        {"trailingdot.", ""},
        {"", ""},
        {"\xC3\x89T\xC3\x89.\xC3\x89XT", "\xC3\xA9xt"},  // ÉTÉ.ÉXT: Unicode lower-casing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getFileExtension(c.name), c.extension) << c.name;
    }
}

TEST(FileExtensionTest, TypeTests)
{
    struct Case {
        const char* name;
        bool jpeg, tiff, png;
    };
    // "jpe" is not accepted as JPEG, a bare "png" has no dot and so no extension, and "x.png/y"
    // has its dot in the directory part.
    const Case cases[] = {
        {"a.jpeg", true, false, false}, {"a.JPG", true, false, false},  {"a.jpe", false, false, false},
        {"a.tif", false, true, false},  {"a.TiFf", false, true, false}, {"a.png", false, false, true},
        {"png", false, false, false},   {"x.png/y", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasJpegExtension(c.name), c.jpeg) << c.name;
        EXPECT_EQ(hasTiffExtension(c.name), c.tiff) << c.name;
        EXPECT_EQ(hasPngExtension(c.name), c.png) << c.name;
    }
}
