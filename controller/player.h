// What the main window plays an entry with. A player puts its source's
// frames into the frame channel and is driven by the transport buttons, the
// position bar and the playlist; each engine (a DirectShow graph, Media
// Foundation's source reader) is one implementation.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controller/capture_graph.h"
#include "core/ui/playback_position.h"

namespace qv::controller {

// A player's events are waiting to be taken when the window it was made
// for gets this message (a DirectShow graph's own notification).
inline constexpr UINT kPlayerNotifyMessage = kGraphNotifyMessage;

class Player : public ui::PlaybackPosition {
public:
    enum class State { kStopped, kPaused, kRunning };
    // What the window is told of: the source played to its end, or stopped
    // with an error (a file damaged further in, a webcam unplugged).
    enum class Event { kEnded, kFailed };

    // Opens a file and cues it at its start, paused, its first frame in the
    // channel where the engine can show it; false when this engine cannot
    // open or decode the file (nothing is left open then).
    virtual bool OpenFile(const std::wstring& path) = 0;
    // False when nothing is open or it cannot run.
    virtual bool Run() = 0;
    virtual void Pause() = 0;
    // Stops and lets go of what was open; the channel's frame is emptied.
    virtual void Stop() = 0;
    virtual State CurrentState() = 0;
    // Whether something is open.
    virtual bool IsOpen() const = 0;
    // The events since the last call, oldest first.
    virtual std::vector<Event> TakeEvents() = 0;

    bool IsPaused() override { return CurrentState() == State::kPaused; }
};

}  // namespace qv::controller
