// The interpreter bases: default reads through a row, code tables of both
// code types, lens names chosen by focal length and aperture, the lens-range
// parser, and the locale-free number text they print with.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cmath>
#include <memory>
#include <vector>

#include "metadata/interpreter.h"
#include "metadata/lensinterpreter.h"
#include "metadata/lensrange.h"
#include "metadata/numbertext.h"
#include "metadata/standardinterpreters.h"
#include "metadata/standardtables.h"
#include "metadata/tagdirectory.h"

using namespace kxexif;

namespace {

using Bytes = std::vector<unsigned char>;

class SignedCodes : public ChoiceInterpreter<int> {
public:
    // The key type is int, so −1 is a legal key here, while the unsigned table needs 0xFFFFFFFF
    // for the same bit pattern.
    SignedCodes() : ChoiceInterpreter({{-1, "minus one"}, {7, "seven"}}) {}
};
class UnsignedCodes : public ChoiceInterpreter<unsigned> {
public:
    UnsignedCodes() : ChoiceInterpreter({{0xFFFFFFFFu, "all bits"}, {7, "seven"}}) {}
};
// The rows below are given the addresses of these objects, so they need static lifetime.
const SignedCodes signedCodes;
const UnsignedCodes unsignedCodes;
const TagDescriptor kSigned = tagRow(1, "Signed", 1, &signedCodes);
const TagDescriptor kUnsigned = tagRow(1, "Unsigned", 1, &unsignedCodes);

// Doubles every read: readInt of a FLOAT goes through the object's own readDouble.
class Doubling : public Interpreter {
public:
    // The base call is qualified because a plain readDouble here would call this override again
    // without end.
    double readDouble(const TagEntry* tag, int offset) const override
    {
        return 2 * Interpreter::readDouble(tag, offset);
    }
};
const Doubling doubling;
const TagDescriptor kDoubling = tagRow(1, "Doubling", 1, &doubling);

std::string textOf(const TagDescriptor* row, TagType type, Bytes bytes)
{
    TagDirectory dir(nullptr, nullptr, BYTE_ORDER_INTEL);
    // The count is taken before bytes is moved from, because argument evaluation order is
    // unspecified. It is in elements: two bytes of TAG_SSHORT give 1.
    const int count = static_cast<int>(bytes.size()) / elementSize(type);
    return dir.addEntry(std::make_unique<TagEntry>(nullptr, 1, type, count, std::move(bytes), row))->valueText();
}

// A typed null pointer for lookups that have no four-number lens range to offer.
const double* noInfo = nullptr;

} // namespace

TEST(ChoiceInterpreter, CodesOfBothKindsAndMissingCodes)
{
    EXPECT_EQ(textOf(&kSigned, TAG_SSHORT, {0xFF, 0xFF}), "minus one");
    EXPECT_EQ(textOf(&kUnsigned, TAG_SSHORT, {0xFF, 0xFF}), "all bits"); // −1 is 2^32 − 1
    EXPECT_EQ(textOf(&kUnsigned, TAG_SHORT, {7, 0}), "seven");
    EXPECT_EQ(textOf(&kUnsigned, TAG_SHORT, {8, 0}), "8");
    // The raw text of a missing code is not trimmed.
    EXPECT_EQ(textOf(&kUnsigned, TAG_ASCII, {' ', 'x', ' ', 0}), " x ");
}

TEST(Interpreter, FloatIntegerReadsGoThroughTheVirtualDoubleRead)
{
    TagDirectory dir(nullptr, nullptr, BYTE_ORDER_INTEL);
    // Little-endian 0x3FC00000 is the float 1.5, so the override has to yield 3.0.
    TagEntry* f = dir.addEntry(std::make_unique<TagEntry>(nullptr, 1, TAG_FLOAT, 1, Bytes{0, 0, 0xC0, 0x3F},
                                                          &kDoubling));
    EXPECT_EQ(f->doubleValue(), 3.0);
    // Skipping the override would give 1 and truncating before doubling would give 2, so 3 proves
    // both the route and the order.
    EXPECT_EQ(f->intValue(), 3);
    // Other types are read directly, never through readDouble.
    TagEntry* s = dir.addEntry(std::make_unique<TagEntry>(nullptr, 2, TAG_SHORT, 1, Bytes{5, 0}, &kDoubling));
    EXPECT_EQ(s->intValue(), 5);
    EXPECT_EQ(s->intValue(0, TYPE_FROM_FILE), 5);
    // Neither −3 nor 40 is a type that can be read, and the result has to be 0.
    EXPECT_EQ(s->intValue(0, -3), 0);
    EXPECT_EQ(s->intValue(0, 40), 0);
}

