// The whole road as a user and a call program meet it: Quorvelline.exe, a
// copy in a folder of its own with a stored playlist (the two generated
// clips, or screen and region entries over a pattern window of the test's
// own), started with "-autoplay", and a separate capture client reading
// the camera. What the client receives shows the repeat rules, pause and
// stop, the video settings and screen capture; each test is one run of the
// program. The region picker is driven by the real mouse of the desktop.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "core/dib.h"
#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/channel_reads_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/mouse_input_win.h"
#include "tests/support/playlist_rows_win.h"
#include "platform/win/unique_handle.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/test_devices_win.h"
#include "tests/support/test_pattern_device.h"

namespace qv {
namespace {

using test::ChannelPattern;
using test::Client;
using test::ClientFrame;
using test::ProbeSamples;
using test::Rgb;

// Client coordinates of the transport buttons on the main window.
constexpr POINT kPreviousButton = {36, 318};
constexpr POINT kPauseButton = {110, 318};
constexpr POINT kStopButton = {141, 318};
constexpr POINT kNextButton = {172, 318};

// The clips' patterns through the greyscale step: only brightness is left,
// the red half of left_right.avi brighter than its blue half, the green
// half of top_bottom.avi darker than its white half.
char ClassifyGrey(const ProbeSamples& s) {
    // Blue is the darkest of the four colours, near black once grey.
    const auto grey = [&](test::Probe p) { return test::IsGrey(s[p]) && s[p].g > 8; };
    if (grey(test::kLeft) && grey(test::kRight) && s[test::kLeft].g > s[test::kRight].g + 20 &&
        s[test::kLeft].g < 200)
        return 'l';
    if (grey(test::kUpper) && grey(test::kLower) && !test::IsBlack(s[test::kUpper]) &&
        s[test::kLower].g > s[test::kUpper].g + 40)
        return 't';
    return test::Classify(s);
}

// The patterns in order of arrival, a run of equal ones counted once, frames
// that match no pattern (a change caught between two frames) left out.
std::string Sequence(const std::vector<ClientFrame>& frames, char (*classify)(const ProbeSamples&) = test::Classify) {
    std::string sequence;
    for (const ClientFrame& frame : frames) {
        const char pattern = classify(frame.probes);
        if (pattern != '?' && (sequence.empty() || sequence.back() != pattern)) sequence += pattern;
    }
    return sequence;
}

bool Contains(const std::string& sequence, const std::string& ordered) {
    size_t at = 0;
    for (char c : ordered) {
        at = sequence.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

void Click(HWND window, POINT point) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
}

// Clicks `point` and waits until the window has handled the click: a
// minimise or restore posted after it takes effect only once the click's
// handler has returned. (The buttons take posted clicks while minimised.)
bool ClickTakesEffect(HWND window, POINT point) {
    Click(window, point);
    const bool minimise = !IsIconic(window);
    PostMessageW(window, WM_SYSCOMMAND, minimise ? SC_MINIMIZE : SC_RESTORE, 0);
    return test::WaitFor([&] { return (IsIconic(window) != FALSE) == minimise; });
}

// The patterns of the frames that were made after `moment` and arrived
// before `until` (ticks of this process). The first frame to arrive after
// `moment` may have been made just before it; every later one was made
// after it, since the camera makes a frame only once the one before has
// reached the client.
std::string MadeBetween(const std::vector<ClientFrame>& frames, ULONGLONG moment, ULONGLONG until = ~0ULL) {
    std::string patterns;
    bool first = true;
    for (const ClientFrame& frame : frames) {
        if (frame.tick <= moment) continue;
        if (first) {
            first = false;
            continue;
        }
        if (frame.tick < until) patterns += test::Classify(frame.probes);
    }
    return patterns;
}

class PlaybackEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // The camera is known to clients before the program's copy registers
    // its own module; the build's module is registered again at the end, as
    // the other tests expect it.
    void SetUp() override { RegisterBuildModule(); }
    void TearDown() override {
        if (m_program) {
            PostMessageW(m_program->Window(), WM_CLOSE, 0, 0);
            EXPECT_EQ(m_program->Wait(), 0);
            m_program.reset();
        }
        RegisterBuildModule();
    }
    static void RegisterBuildModule() {
        test::FilterModule module;
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.RegisterServer(), S_OK);
    }

