// The Media Foundation player on its own, in a prefix that opens files as a
// stock Windows does: the MP4 files phones and recorders write, which
// DirectShow cannot open there, played into a channel of the test's own and
// read back from it. "count.mp4" shows its frame number in the brightness of
// its two halves, so every read of the channel says which frame is there.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/reader_player.h"
#include "tests/support/channel_reads_win.h"
#include "tests/support/child_process_win.h"
#include "tests/support/stock_windows_win.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using controller::Player;
using controller::ReaderPlayer;

constexpr wchar_t kTestChannel[] = L"QuorvellineReaderPlayerTest";
constexpr int kFrameMs = 40;  // count.mp4 is 25 frames a second
constexpr int kCountFrames = 250;  // 10 s

std::wstring Media(const wchar_t* name) { return test::ExecutableFolder() + L"stock_media\\" + name; }

// A window of the test's own that counts the player's notifications.
class NotifyWindow {
public:
    NotifyWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QvReaderPlayerTest";
        RegisterClassW(&windowClass);
        m_window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NotifyWindow() { DestroyWindow(m_window); }
    HWND Handle() const { return m_window; }
    int Notifications() const { return m_notifications; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == controller::kPlayerNotifyMessage) {
            if (auto* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                ++self->m_notifications;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND m_window = nullptr;
    int m_notifications = 0;
};

class ReaderPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(test::InStockWindowsPrefix()) << "runs only in the stock-Windows prefix the build sets up";
        ASSERT_TRUE(test::RemoveAnyContainerSplitter());
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    std::optional<int> FrameInChannel() { return test::CountClipFrame(m_channel); }

    bool ChannelShowsFrameNear(int frame) {
        return test::WaitFor([&] {
            const std::optional<int> shown = FrameInChannel();
            return shown && std::abs(*shown - frame) <= 1;
        }, 10000);
    }

    static DWORD Threads() {
        DWORD count = 0;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        THREADENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
        CloseHandle(snapshot);
        return count;
    }

    TSharedBitmap m_channel{kTestChannel, kFrameSectionSize, false};
    NotifyWindow m_window;
};

TEST_F(ReaderPlayerTest, OpensAnMp4ThatDirectShowCannotAndCuesItsFirstFramePaused) {
    ASSERT_FALSE(test::DirectShowDecodes(Media(L"count.mp4"))) << "DirectShow opens MP4 here: not a stock prefix";
    ReaderPlayer player(m_channel, m_window.Handle());
    ASSERT_TRUE(player.OpenFile(Media(L"count.mp4")));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.CurrentState(), Player::State::kPaused);
    EXPECT_NEAR(static_cast<double>(player.DurationMs()), kCountFrames * kFrameMs, kFrameMs);
    ASSERT_TRUE(ChannelShowsFrameNear(0)) << "the first frame is not in the channel";
    EXPECT_EQ(player.PositionMs(), 0);
    player.Stop();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.CurrentState(), Player::State::kStopped);
    EXPECT_FALSE(FrameInChannel()) << "a stopped player left its frame in the channel";
}

// The frames come at their own times: none before its time on the clock
// that Run started, in order, and the end is told once, after the last.
// Played from 7.6 s: the last 60 frames.
TEST_F(ReaderPlayerTest, FramesComeInOrderNeverBeforeTheirTimeAndTheEndIsToldOnce) {
    constexpr int kFrom = 190;
    ReaderPlayer player(m_channel, m_window.Handle());
    ASSERT_TRUE(player.OpenFile(Media(L"count.mp4")));
    ASSERT_TRUE(ChannelShowsFrameNear(0));
    player.SetPositionMs(kFrom * kFrameMs);
    ASSERT_TRUE(ChannelShowsFrameNear(kFrom));
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(player.Run());
    int last = kFrom, seen = 0;
    std::vector<Player::Event> events;
    ASSERT_TRUE(test::WaitFor([&] {
        if (const std::optional<int> frame = FrameInChannel(); frame && *frame != last) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            // The brightness reads one frame either way; the tick count has
            // a 16 ms step.
            EXPECT_LE((*frame - kFrom - 1) * kFrameMs, static_cast<int>(elapsed) + 16)
                << "frame " << *frame << " early";
            EXPECT_GE(*frame, last - 1) << "frames out of order";
            last = *frame;
            ++seen;
        }
        for (Player::Event event : player.TakeEvents()) events.push_back(event);
        return !events.empty();
    }, 30000)) << "the end was never told";
    EXPECT_GE(GetTickCount64() - start, static_cast<ULONGLONG>((kCountFrames - kFrom - 2) * kFrameMs))
        << "the file was played faster than its rate";
    EXPECT_EQ(events, std::vector<Player::Event>{Player::Event::kEnded});
    EXPECT_GE(last, kCountFrames - 2) << "the last frames never arrived";
    EXPECT_GE(seen, 10) << "hardly any frame reached the channel";
    EXPECT_TRUE(test::WaitFor([&] { return m_window.Notifications() == 1; })) << "the window was not told";
    // Nothing more after the end.
    EXPECT_TRUE(player.TakeEvents().empty());
    const ReaderPlayer::Counts counts = player.FrameCounts();
    // The first frame at the start, the one the seek landed on, and each
    // after it once, written or dropped.
    EXPECT_EQ(counts.written + counts.dropped, 2 + (kCountFrames - 1 - kFrom)) << counts.dropped << " dropped";
}