TEST(LensRange, FocalAndApertureRanges)
{
    struct Case {
        const char* lens;
        bool ok;
        double f1, f2, a1, a2;
    };
    // A single focal length or aperture fills both ends of its range. A failed parse still reports
    // what it found: "f/2" returns false but leaves 2 in both apertures.
    for (const Case& c : {Case{"EF 24-70mm f/2.8", true, 24, 70, 2.8, 2.8},
                          Case{"18-55mm f/3.5-5.6", true, 18, 55, 3.5, 5.6},
                          Case{"24-70mm f/2.8", true, 24, 70, 2.8, 2.8},
                          Case{"50mm f/1.8", true, 50, 50, 1.8, 1.8},
                          Case{"Nikkor 10.5mm f/2.8G", true, 10.5, 10.5, 2.8, 2.8},
                          Case{"70-200mm", false, 0, 0, 0, 0},
                          Case{"f/2", false, 0, 0, 2, 2},
                          Case{"", false, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.lens);
        // Starting at −1 shows that all four outputs are written even on failure, since the
        // failing cases expect 0 and not −1.
        double f1 = -1, f2 = -1, a1 = -1, a2 = -1;
        EXPECT_EQ(parseLensRange(c.lens, f1, f2, a1, a2), c.ok);
        EXPECT_DOUBLE_EQ(f1, c.f1);
        EXPECT_DOUBLE_EQ(f2, c.f2);
        EXPECT_DOUBLE_EQ(a1, c.a1);
        EXPECT_DOUBLE_EQ(a2, c.a2);
    }
}

TEST(IntLensInterpreter, OneNameManyNamesAndNone)
{
    // Codes repeat on purpose: entries sharing a code are the candidates among which focal length
    // and aperture decide.
    const IntLensInterpreter lenses({{1, "A 18-55mm f/3.5-5.6"},
                                     {1, "B 18-55mm f/3.5-5.6"},
                                     {2, "A 18-55mm f/3.5-5.6"},
                                     {2, "C 17-50mm f/2.8"},
                                     {3, "D 50mm f/1.8"},
                                     {4, "E 70-300mm f/4-5.6"},
                                     {4, "F 12-24mm f/4"}});
    // A code with no entry comes back as its own number.
    EXPECT_EQ(lenses.matchLensName(153, 35, 4, noInfo), "153");
    EXPECT_EQ(lenses.matchLensName(-1, 35, 4, noInfo), "-1");
    // A lone candidate is taken without any focal length or aperture to confirm it.
    EXPECT_EQ(lenses.matchLensName(3, 0, 0, noInfo), "D 50mm f/1.8");
    // Aperture 0 means unknown, so only 35 mm is tested; both names cover it and are joined.
    EXPECT_EQ(lenses.matchLensName(1, 35, 0, noInfo), "A 18-55mm f/3.5-5.6\n or B 18-55mm f/3.5-5.6");
    // A's expected aperture at 35 mm is about 4.63: within 0.15 of 4.5; C's window excludes 4.5.
    EXPECT_EQ(lenses.matchLensName(2, 35, 4.5, noInfo), "A 18-55mm f/3.5-5.6");
    // The order is shortest focal length, longest, then the aperture at each. Neither candidate
    // for code 2 is a 10-20mm lens, so the range itself is printed after "Unknown".
    const double tenToTwenty[4] = {10, 20, 4, 4};
    EXPECT_EQ(lenses.matchLensName(2, 15, 0, tenToTwenty), "Unknown10-20mm f/4.0");
    // With focal length and aperture both 0, only this range can tell C from A.
    const double exactC[4] = {17, 50, 2.8, 2.8};
    EXPECT_EQ(lenses.matchLensName(2, 0, 0, exactC), "C 17-50mm f/2.8");
    // Equal ends print as one focal length, "35mm" and not "35-35mm".
    const double prime[4] = {35, 35, 2, 2};
    EXPECT_EQ(lenses.matchLensName(4, 500, 0, prime), "Unknown35mm f/2.0");
    // No candidate within 0.15, but one inside its window: the nearest wins.
    EXPECT_EQ(lenses.matchLensName(4, 100, 5.6, noInfo), "E 70-300mm f/4-5.6");
    // 2000 mm lies outside both candidates and there is no range to print, so the bare word
    // remains.
    EXPECT_EQ(lenses.matchLensName(4, 2000, 0, noInfo), "Unknown");
}

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime:
// an installed one, or one compiled into a temporary folder with localedef.
class CommaLocale {
public:
    CommaLocale()
    {
        // The returned string may be overwritten by the next setlocale call, so it is copied into
        // saved_ before any locale is tried.
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (use(name)) {
                return;
            }
        }
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/kxexif-locale-XXXXXX";
        if (mkdtemp(folder) && std::system(("localedef -i de_DE -f UTF-8 " + std::string(folder) +
                                            "/de_DE.UTF-8 >/dev/null 2>&1").c_str()) == 0) {
            folder_ = folder;
            // glibc searches LOCPATH for locales, so it must be set before use() asks for the new
            // one.
            setenv("LOCPATH", folder, 1);
            use("de_DE.UTF-8");
        }
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        // folder_ is set only after localedef succeeded, so an installed locale leaves the
        // environment and disk untouched here.
        if (!folder_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

private:
    bool use(const char* name)
    {
        // setlocale returns null for an unavailable name. The decimal point is checked too, since
        // a locale that loads need not use a comma.
        active_ = std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',';
        return active_;
    }
    std::string saved_;
    std::string folder_;
    bool active_ = false;
};

TEST(NumberText, PrintsAndParsesWithADotWhateverTheLocale)
{
    // The object must be named to live until the end of the test. If no comma locale could be had,
    // the checks below still run.
    const CommaLocale comma;
    if (comma.active()) {
        char printf[16];
        std::snprintf(printf, sizeof printf, "%.1f", 2.5);
        EXPECT_STREQ(printf, "2,5"); // the locale is really in force
    }
    EXPECT_EQ(formatFixed(2.75, 1), "2.8");
    // The sign survives rounding to zero.
    EXPECT_EQ(formatFixed(-0.004, 2), "-0.00");
    EXPECT_EQ(formatSignedFixed(0.0, 2), "+0.00");
    EXPECT_EQ(formatSignedFixed(-1.0 / 3, 2), "-0.33");
    EXPECT_EQ(formatGeneral(1.5), "1.5");
    EXPECT_EQ(formatGeneral(1e-7), "1e-07");
    EXPECT_EQ(formatGeneral(123456789.0), "1.23457e+08");
    double v = 0;
    // The result is the number of characters used: the space and "-2.5" make 5, and "mm" is left.
    EXPECT_EQ(scanDouble(" -2.5mm", 7, v), 5);
    EXPECT_EQ(v, -2.5);
    EXPECT_EQ(scanDouble("mm", 2, v), 0);
    double a = 0, b = 0;
    // Here the result counts the numbers read, not the characters.
    EXPECT_EQ(scanDoublePair("3.5-5.6)", 8, a, b), 2);
    EXPECT_EQ(b, 5.6);
    EXPECT_EQ(leadingInt(" +42x", 5), 42);
    // Values beyond int are clamped to its limits instead of wrapping.
    EXPECT_EQ(leadingInt("99999999999", 11), 2147483647);
    EXPECT_EQ(leadingInt("-99999999999", 12), -2147483647 - 1);
    // Converting NaN to int directly is undefined in C++, so a fixed 0 is expected.
    EXPECT_EQ(truncateToInt(std::nan("")), 0);
    EXPECT_EQ(truncateToInt(-2.9), -2);
    // The interpreters print through the same functions.
    TagDirectory dir(nullptr, exifDescriptors, BYTE_ORDER_INTEL);
    const TagDescriptor* row = dir.descriptorByName("FNumber");
    EXPECT_EQ(dir.addEntry(std::make_unique<TagEntry>(nullptr, row->id, TAG_RATIONAL, 1,
                                                      Bytes{28, 0, 0, 0, 10, 0, 0, 0}, row))
                  ->valueText(),
              "2.8");
    // Left uninitialised because parseLensRange fills all four.
    double f1, f2, a1, a2;
    EXPECT_TRUE(parseLensRange("18-55mm f/3.5-5.6", f1, f2, a1, a2));
    EXPECT_EQ(a2, 5.6);
}
