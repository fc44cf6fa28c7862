/*
 * Checks the names bookmarks get in the store, the position text they hold and the BMP files their
 * thumbnails use. An owner's name is escaped into a folder, a slot number and extension complete
 * the entry name, and a "*" in place of the extension, or after the folder, makes a pattern for
 * deleting. The naming tests go on to the store's own name, matching and archive functions,
 * because a pattern is only right if the store reads it the same way. The BMP tests write a small
 * picture, read it back, then damage single fields of a good file.
 */
#include "core/bookmarks/bookmark_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/image/bmp_file.h"
#include "core/store/zip_archive.h"
#include "core/text/text_encoding.h"

namespace qv {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(BookmarkEntries, OrdinaryNamesKeepTheirFolderOthersAreEscaped) {
    struct Case {
        std::string_view name;
        std::string_view folder;
    };
    // The percent sign is escaped too, so "100%.avi" goes to "100%25.avi" and cannot meet a file
    // really called "100%25.avi". An empty name becomes a bare "%", which no escape yields because
    // each is followed by two hex digits. "." and ".." are escaped whole, while "..." is kept.
    const Case cases[] = {
        {"Clip.avi", "thumbs/Clip.avi"},
        {"[1] a;b !x ~y.mkv", "thumbs/[1] a;b !x ~y.mkv"},
        {" Zażółć gęślą.avi", "thumbs/ Zażółć gęślą.avi"},
        {"Видео.mp4", "thumbs/Видео.mp4"},
        {"100%.avi", "thumbs/100%25.avi"},
        {"Camera: Cam*2 a/b\\c?", "thumbs/Camera%3A Cam%2A2 a%2Fb%5Cc%3F"},
        {"tab\there", "thumbs/tab%09here"},
        {"", "thumbs/%"},
        {".", "thumbs/%2E"},
        {"..", "thumbs/%2E%2E"},
        {"...", "thumbs/..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BookmarkFolder(c.name), c.folder) << c.name;
        EXPECT_EQ(store::StoredName(BookmarkFolder(c.name)), c.folder) << "the store keeps it as it is: " << c.name;
    }
    EXPECT_EQ(BookmarkEntryName("Clip.avi", 3, ".bmp"), "thumbs/Clip.avi/Image3.bmp");
    // The "*" given as extension passes through unescaped, so one pattern covers both the picture
    // and the position of a slot.
    EXPECT_EQ(BookmarkEntryName("Clip.avi", 3, "*"), "thumbs/Clip.avi/Image3*");
    EXPECT_EQ(BookmarkOwnerPattern("Clip.avi"), "thumbs/Clip.avi/*");
}

// Every owner's six slots side by side, as the store names them: one
// owner's pattern, or one slot's, matches exactly those entries.
TEST(BookmarkEntries, PatternsRemoveTheirOwnersEntriesAndNothingElse) {
    // The names are picked to collide if escaping or matching slips: prefixes of one another,
    // wildcard characters such as "[", "!" and "*", a ";", names that look like another name's
    // escaped form, and pieces of the entry path itself.
    const std::set<std::string> owners = {
        "Clip.avi", "Clip.avi.mp4", "Clip", "C", "[Clip].avi", "[!C]lip.avi", "a;b", "a", "b", "100%.avi",
        "100%25.avi", "100%2525.avi", "%", "x%2Fy", "x/y", "x", "y", "a*b", "a*", "", ".", "..", "%2E",
        " lead", "lead", "trail.", "Zażółć.avi", "Видео.avi", "thumbs", "Image1", "C:", "\\x",
    };
    struct Entry {
        std::string owner;
        int slot;
        std::string name;  // as stored
    };
    std::vector<Entry> entries;
    std::set<std::string> stored;
    for (const std::string& owner : owners)
        for (int slot = 1; slot <= kBookmarkSlots; ++slot)
            for (const char* extension : {".bmp", ".txt"}) {
                entries.push_back({owner, slot, store::StoredName(BookmarkEntryName(owner, slot, extension))});
                // Names are folded before they are counted, so two entries differing only in case
                // would also shrink the set. With six slots and two extensions each owner adds 12
                // entries.
                stored.insert(text::FoldCase(entries.back().name));
            }
    ASSERT_EQ(stored.size(), entries.size()) << "two owners share an entry";

    // The pattern goes through StoredName just as the entry's name did, so both sides are compared
    // in the stored form.
    const auto matches = [](const Entry& e, const std::string& pattern) {
        return store::MatchesPattern(e.name, store::StoredName(pattern));
    };
    for (const std::string& owner : owners) {
        for (const Entry& e : entries) {
            // Equality with the owner test checks both directions: a pattern that misses its own
            // entry fails as surely as one that takes a stranger's.
            EXPECT_EQ(matches(e, BookmarkOwnerPattern(owner)), e.owner == owner) << owner << " : " << e.name;
            EXPECT_EQ(matches(e, BookmarkEntryName(owner, 3, "*")), e.owner == owner && e.slot == 3)
                << owner << " : " << e.name;
        }
    }

    // The archive deletes by the same rule.
    store::ZipArchive archive("pw");
    for (const char* owner : {"[a] b", "[a] b;c", "a"})
        for (int slot : {1, 3})
            ASSERT_TRUE(archive.Write(BookmarkEntryName(owner, slot, ".txt"), Bytes(owner)));
    // Slot 3 of "[a] b" goes first, which leaves only slot 1 for the owner pattern, so each call
    // deletes one entry. The four entries of the other two owners must remain.
    EXPECT_EQ(archive.Delete(BookmarkEntryName("[a] b", 3, "*")), 1u);
    EXPECT_EQ(archive.Delete(BookmarkOwnerPattern("[a] b")), 1u);
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"thumbs/[a] b;c/Image1.txt", "thumbs/[a] b;c/Image3.txt",
                                                         "thumbs/a/Image1.txt", "thumbs/a/Image3.txt"}));
}

