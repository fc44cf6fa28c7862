// TForm1 built inside the test process with the filter module registered:
// the playlist's handlers driven directly (drag, drop, delete, clear, the
// stored list), the video menu's record in the frame channel, and files
// played through the real sink into the channel with the repeat rules.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dshow.h>
#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/main_window.h"
#include "core/dib.h"
#include "core/playlist/playlist_file.h"
#include "platform/win/device_monikers.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/test_devices_win.h"
#include "tests/support/wait_win.h"
#include "ui/application.h"

namespace qv::controller {
namespace {

using Clock = std::chrono::steady_clock;
using test::WaitFor;

std::wstring MediaPath(const wchar_t* file) { return test::ExecutableFolder() + L"playback_media\\" + file; }

std::string Names(const TForm1& form) {
    std::string names;
    for (const PlaylistEntry& entry : form.PlaylistEntries()) names += std::string(entry.Name.begin(), entry.Name.end());
    return names;
}

using test::ChannelPattern;

using test::DeviceIndex;
using test::RegisterModule;

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        s_module = new test::FilterModule();
        if (s_module->Loaded()) s_module->RegisterServer();
    }
    static void TearDownTestSuite() {
        delete s_module;
        s_module = nullptr;
    }
    ~PlaybackTest() override { ui::Application::Instance().ClearMessageHooks(); }

    void AddLetters(const char* letters) {
        for (const char* c = letters; *c; ++c) form.AddPlaylistEntry(std::wstring(1, *c), L"Screen", L"");
    }
    void ClickMenu(const wchar_t* name) {
        auto* item = form.Find<ui::MenuItem>(name);
        ASSERT_NE(item, nullptr) << name;
        item->Click();
    }

    static test::FilterModule* s_module;
    TForm1 form;
};

test::FilterModule* PlaybackTest::s_module = nullptr;

// The press on the list selects the row and grabs it, as the list's own
// mouse handling does before the handler.
void Press(TForm1& form, int row) {
    RECT bounds{};
    ListView_GetItemRect(form.ListView1().Handle(), row, &bounds, LVIR_BOUNDS);
    form.SelectRow(row);
    form.ListView1MouseDown(VK_LBUTTON, bounds.left + 5, (bounds.top + bounds.bottom) / 2);
}

void MoveOver(TForm1& form, int row) {
    RECT bounds{};
    ListView_GetItemRect(form.ListView1().Handle(), row, &bounds, LVIR_BOUNDS);
    form.ListView1MouseMove(bounds.left + 5, (bounds.top + bounds.bottom) / 2);
}

TEST_F(PlaybackTest, DraggingMovesTheEntryAndCurrentItemFollowsIt) {
    struct Case {
        int from;
        std::vector<int> path;
        const char* expected;
    };
    const Case cases[] = {{0, {3}, "BCDAE"}, {0, {1, 2, 3}, "BCDAE"}, {4, {1}, "AEBCD"}, {2, {2}, "ABCDE"}};
    for (const Case& c : cases) {
        form.Clearlist1Click();
        AddLetters("ABCDE");
        // The dragged entry is the one playing.
        form.SelectRow(c.from);
        form.Play(L"Screen", L"");
        Press(form, c.from);
        for (int row : c.path) MoveOver(form, row);
        form.ListView1MouseUp();
        EXPECT_EQ(Names(form), c.expected) << c.from;
        const CurrentRow current = form.CurrentItemRow();
        ASSERT_FALSE(current.none);
        EXPECT_EQ(form.PlaylistEntryAt(current.row).Name, std::u16string(1, static_cast<char16_t>('A' + c.from)));
        EXPECT_EQ(form.SelectedRow(), current.row);
        // Released: moving the pointer drags nothing.
        MoveOver(form, 0);
        EXPECT_EQ(Names(form), c.expected);
    }
}