    // The two generated clips as playlist entries.
    static std::vector<PlaylistEntry> Clips() {
        const auto clip = [](const wchar_t* name) {
            const std::wstring path = test::ExecutableFolder() + L"playback_media\\" + name;
            return std::u16string(path.begin(), path.end());
        };
        return {
            {u"left_right.avi", u"File", clip(L"left_right.avi")},
            {u"top_bottom.avi", u"File", clip(L"top_bottom.avi")},
        };
    }

    // The copy's store: `entries` as its playlist, `settings` as its "settings.ini".
    void WriteStore(const std::string& settings, const std::vector<PlaylistEntry>& entries = Clips()) {
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(m_folder.Store()));
        ASSERT_TRUE(data.Write("playlist.txt", EncodePlaylist(entries)));
        ASSERT_TRUE(data.WriteText("settings.ini", "[SETTINGS]\r\n" + settings));
        ASSERT_TRUE(data.Close());
    }

    // Starts the copy with "-autoplay" once the client is receiving frames.
    void Start(Client& client) {
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(client.Frames(1)) << "the client receives nothing";
        m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
        ASSERT_TRUE(m_program->ReachMainWindow());
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    }

    bool ChannelShows(const std::string& patterns, DWORD timeoutMs = 20000) {
        return test::ChannelShowsInTurn(*m_channel, patterns, timeoutMs);
    }

    test::ProgramFolder m_folder;
    std::unique_ptr<test::Program> m_program;
    std::unique_ptr<TSharedBitmap> m_channel;
};

// Neither repeat item: the first clip, then the second after it, then black.
// The client's 16:9 frames show the 4:3 clips with bars beside them, as
// "Keep aspect ratio" asks.
TEST_F(PlaybackEndToEnd, ClipsPlayInTurnThenBlackKeepingTheirAspect) {
    WriteStore("KeepAspectRatio=1\r\nStrechvideo=0\r\nCropvideo=0\r\n");
    Client client(L"1280x720");
    Start(client);
    ASSERT_TRUE(ChannelShows("LT-"));
    ASSERT_TRUE(client.Frames(10));
    const std::vector<ClientFrame> frames = client.Stop();
    const std::string sequence = Sequence(frames);
    EXPECT_TRUE(Contains(sequence, "KLTK")) << sequence;
    EXPECT_EQ(sequence.back(), 'K') << sequence;
    EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 'L'), 1) << sequence;
    for (const ClientFrame& frame : frames) {
        if (test::Classify(frame.probes) == 'L') {
            EXPECT_TRUE(test::IsBlack(frame.probes[test::kLeftEdge]));
        }
    }
}

// "Repeat playlist": row 0 follows the last. Then the pause button keeps
// the picture for longer than a clip lasts, and the stop button gives black.
// "Strech video" fills the frame to its edges.
TEST_F(PlaybackEndToEnd, RepeatPlaylistStartsRowZeroAfterTheLastPauseKeepsThePictureStopGivesBlack) {
    WriteStore("KeepAspectRatio=0\r\nStrechvideo=1\r\nCropvideo=0\r\nRepeatPlaylist=1\r\n");
    Client client(L"1280x720");
    Start(client);
    ASSERT_TRUE(ChannelShows("LTL"));
    ASSERT_TRUE(ClickTakesEffect(m_program->Window(), kPauseButton));
    const ULONGLONG paused = GetTickCount64();
    // Three seconds of frames: twice a clip's length.
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(30));
    const ULONGLONG stopping = GetTickCount64();
    ASSERT_TRUE(ClickTakesEffect(m_program->Window(), kStopButton));
    ASSERT_TRUE(ChannelShows("-"));
    const ULONGLONG stopped = GetTickCount64();
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(10));
    const std::vector<ClientFrame> frames = client.Stop();
    const std::string sequence = Sequence(frames);
    EXPECT_TRUE(Contains(sequence, "LTLK")) << sequence;
    for (const ClientFrame& frame : frames) {
        if (test::Classify(frame.probes) == 'L') {
            EXPECT_TRUE(test::Like(frame.probes[test::kLeftEdge], {255, 0, 0}));
        }
    }

    const std::string whilePaused = MadeBetween(frames, paused, stopping);
    const std::string afterStop = MadeBetween(frames, stopped);
    EXPECT_GE(whilePaused.size(), 20u);
    EXPECT_EQ(whilePaused, std::string(whilePaused.size(), 'L')) << "the paused picture changed";
    EXPECT_GE(afterStop.size(), 5u);
    EXPECT_EQ(afterStop, std::string(afterStop.size(), 'K')) << "not black after stop";
}

