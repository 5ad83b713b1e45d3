// Version texts from the update service and the store: what is a version,
// and which is newer, part by part as numbers.
#include <gtest/gtest.h>

#include "app/versionnumber.h"

namespace {

// Feeds tables of texts to isValidVersion and isNewerVersion: a version is ASCII digits in parts
// joined by single dots, and two versions compare part by part as numbers, a missing part counting
// as zero.
TEST(VersionNumber, ValidTexts)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The two long rows differ by one digit: 32 characters are accepted, 33 are not.
    const Case cases[] = {
        {"2.0.1", true},          {"10", true},       {"2.0.10", true},     {"", false},
        {"2..0", false},          {".2", false},      {"2.", false},        {"2.0.1b", false},
        {"2.0.1; rm -rf /", false}, {"../AutoUpdate", false}, {" 2.0.1", false}, {"\xd9\xa3.0", false},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13.14", true}, {"1.2.3.4.5.6.7.8.9.10.11.12.13.145", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidVersion(QString::fromUtf8(c.text)), c.valid) << c.text;
    }
}

TEST(VersionNumber, NewerByNumberNotByText)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // "002.1" equals "2.01", as both read 2 then 1. The 20-digit parts exceed 64 bits. An invalid
    // candidate is not newer, while a valid one beats an invalid current text.
    const Case cases[] = {
        {"2.0.10", "2.0.9", true},  {"2.0.9", "2.0.10", false}, {"2.0.1", "2.0.0", true},
        {"2.0.0", "2.0.0", false},  {"2.0", "2.0.0", false},    {"2.0.0.1", "2.0", true},
        {"10.0", "9.9.9", true},    {"002.1", "2.01", false},   {"99999999999999999999.1", "99999999999999999998.9", true},
        {"abc", "2.0.0", false},    {"", "2.0.0", false},       {"0.0.1", "not a version", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer)
            << c.candidate << " over " << c.current;
    }
}

} // namespace
