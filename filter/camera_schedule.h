// When the camera's frames go out and the time stamps they carry. Frames are
// paced on the camera's own clock, one frame duration per slot (slots a
// stalled client missed are skipped, never sent in a burst). Samples are
// stamped as a capture device stamps them: with the stream time at which
// the frame was made while the graph runs on a clock, else with the frame's
// place in the schedule; stamps only ever increase within a run.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <optional>

#include "core/image/frame_timing.h"
#include "filter/base/com_object.h"
#include "platform/win/com_ptr.h"

namespace qv {

class CameraSchedule {
public:
    // A new run (the streaming thread starts, or the filter stopped): the
    // schedule and the stamps start again.
    void Restart();

    // The graph runs with `clock` (none: a graph without one) from stream
    // time 0 at `start`; and when it pauses or stops. Called by the filter's
    // state changes, from any thread.
    void Running(IReferenceClock* clock, REFERENCE_TIME start);
    void Halted();

    // Whether the next frame is due at `now` on the camera's clock. When it
    // is not, RetryDelayMs says how long to wait before asking again.
    bool Due(REFERENCE_TIME frameDuration, REFERENCE_TIME now);
    DWORD RetryDelayMs();
    // The frame that Due let through takes its slot.
    void Take(REFERENCE_TIME frameDuration, REFERENCE_TIME now);

    // The stamps of a frame made at stream time `madeAt` (StreamTime when it
    // was read from the channel); called once per delivered frame, on the
    // streaming thread.
    SampleTimes Stamp(REFERENCE_TIME frameDuration, std::optional<REFERENCE_TIME> madeAt);

    // The graph's stream time now; none unless the graph runs on a clock.
    std::optional<REFERENCE_TIME> StreamTime();

    REFERENCE_TIME Time1 = 0;  // the slot of the last frame let through, 0 at the start of a run

private:
    DWORD m_retryDelayMs = 1;  // until the next frame is due, as Due found it
    FrameStamps m_stamps;

    ds::TCriticalSection m_clockLock;  // around the three below; nothing else is taken while it is held
    win::ComPtr<IReferenceClock> m_clock;
    REFERENCE_TIME m_start = 0;
    bool m_running = false;
};

}  // namespace qv