// "Repeat file": the first clip starts again after its end and the second
// never comes. "GrayScale" leaves only the brightness of every picture.
TEST_F(PlaybackEndToEnd, RepeatFilePlaysTheFirstClipAgainInGrey) {
    WriteStore("GrayScale=1\r\nRepeatFile=1\r\n");
    Client client(L"640x480");
    Start(client);
    // The sink empties the channel when the clip's graph stops, and the
    // same clip comes back.
    ASSERT_TRUE(ChannelShows("L-L-L"));
    ASSERT_TRUE(client.Frames(5));
    const std::vector<ClientFrame> frames = client.Stop();
    const std::string sequence = Sequence(frames, ClassifyGrey);
    EXPECT_TRUE(Contains(sequence, "KlKl")) << sequence;
    EXPECT_EQ(sequence.find_first_of("LTtQ"), std::string::npos) << sequence;
    // Each start of the clip follows the black of the stopped graph.
    EXPECT_GE(std::count(sequence.begin(), sequence.end(), 'l'), 2) << sequence;
}

// ---- screen and region entries ----------------------------------------------

// A window of the test's own above every other, painted in the four
// quadrants of the test pattern, so a grab of it classifies as 'Q'.
class PatternWindow {
public:
    explicit PatternWindow(RECT place) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &PatternWindow::Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QvPatternWindow";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"QvPatternWindow", L"",
                                   WS_POPUP | WS_VISIBLE, place.left, place.top, place.right - place.left,
                                   place.bottom - place.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        UpdateWindow(m_window);
    }
    ~PatternWindow() { DestroyWindow(m_window); }
    PatternWindow(const PatternWindow&) = delete;
    // Back above every window, the program's just shown one included.
    void Raise() const {
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        UpdateWindow(m_window);
    }
    PatternWindow& operator=(const PatternWindow&) = delete;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        const int midX = client.right / 2, midY = client.bottom / 2;
        const std::pair<RECT, Rgb> quadrants[] = {
            {{0, 0, midX, midY}, test::kPatternTopLeft},
            {{midX, 0, client.right, midY}, test::kPatternTopRight},
            {{0, midY, midX, client.bottom}, test::kPatternBottomLeft},
            {{midX, midY, client.right, client.bottom}, test::kPatternBottomRight},
        };
        for (const auto& [area, colour] : quadrants) {
            HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
            FillRect(dc, &area, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }

    HWND m_window = nullptr;
};

RECT ScreenRectangle() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The region frame of the program, when it is shown.
std::optional<RECT> ShownRegionFrame() {
    HWND frame = FindWindowW(L"TForm9", nullptr);
    if (!frame || !IsWindowVisible(frame)) return std::nullopt;
    RECT place{};
    GetWindowRect(frame, &place);
    return place;
}

class ScreenEndToEnd : public PlaybackEndToEnd {
protected:
    // The newest frame's header as the camera finds it in the channel.
    DibHeader FrameHeader(int32_t* bitmapSize = nullptr) {
        std::vector<uint8_t> pixels;
        TSharedData header{};
        m_channel->GetBuffer(pixels, header);
        if (bitmapSize) *bitmapSize = header.BitmapSize;
        return header.BitmapInfo.bmiHeader;
    }
    // Waits until the channel's frame is `width` x `height`, 24 bits.
    bool FrameOfSize(int32_t width, int32_t height) {
        return test::WaitFor([&] {
            const DibHeader header = FrameHeader();
            return header.biWidth == width && header.biHeight == height && header.biBitCount == 24;
        });
    }
    void Press(POINT button) { Click(m_program->Window(), button); }
    // The program's window comes up over the pattern in Wine's desktop,
    // whatever the pattern's z-order: it is minimised out of the way (its
    // buttons still take the clicks posted to them).
    bool PatternOnTopInChannel(const PatternWindow& pattern) {
        ShowWindow(m_program->Window(), SW_MINIMIZE);
        return test::WaitFor([&] {
            pattern.Raise();
            return ChannelPattern(*m_channel) == 'Q';
        }, 20000);
    }
};

