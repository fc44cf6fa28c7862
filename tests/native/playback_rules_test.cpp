// The playlist's and the playback engine's rules without a window: drag
// semantics, Next and Previous, the drop filter, the time label and the
// video menu's mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/playback/playback_rules.h"
#include "core/playlist/playlist_rules.h"

namespace qv {
namespace {

std::string Join(const std::vector<char>& rows) { return std::string(rows.begin(), rows.end()); }

// The pointer's path over the rows: every row it enters is one drag step.
std::string Drag(std::string rows, int from, const std::vector<int>& path) {
    std::vector<char> list(rows.begin(), rows.end());
    int dragged = from;
    for (int target : path)
        if (target != dragged) dragged = ApplyDrag(list, dragged, target);
    return Join(list);
}

TEST(PlaylistDrag, DraggedEntryTakesThePlaceOfTheRowUnderThePointer) {
    struct Case {
        int from;
        std::vector<int> path;
        const char* expected;
    };
    const Case cases[] = {
        {0, {3}, "BCDAE"},           // A jumps straight onto D
        {0, {1, 2, 3}, "BCDAE"},     // A passes over B and C on its way
        {4, {1}, "AEBCD"},           // E onto B
        {4, {3, 2, 1}, "AEBCD"},
        {2, {2}, "ABCDE"},           // onto itself: nothing
        {1, {3, 1}, "ABCDE"},        // there and back
        {0, {4}, "BCDEA"},
        {4, {0}, "EABCD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Drag("ABCDE", c.from, c.path), c.expected) << c.from;
}

TEST(PlaylistDrag, ReturnsTheMovedEntrysNewRow) {
    std::vector<char> list{'A', 'B', 'C', 'D', 'E'};
    EXPECT_EQ(ApplyDrag(list, 0, 3), 3);
    EXPECT_EQ(list[3], 'A');
    EXPECT_EQ(ApplyDrag(list, 3, 1), 1);
    EXPECT_EQ(list[1], 'A');
}

TEST(PlaylistNextPrevious, RowsStartedByNextAndPrevious) {
    struct Case {
        CurrentRow current;
        int count;
        bool repeat;
        std::optional<int> next;
        std::optional<int> previous;
    };
    const Case cases[] = {
        {{false, -1}, 3, false, 0, std::nullopt},   // nothing played yet: Next starts row 0
        {{false, -1}, 0, true, std::nullopt, std::nullopt},
        {{false, 0}, 3, false, 1, std::nullopt},    // no wrap backwards
        {{false, 1}, 3, false, 2, 0},
        {{false, 2}, 3, false, std::nullopt, 1},    // last row, no repeat
        {{false, 2}, 3, true, 0, 1},                // last row, repeat playlist
        {{true, -1}, 3, true, std::nullopt, std::nullopt},  // the played entry was deleted
        {{false, 0}, 1, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextRow(c.current, c.count, c.repeat), c.next) << c.current.row << " of " << c.count;
        EXPECT_EQ(PreviousRow(c.current), c.previous) << c.current.row;
    }
}

TEST(PlaylistRules, AfterAFailedEntryTheListGoesOnUntilEveryEntryFailed) {
    struct Case {
        int failedInARow, rowCount;
        bool repeatFile, goOn;
    };
    const Case cases[] = {
        {1, 3, false, true},   // the first of three failed: the next one is tried
        {2, 3, false, true},
        {3, 3, false, false},  // all three failed in a row: stop
        {1, 1, false, false},  // the only entry
        {1, 0, false, false},  // the failed entry was deleted meanwhile
        {1, 3, true, false},   // Repeat file would start it again
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoOnAfterFailedEntry(c.failedInARow, c.rowCount, c.repeatFile), c.goOn)
            << c.failedInARow << " of " << c.rowCount << (c.repeatFile ? ", repeat file" : "");
}

// A webcam entry keeps the device it was made with when the system lists the
// devices in another order, and falls back on its index only when no device
// of its name is there.
TEST(CameraEntries, DeviceFoundByIndexThenByName) {
    const std::vector<std::u16string> devices = {u"Quorvelline", u"USB Cam", u"Cam", u"Desk Cam", u"Cam"};
    struct Case {
        const char16_t* name;
        int stored;
        int started;
    };
    const Case cases[] = {
        {u"Camera: USB Cam", 1, 1},     // still in its place
        {u"Camera: USB Cam", 3, 1},     // moved: found by name
        {u"Kamera: Desk Cam", 0, 3},    // the word for camera may be translated
        {u"Camera: Cam", 4, 4},         // two of that name: the stored one when it is one of them
        {u"Camera: Cam", 1, 2},         // "USB Cam" does not carry the name "Cam"
        {u"Camera: Gone", 2, 2},        // no such device: the index as stored
        {u"Camera: Gone", 9, 9},        // ... even past the end, where nothing starts
        {u"Camera: USB Cam", -1, 1},
        {u"USB Cam", 3, 3},             // not an entry of the chooser: the index
        {u"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraDeviceIndex(c.name, c.stored, devices), c.started)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << " at " << c.stored;
    EXPECT_EQ(CameraDeviceIndex(u"Camera: Cam", 0, {}), 0);
    EXPECT_EQ(CameraEntryName(u"Kamera", u"Desk Cam"), u"Kamera: Desk Cam");
}

TEST(PlaylistFiles, ExtensionRuleIgnoresLetterCase) {
    struct Case {
        const char16_t* path;
        bool taken;
    };
    const Case cases[] = {
        {u"C:\\clips\\a.avi", true},  {u"C:\\clips\\b.txt", false}, {u"C:\\clips\\c.MKV", true},
        {u"d.mpeg", true},            {u"e.mpg", true},             {u"f.wmv", true},
        {u"g.mkv", true},             {u"C:\\my.avi\\noext", false}, {u"h.avi.bak", false},
        {u"plain", false},            {u"CLIP0001.MP4", true},      {u"i.m4v", true},
        {u"j.Mov", true},             {u"k.3gp", true},             {u"l.3G2", true},
        {u"m.mp4.part", false},       {u"n.webm", false},           {u".MP4", true},
    };
    for (const Case& c : cases) EXPECT_EQ(HasVideoExtension(c.path), c.taken);
    EXPECT_EQ(FileNamePart(u"C:\\clips\\a.avi"), u"a.avi");
    EXPECT_EQ(FileNamePart(u"Z:/tmp/b.mkv"), u"b.mkv");
    EXPECT_EQ(FileNamePart(u"plain.avi"), u"plain.avi");
    EXPECT_EQ(VideoFilesFilter(), u"Video Files|*.avi;*.mpeg;*.mpg;*.wmv;*.mkv;*.mp4;*.m4v;*.mov;*.3gp;*.3g2;");
}

TEST(PlaybackRules, WmvTakesTheRawVideoPinWhateverTheCase) {
    EXPECT_TRUE(TakesRawVideoPin(u"C:\\a.wmv"));
    EXPECT_TRUE(TakesRawVideoPin(u"C:\\a.WMV"));
    EXPECT_FALSE(TakesRawVideoPin(u"C:\\a.wmv.avi"));
}

TEST(PlaybackRules, DirectShowFormatsTakeTheGraphFirstAndEveryOtherFileTheReader) {
    constexpr std::array kGraphFirst{FileEngine::kGraph, FileEngine::kReader};
    constexpr std::array kReaderFirst{FileEngine::kReader, FileEngine::kGraph};
    struct Case {
        const char16_t* path;
        std::array<FileEngine, 2> engines;
    };
    const Case cases[] = {
        {u"a.avi", kGraphFirst},       {u"b.MPEG", kGraphFirst},     {u"c.mpg", kGraphFirst},
        {u"d.Wmv", kGraphFirst},       {u"e.mkv", kGraphFirst},      {u"C:\\x.mp4\\f.AVI", kGraphFirst},
        {u"CLIP0001.MP4", kReaderFirst}, {u"g.m4v", kReaderFirst},   {u"h.MOV", kReaderFirst},
        {u"i.3gp", kReaderFirst},      {u"j.3g2", kReaderFirst},     {u"k.webm", kReaderFirst},
        {u"no extension", kReaderFirst}, {u"l.avi.mp4", kReaderFirst},
    };
    for (const Case& c : cases) {
        const std::u16string path = c.path;
        EXPECT_EQ(FileEngines(path), c.engines) << std::string(path.begin(), path.end());
    }
}

TEST(PlaybackRules, TimeLabel) {
    EXPECT_EQ(FormatTimeLabel(0, 0), "00:00:00/00:00:00");
    EXPECT_EQ(FormatTimeLabel(999, 61'000), "00:00:00/00:01:01");
    EXPECT_EQ(FormatTimeLabel(3'725'000, 36'000'000), "01:02:05/10:00:00");
    // A time of the day: a day and a second reads as one second.
    EXPECT_EQ(FormatTimeLabel(86'401'000, 90'000'000), "00:00:01/01:00:00");
}

TEST(VideoMenu, AspectFromMenu) {
    struct Case {
        bool keep, stretch, crop;
        int32_t aspect;
    };
    const Case cases[] = {{false, false, false, 0}, {true, false, false, 1}, {false, true, false, 0},
                          {false, false, true, 2},  {true, true, false, 0},  {true, false, true, 1}};
    for (const Case& c : cases) EXPECT_EQ(AspectFromMenu(c.keep, c.stretch, c.crop), c.aspect);
}

TEST(VideoMenu, ScalingMethodIsTheFirstCheckedItem) {
    for (int i = 0; i < 8; ++i) {
        bool checked[8] = {};
        checked[i] = true;
        EXPECT_EQ(ScalingMethodFromMenu(checked), i);
    }
    bool none[8] = {};
    EXPECT_EQ(ScalingMethodFromMenu(none), 0);
    bool two[8] = {false, false, false, true, false, true, false, false};
    EXPECT_EQ(ScalingMethodFromMenu(two), 3);
}

TEST(Taskbar, ProgressOnWindows7AndEveryLaterVersion) {
    struct Case {
        uint32_t major, minor;
        bool available;
    };
    const Case cases[] = {{5, 1, false}, {6, 0, false}, {6, 1, true}, {6, 2, true}, {6, 3, true}, {10, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(TaskbarProgressAvailable(c.major, c.minor), c.available) << c.major << "." << c.minor;
}

}  // namespace
}  // namespace qv
