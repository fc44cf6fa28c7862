// The update check's rules: when a reply asks for an upgrade, and which
// configured addresses are ever requested or opened.
#include <gtest/gtest.h>

#include <string>

#include "core/update/version_check.h"

namespace qv {
namespace {

TEST(UpdateCheck, PromptsOnlyForALaterVersion) {
    struct Case {
        std::string remote;
        bool prompts;
    };
    const Case cases[] = {
        {"0.9.2", false},
        {"0.9.3", true},
        {"1.0", true},
        {"0.9.10", true},        // numbers, not texts: 10 comes after 2
        {"0.10", true},
        {"0.9.2\n", false},      // a version file ends with a line break
        {"0.9.2\r\n", false},
        {"  0.9.3 \r\n", true},
        {"\xEF\xBB\xBF" "0.9.3", true},  // saved with a byte-order mark
        {"0.9.2.0", false},      // missing parts count as 0
        {"0.9", false},
        {"0.9.1", false},
        {"0.8.99", false},
        {"", false},
        {"\r\n", false},
        {"new", false},
        {"<html><body>404 Not Found</body></html>", false},
        {"1.0 beta", false},
        {"1..0", false},
        {".1", false},
        {"1.", false},
        {"+1.0", false},
        {"-1", false},
        {"1,0", false},
        {"99999999999.0", false},  // a part too long to be a number of ours
        {std::string("1.0\0", 4), false},
        {"1.0" + std::string(70, ' '), false},  // longer than a version file
    };
    for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(kOwnVersion, c.remote), c.prompts) << '"' << c.remote << '"';
}

TEST(UpdateCheck, ParsesDotSeparatedNumbers) {
    EXPECT_EQ(ParseVersion(" 1.20.3\n"), (std::vector<uint32_t>{1, 20, 3}));
    EXPECT_EQ(ParseVersion("7"), (std::vector<uint32_t>{7}));
    EXPECT_EQ(ParseVersion("999999999.0"), (std::vector<uint32_t>{999999999, 0}));
    EXPECT_FALSE(ParseVersion("1.2.x"));
}

TEST(UpdateCheck, OnlyWebAddressesAreRequestedOrOpened) {
    struct Case {
        std::u16string address;
        bool web;
    };
    const Case cases[] = {
        {u"https://quorvelline.example/version.txt", true},
        {u"http://127.0.0.1:8080/version", true},
        {u"HTTPS://Quorvelline.example/", true},
        {u"", false},
        {u"https://", false},
        {u"http:///etc/passwd", false},
        {u"file:///C:/Windows/System32/calc.exe", false},
        {u"C:\\Windows\\System32\\calc.exe", false},
        {u"calc.exe", false},
        {u"ftp://quorvelline.example/", false},
        {u"javascript:alert(1)", false},
        {u"httpx://quorvelline.example/", false},
        {u" https://quorvelline.example/", false},
        {u"https://quorvelline.example/a b", false},
        {u"https://quorvelline.example/\r\n", false},
        {u"mailto:someone@quorvelline.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.web) << std::string(c.address.begin(), c.address.end());
}

}  // namespace
}  // namespace qv

namespace qv {

// The version's text, which the update check compares and the packages are
// named after, spells the numbers the version resources carry.
TEST(UpdateCheck, OwnVersionTextSpellsTheResourceNumbers) {
    EXPECT_EQ(ParseVersion(kOwnVersion),
              (std::vector<uint32_t>{QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH}));
}

}  // namespace qv