// The entire screen, covered by the pattern: the channel gets whole frames
// of the screen's size, the client sees the pattern in place, and after Stop
// the last frame stays.
TEST_F(ScreenEndToEnd, ScreenEntryShowsTheWholeScreenAndKeepsTheLastFrameAfterStop) {
    const RECT screen = ScreenRectangle();
    PatternWindow pattern(screen);
    WriteStore("KeepAspectRatio=0\r\nStrechvideo=1\r\n", {{u"Entire screen", u"Screen", u""}});
    Client client(L"640x480");
    Start(client);
    ASSERT_TRUE(PatternOnTopInChannel(pattern));
    ASSERT_TRUE(FrameOfSize(screen.right, screen.bottom));
    int32_t bytes = 0;
    FrameHeader(&bytes);
    EXPECT_EQ(bytes, DibStride(screen.right, 24) * screen.bottom);
    EXPECT_FALSE(ShownRegionFrame()) << "a screen entry shows no frame";
    ASSERT_TRUE(client.Frames(5));

    ASSERT_TRUE(ClickTakesEffect(m_program->Window(), kStopButton));
    EXPECT_EQ(ChannelPattern(*m_channel), 'Q') << "the last frame is kept";
    ASSERT_TRUE(client.Frames(5));
    const std::vector<ClientFrame> frames = client.Stop();
    ASSERT_GE(frames.size(), 10u);
    // Every frame from the first of the pattern on shows it whole: Sequence
    // leaves out the frames that match nothing, so they are looked at here,
    // one by one (a torn or unread frame would be '?' or '!').
    std::string each;
    for (const ClientFrame& frame : frames) each += test::Classify(frame.probes);
    const size_t first = each.find('Q');
    ASSERT_NE(first, std::string::npos) << each;
    EXPECT_EQ(each.find_first_not_of('Q', first), std::string::npos) << each;
    EXPECT_EQ(each.find_first_of("LT"), std::string::npos) << each;
}

// A region exactly over the pattern window, 161 pixels wide: rows padded to
// 4 bytes, the frame 2 pixels outside it, the client sees only the pattern
// at the region's aspect ratio. The next entry closes the frame, Previous
// shows it again, Stop closes it.
TEST_F(ScreenEndToEnd, RegionEntryShowsOnlyTheRegionInsideItsFrameUntilTheNextEntryOrStop) {
    const RECT place{40, 40, 40 + 161, 40 + 121};
    PatternWindow pattern(place);
    WriteStore("KeepAspectRatio=1\r\nStrechvideo=0\r\nCropvideo=0\r\n",
               {{u"Screen region: 40,40,201,161", u"Region", u"40,40,201,161"}, {u"Entire screen", u"Screen", u""}});
    Client client(L"1280x720");
    Start(client);
    ASSERT_TRUE(ChannelShows("Q"));
    ASSERT_TRUE(FrameOfSize(161, 121));
    int32_t bytes = 0;
    const DibHeader header = FrameHeader(&bytes);
    EXPECT_EQ(bytes, 484 * 121) << "161 pixels make 483 bytes, padded to 484";
    EXPECT_EQ(header.biSizeImage, 484u * 121u);
    ASSERT_TRUE(test::WaitFor([] { return ShownRegionFrame().has_value(); }));
    const RECT frame = *ShownRegionFrame();
    EXPECT_EQ(frame.left, place.left - 2);
    EXPECT_EQ(frame.top, place.top - 2);
    EXPECT_EQ(frame.right, place.right + 2);
    EXPECT_EQ(frame.bottom, place.bottom + 2);
    const ULONGLONG regionShown = GetTickCount64();
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(5));

    Press(kNextButton);
    const RECT screen = ScreenRectangle();
    ASSERT_TRUE(FrameOfSize(screen.right, screen.bottom));
    EXPECT_TRUE(test::WaitFor([] { return !ShownRegionFrame(); })) << "the next entry closes the frame";
    Press(kPreviousButton);
    ASSERT_TRUE(FrameOfSize(161, 121));
    EXPECT_TRUE(test::WaitFor([] { return ShownRegionFrame().has_value(); }));
    Press(kStopButton);
    EXPECT_TRUE(test::WaitFor([] { return !ShownRegionFrame(); })) << "Stop closes the frame";

    const std::vector<ClientFrame> frames = client.Stop();
    int regionFrames = 0;
    for (const ClientFrame& seen : frames) {
        if (seen.tick <= regionShown || test::Classify(seen.probes) != 'Q') continue;
        ++regionFrames;
        // 161 x 121 kept in its aspect in 16:9 leaves bars at the sides.
        EXPECT_TRUE(test::IsBlack(seen.probes[test::kLeftEdge]));
    }
    EXPECT_GE(regionFrames, 3) << Sequence(frames);
}