TEST_F(PlaybackTest, DropTakesOnlyTheExactVideoExtensions) {
    const wchar_t files[] = L"C:\\clips\\a.avi\0C:\\clips\\b.txt\0C:\\clips\\c.MKV\0";
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof(files) + sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), files, sizeof(files));
    GlobalUnlock(memory);
    SendMessageW(form.ListView1().Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    ASSERT_EQ(form.PlaylistCount(), 1);
    EXPECT_EQ(form.PlaylistEntryAt(0), (PlaylistEntry{u"a.avi", u"File", u"C:\\clips\\a.avi"}));
}

TEST_F(PlaybackTest, DeleteAndClearLeaveNoCurrentItemAndNextThenDoesNothing) {
    AddLetters("ABC");
    // A fresh start: Previous does nothing, Next starts row 0.
    EXPECT_EQ(form.CurrentItemRow().row, -1);
    EXPECT_FALSE(form.CurrentItemRow().none);
    form.PlayPrevious();
    EXPECT_EQ(form.CurrentItemRow().row, -1);
    form.PlayNext();
    EXPECT_EQ(form.CurrentItemRow().row, 0);
    form.PlayNext();
    EXPECT_EQ(form.CurrentItemRow().row, 1);

    // Deleting another entry keeps the reference on its entry.
    form.SelectRow(0);
    form.Deletefile1Click();
    EXPECT_EQ(Names(form), "BC");
    EXPECT_EQ(form.CurrentItemRow().row, 0);

    // Deleting the playing entry: none, and Next and Previous do nothing.
    form.SelectRow(0);
    form.Deletefile1Click();
    EXPECT_TRUE(form.CurrentItemRow().none);
    form.PlayNext();
    form.PlayPrevious();
    EXPECT_TRUE(form.CurrentItemRow().none);
    EXPECT_EQ(form.SelectedRow(), -1);

    form.SelectRow(0);
    form.Play(L"Screen", L"");
    EXPECT_FALSE(form.CurrentItemRow().none);
    form.Clearlist1Click();
    EXPECT_EQ(form.PlaylistCount(), 0);
    EXPECT_TRUE(form.CurrentItemRow().none);
    // Nothing selected: delete removes nothing.
    AddLetters("A");
    form.Deletefile1Click();
    EXPECT_EQ(form.PlaylistCount(), 1);
}

