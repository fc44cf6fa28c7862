/*
 * Checks that playlist entries survive being stored, as text and as bytes. An entry's fields are
 * joined with '|' into one record text, and a list becomes a run of such records, each a byte
 * length followed by UTF-16 text. The tests take both layers in both directions, then give the
 * decoder damaged bytes and expect the entries read up to that point.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/playlist/playlist_file.h"
#include "core/utf16_records.h"

namespace qv {
namespace {

std::vector<uint8_t> Records(std::initializer_list<std::u16string_view> texts) {
    std::vector<uint8_t> bytes;
    for (auto text : texts) AppendUtf16Record(bytes, text);
    return bytes;
}

TEST(PlaylistFile, RecordTexts) {
    struct Case {
        PlaylistEntry entry;
        std::u16string text;
    } cases[] = {
        {{u"clip.avi", u"File", u"C:\\Videos\\clip.avi"}, u"clip.avi|File|C:\\Videos\\clip.avi"},
        {{u"Entire screen", u"Screen", u""}, u"Entire screen|Screen|"},
        {{u"Screen region: 0,0,640,480", u"Region", u"0,0,640,480"}, u"Screen region: 0,0,640,480|Region|0,0,640,480"},
        {{u"Camera: Cam \"HD\"", u"Cam", u"0"}, u"Camera: Cam \"HD\"|Cam|0"},
        {{u"a|b", u"File", u"x\"y"}, u"\"a|b\"|File|\"x\"\"y\""},
        {{u"\"quoted\"", u"File", u"p|q"}, u"\"\"\"quoted\"\"\"|File|\"p|q\""},
    };
    for (const Case& c : cases) {
        // A field holding '|' is quoted, so a|b is kept as "a|b" and splits back into one field;
        // quotes inside a quoted field are doubled.
        EXPECT_EQ(FormatPlaylistRecord(c.entry), c.text);
        EXPECT_EQ(ParsePlaylistRecord(c.text), c.entry);
    }
}

TEST(PlaylistFile, ListRoundTripsInOrder) {
    const std::vector<PlaylistEntry> list = {
        {u"a.avi", u"File", u"/tmp/a.avi"},
        {u"Entire screen", u"Screen", u""},
        {u"Bildschirmbereich: 1,2,3,4", u"Region", u"1,2,3,4"},
        {u"Kamera: Ünïcödé ✓", u"Cam", u"1"},
        {u"", u"", u""},
    };
    const std::vector<uint8_t> bytes = EncodePlaylist(list);
    EXPECT_EQ(DecodePlaylist(bytes), list);
    // No entries means no bytes: the format has no header or count in front.
    EXPECT_TRUE(EncodePlaylist({}).empty());
    EXPECT_TRUE(DecodePlaylist({}).empty());
}

TEST(PlaylistFile, GoldenBytesOfOneEntry) {
    const std::vector<uint8_t> bytes = EncodePlaylist(std::vector<PlaylistEntry>{{u"x", u"File", u"y"}});
    // The length is a little-endian 32-bit count of bytes, not characters: x|File|y is 8 code
    // units, hence 16, and no terminator follows.
    const std::vector<uint8_t> expected = {16, 0, 0, 0, 'x', 0, '|', 0, 'F', 0, 'i', 0, 'l', 0, 'e', 0, '|', 0, 'y', 0};
    EXPECT_EQ(bytes, expected);
}

TEST(PlaylistFile, ShortRecordsFillMissingFieldsWithEmptyText) {
    EXPECT_EQ(ParsePlaylistRecord(u"OnlyName"), (PlaylistEntry{u"OnlyName", u"", u""}));
    EXPECT_EQ(ParsePlaylistRecord(u"a|b|c|d"), (PlaylistEntry{u"a", u"b", u"c"}));
}

TEST(PlaylistFile, DamageKeepsTheEntriesBeforeIt) {
    const std::vector<uint8_t> good = Records({u"a|File|1", u"b|File|2"});
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes = good;
        // The damage sits between good records, so c|File|3 would turn up if the decoder skipped
        // the bad record and read on.
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        const std::vector<uint8_t> after = Records({u"c|File|3"});
        bytes.insert(bytes.end(), after.begin(), after.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"odd length", with({3, 0, 0, 0, 'x', 0, 'y'})},
        {"negative length", with({0xFE, 0xFF, 0xFF, 0xFF})},
        {"length past the end", with({0x00, 0x10, 0x00, 0x00, 'x', 0})},
        {"huge length", with({0xFF, 0xFF, 0xFF, 0x7F})},
    };
    // Decoding stops at the bad record: 3 bytes cannot hold whole UTF-16 units, 0xFFFFFFFE is -2
    // as a signed length, and 0x1000 announces 4096 bytes where far fewer are left.
    const std::vector<PlaylistEntry> expected = {{u"a", u"File", u"1"}, {u"b", u"File", u"2"}};
    for (const Case& c : cases) EXPECT_EQ(DecodePlaylist(c.bytes), expected) << c.what;

    std::vector<uint8_t> truncated = good;
    truncated.push_back(9);
    truncated.push_back(0);
    EXPECT_EQ(DecodePlaylist(truncated), expected) << "truncated length";
}

}  // namespace
}  // namespace qv