// Users minimise the controller to get it out of the way while a region is
// captured: the frame stays shown around the region, and is still there
// when the window comes back.
TEST_F(ScreenEndToEnd, RegionFrameStaysShownWhileTheMainWindowIsMinimised) {
    WriteStore("", {{u"Screen region: 60,50,260,200", u"Region", u"60,50,260,200"}});
    m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
    ASSERT_TRUE(m_program->ReachMainWindow());
    ASSERT_TRUE(test::WaitFor([] { return ShownRegionFrame().has_value(); }));
    HWND window = m_program->Window();
    // Once the program's thread has answered a message sent after the
    // minimising, it has done all the minimising does.
    const auto settled = [&] {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) != 0;
    };
    // The window's minimise button, as the user presses it on the active window.
    SetForegroundWindow(window);
    for (const WPARAM command : {SC_MINIMIZE, SC_RESTORE, SC_MINIMIZE}) {
        SCOPED_TRACE(command == SC_MINIMIZE ? "minimised" : "restored");
        PostMessageW(window, WM_SYSCOMMAND, command, 0);
        ASSERT_TRUE(test::WaitFor([&] { return (IsIconic(window) != FALSE) == (command == SC_MINIMIZE); }));
        ASSERT_TRUE(settled());
        const std::optional<RECT> frame = ShownRegionFrame();
        ASSERT_TRUE(frame.has_value()) << "the frame is gone";
        EXPECT_EQ(frame->left, 58);
        EXPECT_EQ(frame->top, 48);
        EXPECT_EQ(frame->right, 262);
        EXPECT_EQ(frame->bottom, 202);
    }
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Stored files that could freeze or starve the program: an overlay entry of
// thousands of records, a region far larger than the screen and one at the
// integer limits. Each region grabs only the screen's part of it, its frame
// stands around that part, and the window keeps answering throughout; the
// composer keeps no more texts than the cameras draw.
TEST_F(ScreenEndToEnd, HugeStoredTextsAndRegionsLeaveTheWindowAnswering) {
    WriteStore("", {{u"Screen region: 0,0,30000,20000", u"Region", u"0,0,30000,20000"},
                    {u"Screen region: all", u"Region", u"-2147483648,-2147483648,2147483647,2147483647"}});
    {
        const std::vector<OverlayItem> many(5000, OverlayItem{u"many", u"Arial", 16, 255, 10, 10});
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(m_folder.Store()));
        ASSERT_TRUE(data.Write(std::string(kTextOverlayEntry), BuildOverlayStream(many)));
        ASSERT_TRUE(data.Close());
    }
    m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
    ASSERT_TRUE(m_program->ReachMainWindow());
    m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    HWND window = m_program->Window();

    // The window is to answer within 500 ms; the bound here only tells a
    // hang from an answer, with a margin no loaded machine needs.
    int unanswered = 0;
    const auto answering = [&](int grabs) {
        double last = -1;
        int seen = 0;
        return test::WaitFor([&] {
            DWORD_PTR ignored = 0;
            if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20000, &ignored)) ++unanswered;
            const double now = m_channel->GetSharedData().SampleTime;
            if (now != last) ++seen;
            last = now;
            return seen > grabs;
        });
    };
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const RECT around[] = {
        {std::max<LONG>(screen.left, 0) - 2, std::max<LONG>(screen.top, 0) - 2, std::min<LONG>(screen.right, 30000) + 2,
         std::min<LONG>(screen.bottom, 20000) + 2},
        {screen.left - 2, screen.top - 2, screen.right + 2, screen.bottom + 2},
    };
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        if (entry == 1) Press(kNextButton);
        EXPECT_TRUE(test::WaitFor([&] {
            const std::optional<RECT> frame = ShownRegionFrame();
            return frame && EqualRect(&*frame, &around[entry]);
        }, 10000)) << "the frame is not around the screen's part of the region";
        ASSERT_TRUE(answering(10));
        const DibHeader header = FrameHeader();
        EXPECT_GT(header.biWidth, 0);
        EXPECT_LE(header.biWidth, screen.right - screen.left);
        EXPECT_LE(header.biHeight, screen.bottom - screen.top);
    }
    EXPECT_EQ(unanswered, 0);

    // The composer, opened and closed, sends and stores what it kept.
    HWND preview = FindWindowExW(window, nullptr, L"QvColourPanel", nullptr);
    ASSERT_NE(preview, nullptr);
    PostMessageW(preview, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    HWND composer = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (composer = FindWindowW(L"TForm4", nullptr)) && IsWindowVisible(composer); }));
    HWND close = FindWindowExW(composer, nullptr, L"Button", L"Close");
    ASSERT_NE(close, nullptr);
    PostMessageW(composer, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED), reinterpret_cast<LPARAM>(close));
    ASSERT_TRUE(test::WaitFor([&] { return !IsWindowVisible(composer); }));
    std::vector<uint8_t> sent;
    m_channel->GetTextOverlay(&sent);
    EXPECT_EQ(ParseOverlayStream(sent).size(), kOverlayItemsDrawn);
    const std::string stored = m_folder.UnzipEntry(std::string(kTextOverlayEntry));
    EXPECT_EQ(ParseOverlayStream(std::vector<uint8_t>(stored.begin(), stored.end())).size(), kOverlayItemsDrawn);
}

