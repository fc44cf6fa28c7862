// The whole road as a user and a call program meet it: Quorvelline.exe, a
// copy in a folder of its own with a stored playlist of the two generated
// clips, started with "-autoplay", and a separate capture client reading
// the camera. What the client receives shows the repeat rules, pause and
// stop, and the video settings; each test is one run of the program.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/program_copy_win.h"

namespace qv {
namespace {

using test::ChannelPattern;
using test::Client;
using test::ClientFrame;
using test::ProbeSamples;
using test::Rgb;

// Client coordinates of the transport buttons on the main window.
constexpr POINT kPauseButton = {110, 318};
constexpr POINT kStopButton = {141, 318};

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

    // The copy's store: the two clips as its playlist, `settings` as its "settings.ini".
    void WriteStore(const std::string& settings) {
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(m_folder.Store()));
        const auto clip = [](const wchar_t* name) {
            const std::wstring path = test::ExecutableFolder() + L"playback_media\\" + name;
            return std::u16string(path.begin(), path.end());
        };
        const std::vector<PlaylistEntry> entries = {
            {u"left_right.avi", u"File", clip(L"left_right.avi")},
            {u"top_bottom.avi", u"File", clip(L"top_bottom.avi")},
        };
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

    // Waits until the channel shows each pattern of `patterns` in turn.
    bool ChannelShows(const std::string& patterns, DWORD timeoutMs = 20000) {
        for (char pattern : patterns)
            if (!test::WaitFor([&] { return ChannelPattern(*m_channel) == pattern; }, timeoutMs)) {
                ADD_FAILURE() << "the channel never showed " << pattern << " of " << patterns;
                return false;
            }
        return true;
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
    Click(m_program->Window(), kPauseButton);
    const ULONGLONG paused = GetTickCount64();
    // Three seconds of frames: twice a clip's length.
    ASSERT_TRUE(client.Frames(30));
    Click(m_program->Window(), kStopButton);
    const ULONGLONG stopped = GetTickCount64();
    ASSERT_TRUE(ChannelShows("-"));
    ASSERT_TRUE(client.Frames(10));
    const std::vector<ClientFrame> frames = client.Stop();
    const std::string sequence = Sequence(frames);
    EXPECT_TRUE(Contains(sequence, "LTLK")) << sequence;

    std::string whilePaused, afterStop;
    for (const ClientFrame& frame : frames) {
        const char pattern = test::Classify(frame.probes);
        if (frame.tick > paused + 500 && frame.tick < stopped) whilePaused += pattern;
        if (frame.tick > stopped + 1000) afterStop += pattern;
        if (pattern == 'L') {
            EXPECT_TRUE(test::Like(frame.probes[test::kLeftEdge], {255, 0, 0}));
        }
    }
    EXPECT_GE(whilePaused.size(), 20u);
    EXPECT_EQ(whilePaused, std::string(whilePaused.size(), 'L')) << "the paused picture changed";
    EXPECT_FALSE(afterStop.empty());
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

}  // namespace
}  // namespace qv