TEST_F(PlaybackTest, MenusEnableByTheSelection) {
    auto enabled = [&](const wchar_t* name) { return form.Find<ui::MenuItem>(name)->Enabled(); };
    // The handlers enable the items, then open the menu; a posted Escape closes it.
    auto open = [&](bool fromButton) {
        PostMessageW(form.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        if (fromButton) {
            form.AmImageButton6Click();
        } else {
            form.ListView1ContextPopup();
        }
    };
    open(false);
    EXPECT_TRUE(enabled(L"Addfile1"));
    EXPECT_FALSE(enabled(L"Deletefile1"));
    EXPECT_FALSE(enabled(L"Clearlist1"));
    AddLetters("AB");
    form.SelectRow(1);
    open(false);
    EXPECT_FALSE(enabled(L"Addfile1"));
    EXPECT_FALSE(enabled(L"Addwebcam1"));
    EXPECT_TRUE(enabled(L"Deletefile1"));
    EXPECT_TRUE(enabled(L"Clearlist1"));
    // The button leaves "Delete" as it was when nothing is selected.
    form.SelectRow(-1);
    open(true);
    EXPECT_TRUE(enabled(L"Addfile1"));
    EXPECT_TRUE(enabled(L"Deletefile1"));
}

TEST_F(PlaybackTest, RepeatItemsExcludeEachOther) {
    ClickMenu(L"Repeatfile1");
    EXPECT_TRUE(form.Checked(L"Repeatfile1"));
    ClickMenu(L"Repeatplaylist1");
    EXPECT_TRUE(form.Checked(L"Repeatplaylist1"));
    EXPECT_FALSE(form.Checked(L"Repeatfile1"));
    ClickMenu(L"Repeatplaylist1");
    EXPECT_FALSE(form.Checked(L"Repeatplaylist1"));
    EXPECT_FALSE(form.Checked(L"Repeatfile1"));
}

TEST_F(PlaybackTest, AllFourEntryTypesSurviveTheStoredList) {
    const std::vector<PlaylistEntry> entries = {
        {u"clip.avi", u"File", u"C:\\clips\\clip.avi"},
        {u"Camera: Quorvelline Test Pattern", u"Cam", u"1"},
        {u"Entire screen", u"Screen", u""},
        {u"Screen region: 10,20,330,260", u"Region", u"10,20,330,260"},
        {u"odd | \"name\"", u"File", u"C:\\a|b\\\"q\".avi"},
    };
    for (const PlaylistEntry& e : entries)
        form.AddPlaylistEntry(std::wstring(e.Name.begin(), e.Name.end()), std::wstring(e.Type.begin(), e.Type.end()),
                              std::wstring(e.Filename.begin(), e.Filename.end()));
    const std::vector<uint8_t> bytes = form.PlaylistBytes();
    EXPECT_EQ(bytes, EncodePlaylist(entries));
    // Golden bytes of the Screen record: length 2 x 21 characters, then "Entire screen|Screen|".
    TForm1 other;
    other.AddPlaylistEntry(L"Entire screen", L"Screen", L"");
    const std::vector<uint8_t> screen = other.PlaylistBytes();
    ASSERT_EQ(screen.size(), 4u + 42u);
    EXPECT_EQ(std::vector<uint8_t>(screen.begin(), screen.begin() + 6), (std::vector<uint8_t>{42, 0, 0, 0, 'E', 0}));
    EXPECT_EQ(std::vector<uint8_t>(screen.end() - 4, screen.end()), (std::vector<uint8_t>{'n', 0, '|', 0}));

    TForm1 loaded;
    loaded.AddPlaylistBytes(bytes);
    EXPECT_EQ(loaded.PlaylistEntries(), entries);
    ui::Application::Instance().ClearMessageHooks();
}

TEST_F(PlaybackTest, VideoMenuClicksWriteTheRecord) {
    TSharedBitmap reader(win::Wide(kChannelName), kFrameSectionSize, true);
    auto record = [&] {
        TSharedSettings settings{};
        settings.ScalingMethod = -1;
        reader.GetSharedSettings(settings);
        return settings;
    };
    struct Step {
        const wchar_t* item;
        int32_t scaling, aspect;
        uint8_t debug, grey;
    };
    const Step steps[] = {
        {L"Keepaspectratio1", 0, 1, 0, 0},  {L"Cropvideo1", 0, 2, 0, 0},        {L"Cropvideo1", 0, 0, 0, 0},
        {L"Strechvideo1", 0, 0, 0, 0},      {L"Keepaspectratio1", 0, 1, 0, 0},  {L"Bicubic1", 4, 1, 0, 0},
        {L"HighQualityBicubic1", 7, 1, 0, 0}, {L"HighQualityBicubic1", 0, 1, 0, 0}, {L"GrayScale1", 0, 1, 0, 1},
        {L"Debug1", 0, 1, 1, 1},            {L"Original1", 0, 1, 1, 1},          {L"Debug1", 0, 1, 0, 1},
    };
    EXPECT_FALSE(form.Checked(L"Debug1"));
    for (const Step& step : steps) {
        ClickMenu(step.item);
        const TSharedSettings settings = record();
        EXPECT_EQ(settings.ScalingMethod, step.scaling) << step.item;
        EXPECT_EQ(settings.Aspect, step.aspect) << step.item;
        EXPECT_EQ(settings.Debug, step.debug) << step.item;
        EXPECT_EQ(settings.GrayScale, step.grey) << step.item;
        EXPECT_EQ(settings.Screen, 0);
        for (uint8_t byte : settings.reserved) EXPECT_EQ(byte, 0);
    }
}

// Each clip plays at its own pace also after the graph was run before: the
// sink keeps a clock for every file (without one the second clip would race
// through at decoding speed and be over before it was seen).
TEST_F(PlaybackTest, FilesPlayIntoTheChannelByTheRepeatRules) {
    ASSERT_TRUE(form.HasNullRenderer()) << "the sink renderer is not registered";
    TSharedBitmap channel(win::Wide(kChannelName), kFrameSectionSize, true);
    form.AddPlaylistEntry(L"left_right.avi", L"File", MediaPath(L"left_right.avi"));
    form.AddPlaylistEntry(L"top_bottom.avi", L"File", MediaPath(L"top_bottom.avi"));
    auto seen = [&](char pattern) { return [&, pattern] { return ChannelPattern(channel) == pattern; }; };

    // Neither repeat: row 0, then row 1, then nothing (the sink empties the frame).
    form.SelectRow(0);
    form.ListView1KeyUp(VK_RETURN);
    ASSERT_TRUE(WaitFor(seen('L'), 20000)) << "first clip";
    EXPECT_GT(form.MainGraphDurationMs(), 1000);
    ASSERT_TRUE(WaitFor(seen('T'), 20000)) << "second clip after the first";
    EXPECT_EQ(form.CurrentItemRow().row, 1);
    ASSERT_TRUE(WaitFor(seen('-'), 20000)) << "nothing after the last";
    EXPECT_FALSE(form.MainGraphRunning());

    // Repeat playlist: after the last comes row 0.
    ClickMenu(L"Repeatplaylist1");
    form.SelectRow(1);
    form.ListView1DblClick();
    ASSERT_TRUE(WaitFor(seen('T'), 20000));
    ASSERT_TRUE(WaitFor(seen('L'), 20000)) << "row 0 after the last";
    EXPECT_EQ(form.CurrentItemRow().row, 0);

    // Repeat file: the same clip starts again.
    ClickMenu(L"Repeatfile1");
    ASSERT_TRUE(WaitFor([&] { return form.CurrentItemRow().row == 0 && ChannelPattern(channel) == 'L'; }, 20000));
    int restarts = 0;
    bool wasEmpty = false;
    WaitFor(
        [&] {
            const char now = ChannelPattern(channel);
            EXPECT_NE(now, 'T');
            if (now == '-') wasEmpty = true;
            if (now == 'L' && wasEmpty) ++restarts, wasEmpty = false;
            return restarts >= 1;
        },
        20000);
    EXPECT_GE(restarts, 1);
    EXPECT_EQ(form.CurrentItemRow().row, 0);

    // Pause keeps the picture: the sink writes nothing more for twice the
    // clip's length (by the channel's own stamp of its last write), which a
    // playing clip, repeated or not, never leaves unwritten, and the picture
    // is still the clip's. The pause button again resumes, stop empties.
    form.AmImageButton1Click();
    EXPECT_TRUE(form.MainGraphPaused());
    const double clipMs = static_cast<double>(form.MainGraphDurationMs());
    ASSERT_GT(clipMs, 0);
    EXPECT_TRUE(WaitFor([&] { return GetTickCount() - channel.GetSharedData().SampleTime > 2 * clipMs; }, 30000))
        << "the channel is still written while paused";
    EXPECT_EQ(ChannelPattern(channel), 'L');
    form.AmImageButton2Click();  // play while paused: resumes without a rebuild
    EXPECT_TRUE(form.MainGraphRunning());
    form.AmImageButton3Click();
    EXPECT_EQ(ChannelPattern(channel), '-');
    // After a stop, pause does nothing: nothing has a length.
    form.AmImageButton1Click();
    EXPECT_FALSE(form.MainGraphPaused());
}

// The test-pattern device stands in for a webcam: its "Cam" entry plays its
// quadrants into the channel at 640 x 480, which it offers as its second
// size; without the choice it would give its first, 320 x 240.
TEST_F(PlaybackTest, CamEntryPlaysTheDeviceIntoTheChannelAt640x480) {
    ASSERT_TRUE(form.HasNullRenderer()) << "the sink renderer is not registered";
    ASSERT_TRUE(RegisterModule(L"test_pattern_camera.ax"));
    const int index = DeviceIndex(L"Quorvelline Test Pattern");
    ASSERT_GE(index, 0);
    TSharedBitmap channel(win::Wide(kChannelName), kFrameSectionSize, true);
    form.AddPlaylistEntry(L"Camera: Quorvelline Test Pattern", L"Cam", std::to_wstring(index));
    form.SelectRow(0);
    form.ListView1DblClick();
    ASSERT_TRUE(WaitFor([&] { return ChannelPattern(channel) == 'Q'; }, 20000)) << ChannelPattern(channel);
    std::vector<uint8_t> pixels;
    TSharedData header{};
    ASSERT_TRUE(channel.GetBuffer(pixels, header));
    EXPECT_EQ(header.BitmapInfo.bmiHeader.biWidth, 640);
    EXPECT_EQ(header.BitmapInfo.bmiHeader.biHeight, 480);
    // A webcam has no timeline: pause does nothing, and no end arrives.
    EXPECT_EQ(form.MainGraphDurationMs(), 0);
    form.AmImageButton1Click();
    EXPECT_FALSE(form.MainGraphPaused());
    EXPECT_TRUE(form.MainGraphRunning());
    form.AmImageButton3Click();
    EXPECT_EQ(ChannelPattern(channel), '-');
}

// The preview shows the virtual camera when another device is there too, and
// the first device when the virtual camera is not registered.
TEST_F(PlaybackTest, PreviewShowsTheCameraOrElseTheFirstDevice) {
    ASSERT_TRUE(RegisterModule(L"test_pattern_camera.ax"));
    ASSERT_GE(DeviceIndex(L"Quorvelline Test Pattern"), 0);
    ASSERT_GE(DeviceIndex(L"Quorvelline"), 0);
    form.CheckBox1().SetChecked(true);
    form.BuildPreview();
    EXPECT_EQ(form.PreviewDeviceName(), L"Quorvelline");
    EXPECT_TRUE(form.PreviewRunning());

    struct Reregister {
        ~Reregister() { s_module->RegisterServer(); }
    } reregister;
    ASSERT_EQ(s_module->UnregisterServer(), S_OK);
    ASSERT_EQ(DeviceIndex(L"Quorvelline"), -1);
    form.BuildPreview();
    EXPECT_EQ(form.PreviewDeviceName(), L"Quorvelline Test Pattern");
    EXPECT_TRUE(form.PreviewRunning());
}

TEST_F(PlaybackTest, TimeLabelFollowsThePlayingFile) {
    form.AddPlaylistEntry(L"left_right.avi", L"File", MediaPath(L"left_right.avi"));
    auto* label = form.Find<ui::Label>(L"Label1");
    ASSERT_NE(label, nullptr);
    // Nothing with a length: the label keeps its text.
    form.AmBar1Timer(form.AmBar1());
    EXPECT_EQ(label->Text(), L"00:00:00/00:00:00");
    form.SelectRow(0);
    form.AmImageButton2Click();
    ASSERT_TRUE(WaitFor([&] { return form.MainGraphDurationMs() > 0; }, 10000));
    form.AmBar1Timer(form.AmBar1());
    EXPECT_EQ(label->Text(), L"00:00:00/00:00:01");
    form.AmImageButton3Click();
    form.AmBar1Timer(form.AmBar1());
    EXPECT_EQ(label->Text(), L"00:00:00/00:00:01");
}

}  // namespace
}  // namespace qv::controller