// A region of no size (a click without a drag) writes no frame: the
// channel's frame is emptied and the client sees black.
TEST_F(ScreenEndToEnd, RegionOfNoSizeGivesBlack) {
    PatternWindow pattern(ScreenRectangle());
    WriteStore("", {{u"Entire screen", u"Screen", u""}, {u"Screen region: 300,200,300,200", u"Region", u"300,200,300,200"}});
    Client client(L"640x480");
    Start(client);
    ASSERT_TRUE(PatternOnTopInChannel(pattern));
    ASSERT_TRUE(client.Frames(3));
    Press(kNextButton);
    ASSERT_TRUE(ChannelShows("-"));
    const ULONGLONG emptied = GetTickCount64();
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(10));
    const std::vector<ClientFrame> frames = client.Stop();
    const std::string after = MadeBetween(frames, emptied);
    EXPECT_GE(after.size(), 5u);
    EXPECT_EQ(after, std::string(after.size(), 'K'));
}

// The picker as a user meets it: the playlist menu's "Add screen region",
// then the real mouse in the desktop. A drag either way gives the same
// region, a click without a drag an empty one; with "Add entire screen" the
// rows reach the store and come back after a restart.
TEST_F(ScreenEndToEnd, PickerDragsByTheRealMouseBecomeRowsThatSurviveARestart) {
    ASSERT_TRUE(m_program == nullptr);
    m_program = std::make_unique<test::Program>(m_folder);
    ASSERT_TRUE(m_program->ReachMainWindow());

    // "Add entire screen" and "Add screen region" are the third and fourth
    // items the keyboard reaches in the playlist's context menu.
    const auto menuClosed = [] {
        return test::WaitFor([] {
            HWND popup = FindWindowW(L"#32768", nullptr);
            return !popup || !IsWindowVisible(popup);
        });
    };
    test::Program::Keys(m_program->OpenPlaylistMenu(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    ASSERT_TRUE(menuClosed());
    const auto pick = [&](const std::string& mouse) {
        test::Program::Keys(m_program->OpenPlaylistMenu(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
        ASSERT_TRUE(test::WaitFor([] {
            HWND picker = FindWindowW(L"TForm6", nullptr);
            return picker && IsWindowVisible(picker);
        })) << "the picker did not open";
        // The desktop's own X window: its client pixels are the screen's.
        test::RunOnHost("w=$(xdotool search --name 'Default - Wine desktop' | head -n 1); " + mouse);
        EXPECT_TRUE(test::WaitFor([] {
            HWND picker = FindWindowW(L"TForm6", nullptr);
            return !picker || !IsWindowVisible(picker);
        })) << "the picker did not close on the release";
    };
    const std::string moveTo = "xdotool mousemove --sync --window $w ";
    pick(moveTo + "500 400; xdotool mousedown 1; " + moveTo + "300 240; " + moveTo + "100 80; xdotool mouseup 1");
    pick(moveTo + "100 80; xdotool mousedown 3; " + moveTo + "320 200; " + moveTo + "500 400; xdotool mouseup 3");
    pick(moveTo + "300 200; xdotool click 1");

    const std::vector<PlaylistEntry> expected = {
        {u"Entire screen", u"Screen", u""},
        {u"Screen region: 100,80,500,400", u"Region", u"100,80,500,400"},
        {u"Screen region: 100,80,500,400", u"Region", u"100,80,500,400"},
        {u"Screen region: 300,200,300,200", u"Region", u"300,200,300,200"},
    };
    for (int run = 0; run < 2; ++run) {
        PostMessageW(m_program->Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(m_program->Wait(), 0);
        const std::string stored = m_folder.UnzipEntry("playlist.txt");
        const std::vector<PlaylistEntry> rows =
            DecodePlaylist(std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
        ASSERT_EQ(rows.size(), expected.size()) << "run " << run;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Name, expected[i].Name) << "run " << run << " row " << i;
            EXPECT_EQ(rows[i].Type, expected[i].Type) << "run " << run << " row " << i;
            EXPECT_EQ(rows[i].Filename, expected[i].Filename) << "run " << run << " row " << i;
        }
        if (run == 1) break;
        // Loaded at the restart and saved again at its close.
        m_program = std::make_unique<test::Program>(m_folder);
        ASSERT_TRUE(m_program->ReachMainWindow());
    }
    m_program.reset();
}


// ---- entries that cannot be played ------------------------------------------

// Entries whose file is gone or damaged, or whose webcam fails while it
// plays: each ends as a finished entry would, and its row turns red.
class FailingEntries : public PlaybackEndToEnd {
protected:
    // The program has ended: the files the tests made go with their folder.
    void TearDown() override {
        PlaybackEndToEnd::TearDown();
        for (const wchar_t* made : {L"\\gone.avi", L"\\damaged.avi"}) DeleteFileW((m_folder.Path() + made).c_str());
    }
    void StartProgram() {
        m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
        ASSERT_TRUE(m_program->ReachMainWindow());
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, true);
    }
    std::u16string InFolder(const wchar_t* name) const {
        const std::wstring path = m_folder.Path() + L"\\" + name;
        return std::u16string(path.begin(), path.end());
    }
    // The pointer rests on the list: the program's tip comes up, as wide as
    // a line of text that names a row and the reason (a list without failed
    // rows has no hint).
    bool ReasonShownOverTheList() const {
        HWND list = FindWindowExW(m_program->Window(), nullptr, WC_LISTVIEWW, nullptr);
        RECT place{};
        GetWindowRect(list, &place);
        for (int x : {place.left + 40, place.left + 41}) test::MouseAt({x, place.top + 20});
        return ReasonShown();
    }
    bool ReasonShown() const {
        DWORD program = 0;
        GetWindowThreadProcessId(m_program->Window(), &program);
        return test::WaitFor([&] {
            HWND tip = nullptr;
            while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(tip, &owner);
                RECT shown{};
                GetWindowRect(tip, &shown);
                if (owner == program && IsWindowVisible(tip) && shown.right - shown.left > 300) return true;
            }
            return false;
        });
    }
    bool RowsAre(const std::string& colours) {
        std::string seen;
        if (test::WaitFor([&] { return (seen = test::PlaylistRowColours(m_program->Window())) == colours; }, 20000))
            return true;
        ADD_FAILURE() << "the rows are drawn " << seen << ", not " << colours;
        return false;
    }
};

// A missing file and a damaged one before the two clips, with "Repeat
// playlist": the clips play in turn, only the two rows that failed are red,
// and the list's hint tells why.
TEST_F(FailingEntries, AMissingOrDamagedFileEndsItsEntryAndTheListGoesOn) {
    const std::wstring damagedPath = m_folder.Path() + L"\\damaged.avi";
    {
        std::ofstream damaged(std::filesystem::path(damagedPath), std::ios::binary);
        damaged << "RIFF\x10\0\0\0AVI LIST garbage that no parser takes";
    }
    WriteStore("RepeatPlaylist=1\r\n", {{u"gone.avi", u"File", InFolder(L"gone.avi")},
                                         Clips()[0],
                                         {u"damaged.avi", u"File", InFolder(L"damaged.avi")},
                                         Clips()[1]});
    // Row 0 fails, the first clip plays; row 2 fails, the second plays; the
    // list wraps round past row 0 to the first clip again.
    StartProgram();
    ASSERT_TRUE(ChannelShows("LTL"));
    EXPECT_TRUE(RowsAre("rwrw"));
    ASSERT_TRUE(ReasonShownOverTheList());
    // The next clip starts only after the row before it has failed again:
    // the same reasons, and the hint under the resting pointer stays up.
    ASSERT_TRUE(ChannelShows(ChannelPattern(*m_channel) == 'L' ? "T" : "L"));
    EXPECT_TRUE(ReasonShown()) << "the hint went away when a row failed again";
}

// A list of nothing but missing files stops once each has failed, instead
// of trying them for ever: a file that turns up afterwards is not started.
TEST_F(FailingEntries, AListOfOnlyMissingFilesStops) {
    WriteStore("RepeatPlaylist=1\r\n", {{u"gone.avi", u"File", InFolder(L"gone.avi")},
                                         {u"also gone.avi", u"File", InFolder(L"also gone.avi")}});
    StartProgram();
    ASSERT_TRUE(RowsAre("rr"));
    const std::wstring clip = test::ExecutableFolder() + L"playback_media\\left_right.avi";
    const std::wstring gone = m_folder.Path() + L"\\gone.avi";
    ASSERT_TRUE(CopyFileW(clip.c_str(), gone.c_str(), FALSE));
    // Nothing can show that nothing will happen; a program still trying
    // would start the file within a frame's time, long before this ends.
    EXPECT_FALSE(test::WaitFor([&] { return ChannelPattern(*m_channel) == 'L'; }, 3000))
        << "the list went on after every entry failed";
    // The user starts it: it plays, and its row is white again.
    Click(m_program->Window(), kPreviousButton);
    Click(m_program->Window(), kPreviousButton);
    ASSERT_TRUE(ChannelShows("L"));
    EXPECT_TRUE(RowsAre("wr"));
}

// The test-pattern webcam fails while it plays, as an unplugged one does:
// its entry ends, the next one plays, and the device can be opened again.
TEST_F(FailingEntries, AWebcamThatFailsWhilePlayingEndsItsEntry) {
    ASSERT_TRUE(test::RegisterModule(L"test_pattern_camera.ax"));
    const int index = test::DeviceIndex(test::kTestPatternName);
    ASSERT_GE(index, 0);
    const std::wstring number = std::to_wstring(index);
    WriteStore("", {{u"Camera: Quorvelline Test Pattern", u"Cam", std::u16string(number.begin(), number.end())},
                    Clips()[0]});
    const win::UniqueHandle unplugged(CreateEventW(nullptr, TRUE, FALSE, test::kTestPatternFailEvent));
    ASSERT_TRUE(unplugged);
    StartProgram();
    ASSERT_TRUE(ChannelShows("Q"));
    SetEvent(unplugged.Get());
    ASSERT_TRUE(ChannelShows("L"));
    EXPECT_TRUE(RowsAre("rw"));
    ResetEvent(unplugged.Get());
    Click(m_program->Window(), kPreviousButton);
    ASSERT_TRUE(ChannelShows("Q"));
    EXPECT_TRUE(RowsAre("ww"));
}

}  // namespace
}  // namespace qv
