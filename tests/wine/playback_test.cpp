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
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/main_window.h"
#include "core/dib.h"
#include "core/playlist/playlist_file.h"
#include "platform/win/device_monikers.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/process_counts_win.h"
#include "tests/support/screen_pattern_win.h"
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

TEST_F(PlaybackTest, DropTakesOnlyVideoExtensionsInEitherCase) {
    const wchar_t files[] = L"C:\\clips\\a.avi\0C:\\clips\\b.txt\0C:\\clips\\C.MP4\0C:\\clips\\d.mp4.part\0";
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof(files) + sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), files, sizeof(files));
    GlobalUnlock(memory);
    SendMessageW(form.ListView1().Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    ASSERT_EQ(form.PlaylistCount(), 2);
    EXPECT_EQ(form.PlaylistEntryAt(0), (PlaylistEntry{u"a.avi", u"File", u"C:\\clips\\a.avi"}));
    EXPECT_EQ(form.PlaylistEntryAt(1), (PlaylistEntry{u"C.MP4", u"File", u"C:\\clips\\C.MP4"}));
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
    // "Debug" is a check item; the menu handle shows it as the record has it.
    const auto debugShown = [&] {
        const auto* debug = form.Find<ui::MenuItem>(L"Debug1");
        return (GetMenuState(form.MainMenu().Handle(), static_cast<UINT>(debug->Command()), MF_BYCOMMAND) &
                MF_CHECKED) != 0;
    };
    EXPECT_FALSE(debugShown());
    for (const Step& step : steps) {
        ClickMenu(step.item);
        const TSharedSettings settings = record();
        EXPECT_EQ(debugShown(), step.debug != 0) << step.item;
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

// What the main window's preview shows on the screen: the video renderer's
// own window inside the preview panel, read back from the screen.
char PreviewOnScreen(TForm1& form) {
    HWND panel = form.Find<ui::ColourPanel>(L"VideoWindow")->Handle();
    HWND video = FindWindowExW(panel, nullptr, nullptr, nullptr);
    return test::ScreenPattern(video ? video : panel);
}

// A picture of one of the clips' patterns ('L' or 'T') written into the channel.
void WritePattern(TSharedBitmap& channel, char pattern) {
    constexpr int kWidth = 64, kHeight = 48;
    const size_t stride = test::DibRowBytes(kWidth);
    std::vector<uint8_t> pixels(stride * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const test::Rgb c = pattern == 'L' ? (x < kWidth / 2 ? test::Rgb{255, 0, 0} : test::Rgb{0, 0, 255})
                                               : (y < kHeight / 2 ? test::Rgb{0, 255, 0} : test::Rgb{255, 255, 255});
            uint8_t* at = pixels.data() + stride * static_cast<size_t>(kHeight - 1 - y) + static_cast<size_t>(x) * 3;
            at[0] = static_cast<uint8_t>(c.b), at[1] = static_cast<uint8_t>(c.g), at[2] = static_cast<uint8_t>(c.r);
        }
    TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(pixels.size());
    header.BitmapInfo.bmiHeader = {40, kWidth, kHeight, 1, 24, 0, static_cast<uint32_t>(pixels.size()), 0, 0, 0, 0};
    channel.SetBuffer(pixels.data(), header);
}

// The preview shows what the virtual camera delivers, as it changes; once
// "Enable preview" is unticked it no longer follows, while the camera goes
// on delivering to a client. Without the virtual camera the preview shows
// the first device.
TEST_F(PlaybackTest, PreviewShowsWhatTheCameraDeliversUntilUntickedOrElseTheFirstDevice) {
    ASSERT_TRUE(RegisterModule(L"test_pattern_camera.ax"));
    ASSERT_GE(DeviceIndex(L"Quorvelline Test Pattern"), 0);
    ASSERT_GE(DeviceIndex(L"Quorvelline"), 0);
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    WritePattern(producer, 'L');
    form.Show();
    HWND box = form.CheckBox1().Handle();
    SendMessageW(box, BM_CLICK, 0, 0);
    ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    form.BuildPreview();
    EXPECT_TRUE(WaitFor([&] { return PreviewOnScreen(form) == 'L'; }, 20000)) << PreviewOnScreen(form);
    WritePattern(producer, 'T');
    EXPECT_TRUE(WaitFor([&] { return PreviewOnScreen(form) == 'T'; }, 20000)) << PreviewOnScreen(form);

    // Unticked as the user clicks it. A client of the camera is the witness:
    // ten frames it got after the next picture was written were made after
    // the write; a preview that still ran would have shown the picture too.
    SendMessageW(box, BM_CLICK, 0, 0);
    ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    test::Client witness(L"320x240");
    ASSERT_TRUE(witness.Started());
    ASSERT_TRUE(witness.Frames(1));
    WritePattern(producer, 'L');
    witness.CountFromNow();
    int frames = 0;
    ASSERT_TRUE(WaitFor([&] {
        while (frames < 10 && witness.Frames(1, 0)) ++frames;
        return frames >= 10;
    }));
    const std::vector<test::ClientFrame> received = witness.Stop();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(test::Classify(received.back().probes), 'L');
    EXPECT_NE(PreviewOnScreen(form), 'L') << "the unticked preview went on";

    // Ticked again, without the virtual camera: the first device.
    struct Reregister {
        ~Reregister() { s_module->RegisterServer(); }
    } reregister;
    ASSERT_EQ(s_module->UnregisterServer(), S_OK);
    ASSERT_EQ(DeviceIndex(L"Quorvelline"), -1);
    SendMessageW(box, BM_CLICK, 0, 0);
    form.BuildPreview();
    EXPECT_TRUE(WaitFor([&] { return PreviewOnScreen(form) == 'Q'; }, 20000)) << PreviewOnScreen(form);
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


// ---- a day of looping ---------------------------------------------------------

// Every kind of entry started and stopped again and again, as a looping
// playlist does all day: a file through DirectShow, an MP4 through Media
// Foundation, a webcam and the screen. Handles, GDI and USER objects and
// threads come back to what they were after the first round; registry keys
// and events are left out, since Wine's own graph building leaks them at
// every graph, ours or not.
TEST_F(PlaybackTest, StartingEveryKindOfEntryAgainAndAgainLeavesNothingBehind) {
    ASSERT_TRUE(form.HasNullRenderer()) << "the sink renderer is not registered";
    ASSERT_TRUE(RegisterModule(L"test_pattern_camera.ax"));
    const int camera = DeviceIndex(L"Quorvelline Test Pattern");
    ASSERT_GE(camera, 0);
    TSharedBitmap channel(win::Wide(kChannelName), kFrameSectionSize, true);
    form.AddPlaylistEntry(L"left_right.avi", L"File", MediaPath(L"left_right.avi"));
    form.AddPlaylistEntry(L"TOP_BOTTOM.MOV", L"File", test::ExecutableFolder() + L"stock_media\\TOP_BOTTOM.MOV");
    form.AddPlaylistEntry(L"Camera: Quorvelline Test Pattern", L"Cam", std::to_wstring(camera));
    form.AddPlaylistEntry(L"Entire screen", L"Screen", L"");
    // What each row shows once it plays; the screen shows whatever the
    // desktop holds, so only that a frame came.
    const char shows[] = {'L', 'T', 'Q', 0};
    const auto round = [&] {
        for (int row = 0; row < 4; ++row) {
            form.SelectRow(row);
            form.ListView1DblClick();
            const bool shown = WaitFor([&] {
                const char now = ChannelPattern(channel);
                return shows[row] ? now == shows[row] : now != '-' && now != 'L' && now != 'Q';
            }, 20000);
            if (!shown) return false;
        }
        form.AmImageButton3Click();
        return true;
    };
    ASSERT_TRUE(round()) << ChannelPattern(channel);
    const test::ProcessCounts before = test::CountsNow();
    const std::map<std::wstring, int> kindsBefore = test::HandleKinds();
    ASSERT_GT(before.handles, 0u) << "the handles cannot be counted here";
    ASSERT_GT(before.threads, 0u) << "the threads cannot be counted here";
    // Wine's GetGuiResources answers 0: GDI and USER objects are compared
    // where the system counts them (Windows), and said so here.
    if (before.gdi == 0 || before.user == 0)
        std::printf("GDI and USER objects are not counted by this system: only handles and threads compared\n");
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(round()) << "round " << i << ": " << ChannelPattern(channel);
    // Threads of the platform's graphs and work queues end a little after
    // their last user: the counts are read until they are back.
    test::ProcessCounts after;
    WaitFor([&] {
        after = test::CountsNow();
        return after.handles <= before.handles && after.gdi <= before.gdi && after.user <= before.user &&
               after.threads <= before.threads;
    }, 10000);
    std::string grown;
    for (const auto& [kind, count] : test::HandleKinds()) {
        const auto was = kindsBefore.find(kind);
        if (count > (was == kindsBefore.end() ? 0 : was->second))
            grown += " " + std::string(kind.begin(), kind.end()) + " " + std::to_string(count);
    }
    EXPECT_LE(after.handles, before.handles) << "handles after " << kRounds * 4 << " starts; grown:" << grown;
    std::printf("registry keys and events (the platform's): %lu after the first round, %lu after %d more starts\n",
                before.platform, after.platform, kRounds * 4);
    EXPECT_LE(after.gdi, before.gdi) << "GDI objects after " << kRounds * 4 << " starts";
    EXPECT_LE(after.user, before.user) << "USER objects after " << kRounds * 4 << " starts";
    EXPECT_LE(after.threads, before.threads) << "threads after " << kRounds * 4 << " starts";
}

}  // namespace
}  // namespace qv::controller