TEST(BookmarkEntries, ClearAllTakesNamesHoldingThumbsInThatCase) {
    struct Case {
        std::string_view name;
        bool bookmark;
    };
    // The word counts anywhere in the name, not just as the leading folder, so "mythumbsx" is
    // taken; a different case, as in "Thumbs/", is not.
    const Case cases[] = {
        {"thumbs/Clip.avi/Image1.bmp", true}, {"old/thumbs.txt", true},   {"mythumbsx", true},
        {"Thumbs/Clip.avi/Image1.bmp", false}, {"THUMBS", false},          {"settings.ini", false},
        {"playlist.txt", false},               {"thumb/s", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBookmarkStoreEntry(c.name), c.bookmark) << c.name;
}

TEST(BookmarkEntries, PositionsAreDigitsOnlyInRangeAnythingElseIsAnEmptySlot) {
    struct Case {
        std::string_view text;
        int32_t position;
    };
    // 2147483647 is the largest int32_t, and one more gives 0 instead of wrapping. The last case
    // passes its length explicitly, so the zero byte after the 5 is part of the text and spoils
    // it.
    const Case cases[] = {
        {"83400", 83400},     {"0", 0},           {"007", 7},         {"2147483647", 2147483647},
        {"2147483648", 0},    {"99999999999999999999", 0},            {"", 0},
        {"-5", 0},            {"+5", 0},          {" 5", 0},          {"5\r\n", 0},
        {"5.5", 0},           {"1e3", 0},         {"0x10", 0},        {std::string_view("5\0", 2), 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(ParseBookmarkPosition(bytes), c.position) << c.text;
    }
    EXPECT_EQ(FormatBookmarkPosition(83400), "83400");
    EXPECT_EQ(FormatBookmarkPosition(0), "0");
    // A negative position is written as "0", which reads back as an empty slot.
    EXPECT_EQ(FormatBookmarkPosition(-20), "0");
}

// Fields not set here, biSizeImage among them, stay zero.
DibHeader Header(int32_t width, int32_t height, uint16_t bits) {
    DibHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = kBiRgb;
    return h;
}

TEST(BmpFile, WritesAFileThatReadsBackWithItsRows) {
    for (const uint16_t bits : {16, 24, 32}) {
        const DibHeader header = Header(52, 41, bits);
        std::vector<uint8_t> rows(static_cast<size_t>(DibStride(52, bits)) * 41);
        // Seven is odd, so the values run through all 256 bytes before repeating, and neighbouring
        // rows differ at each width tested. Rows shifted or swapped on the way would therefore
        // show.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> file = EncodeBmpFile(header, rows);
        // The file header takes 14 bytes and the info header 40, with the rows straight after
        // them. At 24 bits a row is 52 * 3 = 156 bytes, so the file is 54 + 156 * 41 = 6450 bytes.
        ASSERT_EQ(file.size(), 14 + 40 + rows.size()) << bits;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        const auto read = DecodeBmpFile(file);
        ASSERT_TRUE(read) << bits;
        EXPECT_EQ(read->header.biWidth, 52);
        EXPECT_EQ(read->header.biHeight, 41);
        EXPECT_EQ(read->header.biBitCount, bits);
        EXPECT_TRUE(std::equal(read->bits.begin(), read->bits.end(), rows.begin(), rows.end())) << bits;
    }
}

TEST(BmpFile, RefusesWhatCannotBeTrusted) {
    std::vector<uint8_t> rows(static_cast<size_t>(DibStride(52, 24)) * 41, 0x55);
    const std::vector<uint8_t> good = EncodeBmpFile(Header(52, 41, 24), rows);
    // The file is taken by value, so each case damages its own copy and `good` stays whole. Values
    // go in low byte first, as BMP stores them.
    const auto put32 = [](std::vector<uint8_t> file, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return file;
    };
    const auto put16 = [](std::vector<uint8_t> file, size_t at, uint16_t value) {
        file[at] = static_cast<uint8_t>(value);
        file[at + 1] = static_cast<uint8_t>(value >> 8);
        return file;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // The offsets are those of the BMP layout: 10 is where the rows start, 14 the info header's
    // size, 18 the width, 22 the height, 28 the bits per pixel and 30 the compression. A width of
    // 0x40000000 needs about 3 GiB per row, more than a signed 32-bit number holds, and the most
    // negative height has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"empty", {}},
        {"no magic", put16(good, 0, 0x4D43)},
        {"one row short", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"rows offset past the end", put32(good, 10, static_cast<uint32_t>(good.size()))},
        {"rows offset inside the header", put32(good, 10, 20)},
        {"header larger than the file", put32(good, 14, 0x7FFFFFFF)},
        {"header too small", put32(good, 14, 12)},
        {"huge width", put32(good, 18, 0x40000000)},
        {"zero width", put32(good, 18, 0)},
        {"negative width", put32(good, 18, 0xFFFFFFF0)},
        {"zero height", put32(good, 22, 0)},
        {"most negative height", put32(good, 22, 0x80000000)},
        {"8 bits", put16(good, 28, 8)},
        {"compressed", put32(good, 30, 3)},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeBmpFile(c.file)) << c.what;
    // A top-down picture is a picture.
    EXPECT_TRUE(DecodeBmpFile(put32(good, 22, static_cast<uint32_t>(-41))));
}

}  // namespace
}  // namespace qv
