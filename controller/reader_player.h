// Files played through Media Foundation: the source reader decodes the
// first video stream with the system's own decoders, and a pacing thread of
// the player's own writes each frame into the channel at its presentation
// time. Frames that come too late are dropped, not queued.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/player.h"
#include "platform/win/unique_handle.h"

namespace qv {
class TSharedBitmap;
}

namespace qv::controller {

class ReaderPlayer final : public Player {
public:
    // Writes into `channel`, which outlives the player, and tells
    // `notifyWindow` of its events with kPlayerNotifyMessage.
    ReaderPlayer(TSharedBitmap& channel, HWND notifyWindow);
    ~ReaderPlayer() override;
    ReaderPlayer(const ReaderPlayer&) = delete;
    ReaderPlayer& operator=(const ReaderPlayer&) = delete;

    bool OpenFile(const std::wstring& path) override;
    bool Run() override;
    void Pause() override;
    void Stop() override;
    State CurrentState() override;
    bool IsOpen() const override;
    std::vector<Event> TakeEvents() override;

    int64_t PositionMs() override;
    int64_t DurationMs() override;
    void SetPositionMs(int64_t position) override;

    // Frames written and dropped since the file was opened, and how late
    // each write came after its frame's time, in whole milliseconds (the
    // last bin: that late or later); for measuring.
    struct Counts {
        int64_t written = 0;
        int64_t dropped = 0;
        std::array<int64_t, 101> lateMs{};
    };
    Counts FrameCounts();

private:
    struct Session;  // the open file: reader, format, pacing state
    static DWORD WINAPI ThreadEntry(void* self);
    // Tells the end when the clock ran past the file while no read came back.
    static void CALLBACK WatchEnd(void* self, BOOLEAN);
    void Pace();
    void Post(Event event);

    TSharedBitmap& m_channel;
    HWND m_notifyWindow;
    bool m_started = false;  // Media Foundation started for this player
    // Guards the session's commands and clock between the window's thread
    // and the pacing thread.
    std::mutex m_lock;
    std::unique_ptr<Session> m_session;
    std::vector<Event> m_events;
    win::UniqueHandle m_wake;  // auto-reset: a command is waiting
    win::UniqueHandle m_thread;
    HANDLE m_watch = nullptr;  // the end's watch, a timer-queue timer (deleted by Stop)
};

}  // namespace qv::controller
