// The files users have, played by the real program in a prefix that opens
// files as a stock Windows does (DirectShow without any MP4 or MKV
// splitter): the MP4 family through Media Foundation, the rest through
// DirectShow, one list across both, read by a separate capture client and
// from the channel.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "platform/win/strings.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/channel_reads_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/playlist_rows_win.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/stock_windows_win.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using test::ChannelPattern;

// The main window's pause button and its position bar, 618 pixels wide.
constexpr POINT kPauseButton = {110, 318};
constexpr int kBarLeft = 8, kBarTop = 364, kBarWidth = 618;

std::u16string Media(const wchar_t* name) {
    return win::U16(test::ExecutableFolder() + L"stock_media\\" + name);
}

PlaylistEntry FileEntry(const wchar_t* name) {
    const std::wstring shown(name);
    return {win::U16(shown), u"File", Media(name)};
}

void Click(HWND window, POINT point) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
}

// The time label's text, "hh:mm:ss/hh:mm:ss". A named function: the i686
// compiler cannot pass a lambda as a stdcall one.
BOOL CALLBACK KeepTimeText(HWND child, LPARAM out) {
    char text[64] = {};
    GetWindowTextA(child, text, sizeof(text));
    if (std::strchr(text, '/') && std::strchr(text, ':')) *reinterpret_cast<std::string*>(out) = text;
    return TRUE;
}
std::string TimeLabel(HWND window) {
    std::string found;
    EnumChildWindows(window, KeepTimeText, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Clicks and waits until the window has handled the click: a minimise
// posted after it takes effect only once the click's handler returned.
bool ClickTakesEffect(HWND window, POINT point) {
    Click(window, point);
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    const bool handled = test::WaitFor([&] { return IsIconic(window) != FALSE; });
    ShowWindow(window, SW_RESTORE);
    return handled;
}

class StockWindowsPlayback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(test::InStockWindowsPrefix()) << "runs only in the stock-Windows prefix the build sets up";
        ASSERT_TRUE(test::RemoveAnyContainerSplitter());
        test::FilterModule module;
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.RegisterServer(), S_OK);
    }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    void TearDown() override {
        if (!m_program) return;
        PostMessageW(m_program->Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(m_program->Wait(), 0);
    }

    void WriteStore(const std::string& settings, const std::vector<PlaylistEntry>& entries) {
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(m_folder.Store()));
        ASSERT_TRUE(data.Write("playlist.txt", EncodePlaylist(entries)));
        ASSERT_TRUE(data.WriteText("settings.ini", "[SETTINGS]\r\n" + settings));
        ASSERT_TRUE(data.Close());
    }
    void StartProgram() {
        m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
        ASSERT_TRUE(m_program->ReachMainWindow());
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    }
    bool ChannelShows(const std::string& patterns) { return test::ChannelShowsInTurn(*m_channel, patterns); }
    std::optional<int> CountFrame() { return test::CountClipFrame(*m_channel); }

    test::ProgramFolder m_folder;
    std::unique_ptr<test::Program> m_program;
    std::unique_ptr<TSharedBitmap> m_channel;
};

// An MP4, a MOV named in capital letters, an MPEG-4 AVI (which DirectShow
// cannot decode here, so Media Foundation plays it) and an uncompressed AVI
// (DirectShow's), with "Repeat playlist": each in turn, round again, and the
// client's frames carry their colours.
TEST_F(StockWindowsPlayback, TheMp4FamilyAndAvisPlayInOneListToAClient) {
    ASSERT_FALSE(test::DirectShowDecodes(win::Wide(Media(L"left_right.mp4")))) << "not a stock prefix";
    ASSERT_FALSE(test::DirectShowDecodes(win::Wide(Media(L"mpeg4.avi")))) << "not a stock prefix";
    ASSERT_TRUE(test::DirectShowDecodes(win::Wide(Media(L"top_bottom.avi"))));
    WriteStore("RepeatPlaylist=1\r\nKeepAspectRatio=0\r\nStrechvideo=1\r\nCropvideo=0\r\n",
               {FileEntry(L"left_right.mp4"), FileEntry(L"TOP_BOTTOM.MOV"), FileEntry(L"mpeg4.avi"),
                FileEntry(L"top_bottom.avi")});
    test::Client client(L"640x480");
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Frames(1)) << "the client receives nothing";
    StartProgram();
    ASSERT_TRUE(ChannelShows("LTLTL"));
    ASSERT_TRUE(client.Frames(5));
    const std::vector<test::ClientFrame> frames = client.Stop();
    // The patterns in order of arrival, a run of equal ones counted once;
    // the black between two entries and a change caught between two frames
    // left out.
    std::string sequence;
    for (const test::ClientFrame& frame : frames) {
        const char pattern = test::Classify(frame.probes);
        if (pattern != '?' && pattern != 'K' && (sequence.empty() || sequence.back() != pattern)) sequence += pattern;
    }
    EXPECT_NE(sequence.find("LTLTL"), std::string::npos) << sequence;
}

// Files the system cannot read fail their entries (their rows turn red)
// and the list goes on: random bytes named .mp4, an MP4 cut short, a
// missing one.
TEST_F(StockWindowsPlayback, DamagedMp4sFailTheirEntriesAndTheListGoesOn) {
    WriteStore("RepeatPlaylist=1\r\n", {FileEntry(L"noise.mp4"), FileEntry(L"left_right.mp4"),
                                         FileEntry(L"truncated.mp4"), FileEntry(L"gone.mp4"),
                                         FileEntry(L"top_bottom.avi")});
    StartProgram();
    ASSERT_TRUE(ChannelShows("LTL"));
    std::string rows;
    EXPECT_TRUE(test::WaitFor([&] { return (rows = test::PlaylistRowColours(m_program->Window())) == "rwrrw"; }))
        << "the rows are drawn " << rows;
}

// A click on the position bar of a paused MP4 shows the frame of the time
// the click stands for, within one frame.
TEST_F(StockWindowsPlayback, TheBarSeeksAnMp4ToTheClickedTime) {
    WriteStore("RepeatFile=1\r\n", {FileEntry(L"count.mp4")});
    StartProgram();
    HWND window = m_program->Window();
    ASSERT_TRUE(test::WaitFor([&] { return CountFrame().has_value(); })) << "count.mp4 does not play";
    // The bar takes the file's length on its first tick, when the time label shows it.
    ASSERT_TRUE(test::WaitFor([&] { return TimeLabel(window).find("/00:00:10") != std::string::npos; }))
        << TimeLabel(window);
    ASSERT_TRUE(ClickTakesEffect(window, kPauseButton));
    for (const int x : {309, 60, 550}) {
        const int ms = x * 10000 / kBarWidth;
        Click(window, {kBarLeft + x, kBarTop + 10});
        const int frame = ms / 40;
        EXPECT_TRUE(test::WaitFor([&] {
            const std::optional<int> shown = CountFrame();
            return shown && std::abs(*shown - frame) <= 1;
        })) << "a click at " << ms << " ms shows frame " << CountFrame().value_or(-1) << ", not " << frame;
    }
}

}  // namespace
}  // namespace qv