// Seeking, paused: the frame at the asked time shows at once, forwards and
// backwards, within one frame; the position says the asked time.
TEST_F(ReaderPlayerTest, ASeekLandsOnTheFrameOfTheAskedTime) {
    ReaderPlayer player(m_channel, m_window.Handle());
    ASSERT_TRUE(player.OpenFile(Media(L"count.mp4")));
    for (const int ms : {1000, 8000, 200, 5520, 9960, 0}) {
        player.SetPositionMs(ms);
        EXPECT_TRUE(ChannelShowsFrameNear(ms / kFrameMs)) << "after a seek to " << ms << " ms the channel shows "
                                                          << FrameInChannel().value_or(-1);
        EXPECT_NEAR(static_cast<double>(player.PositionMs()), ms, 1.0);
        EXPECT_EQ(player.CurrentState(), Player::State::kPaused);
    }
    // Running from a seek goes on from there.
    player.SetPositionMs(1600);
    ASSERT_TRUE(ChannelShowsFrameNear(40));
    player.Run();
    EXPECT_TRUE(ChannelShowsFrameNear(50));
    player.Pause();
    EXPECT_EQ(player.CurrentState(), Player::State::kPaused);
    const int64_t paused = player.PositionMs();
    EXPECT_GE(paused, 1600);
    EXPECT_FALSE(test::WaitFor([&] { return player.PositionMs() != paused; }, 300))
        << "the clock went on while paused";
}

// A decoder that keeps the last pictures and the end of the stream to
// itself (Wine's, for B-frames) still ends its file, about a second after
// its length, and Stop returns although a read never came back.
TEST_F(ReaderPlayerTest, AFileWhoseDecoderNeverEndsIsStillToldEndedAndStops) {
    ReaderPlayer player(m_channel, m_window.Handle());
    ASSERT_TRUE(player.OpenFile(Media(L"bframes.mp4")));
    ASSERT_TRUE(player.Run());
    std::vector<Player::Event> events;
    ASSERT_TRUE(test::WaitFor([&] {
        for (Player::Event event : player.TakeEvents()) events.push_back(event);
        return !events.empty();
    })) << "the end was never told";
    EXPECT_EQ(events.front(), Player::Event::kEnded);
    player.Stop();
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(ReaderPlayerTest, FilesItCannotReadAreRefusedWithNothingLeftOpen) {
    const wchar_t* refused[] = {L"truncated.mp4", L"noise.mp4", L"missing.mp4"};
    ReaderPlayer player(m_channel, m_window.Handle());
    for (const wchar_t* name : refused) {
        EXPECT_FALSE(player.OpenFile(Media(name))) << "opened " << std::string(name, name + wcslen(name));
        EXPECT_FALSE(player.IsOpen());
        EXPECT_EQ(player.DurationMs(), 0);
        EXPECT_FALSE(player.Run());
    }
}

// Opening, playing and stopping again and again, and letting a player go
// while it plays, leaves no thread or handle behind.
TEST_F(ReaderPlayerTest, FiftyRoundsLeaveNoThreadOrHandleBehind) {
    const auto round = [&] {
        ReaderPlayer player(m_channel, m_window.Handle());
        ASSERT_TRUE(player.OpenFile(Media(L"left_right.mp4")));
        ASSERT_TRUE(player.Run());
        player.Stop();
        ASSERT_TRUE(player.OpenFile(Media(L"count.mp4")));
        ASSERT_TRUE(player.Run());
        // Destroyed while running.
    };
    // The first round loads the system's decoders for good.
    round();
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    const DWORD threads = Threads();
    for (int i = 0; i < 50; ++i) round();
    // Media Foundation's own work queue threads end a little after the last
    // shutdown: wait for the counts to come back rather than read them once.
    DWORD handlesAfter = 0, threadsAfter = 0;
    test::WaitFor([&] {
        GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
        threadsAfter = Threads();
        return handlesAfter <= handles && threadsAfter <= threads;
    }, 10000);
    EXPECT_LE(handlesAfter, handles) << "handles grew over 50 rounds";
    EXPECT_LE(threadsAfter, threads) << "threads grew over 50 rounds";
}

}  // namespace
}  // namespace qv
