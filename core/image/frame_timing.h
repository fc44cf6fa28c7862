// The camera's frame timing: when the next frame may go out, the time stamps
// of a frame, and the measured frame rate shown in the diagnostic lines.
// Times are 100-ns units except the tick counts, which are milliseconds.
#pragma once

#include <cstdint>
#include <optional>

namespace qv {

// Whether a frame may be let through: not before one frame duration has
// passed since the last one was (`lastFrameTime`, 0 at the start of a run).
// A duration of 0 or less lets every frame through. Durations come from
// whatever media type a client connected with, so the sum saturates rather
// than overflowing.
bool FrameDue(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now);

// How long a stream whose next frame is not yet due may wait before asking
// again, in milliseconds: until a millisecond before the frame is due (a wait
// may overshoot; the last millisecond is asked for in steps of one), at least
// 1, and at most kMaxFrameWaitMs, so that a new frame rate takes effect soon.
inline constexpr int64_t kMaxFrameWaitMs = 50;
int64_t FrameWaitMs(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now);

// The slot of the frame that `FrameDue` just let through, given the slot of
// the last one (`lastFrameTime`, 0 at the start of a run). Slots follow each
// other at exactly one frame duration, so a frame let through late does not
// push the following ones back: over time the rate is the format's. When the
// stream has fallen more than a whole duration behind (a stalled client, a
// busy machine), the slots it missed are skipped, never delivered in a burst;
// `skipped` counts them. The first
// frame of a run, and any duration of 0 or less, takes `now` as its slot.
struct FrameSlot {
    int64_t time = 0;
    int64_t skipped = 0;
    bool operator==(const FrameSlot&) const = default;
};
FrameSlot NextFrameSlot(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now);

struct SampleTimes {
    int64_t start = 0;
    int64_t stop = 0;
    bool operator==(const SampleTimes&) const = default;
};

// The time stamps of one run's samples, as a capture device gives them. A
// frame is stamped with the stream time at which it was made when there is
// one (the graph has a clock and runs), so that after a stall the stamps go
// on from the clock instead of staying behind it for good; without one, with
// its slot's place in the pacing schedule, counted from the run's first
// slot. Either way a sample never starts before the run (0) nor at or before
// the last one started, so stamps only increase, also when the rate changes
// or the time's source does; each lasts one frame duration (at least one
// unit).
class FrameStamps {
public:
    SampleTimes Next(int64_t avgTimePerFrame, int64_t slot, std::optional<int64_t> streamTime);
    // A new run: stamps start at 0 again.
    void Restart() { *this = FrameStamps{}; }

private:
    bool m_started = false;
    int64_t m_firstSlot = 0;
    int64_t m_lastStart = -1;
};

// The frame-rate window: 25 frame intervals are measured, a new value every
// 26 frames.
struct FrameRateWindow {
    int32_t FFrames = 0;
    uint32_t FFrameStartTime = 0;
    uint32_t FFrameEndTime = 0;
    int32_t FFPS = 0;
};

// Once per frame, with the system tick count. The tick count wraps after
// 49.7 days; the window's length is taken modulo 2^32 so a wrap inside it
// does not matter. A window of 0 ms leaves FFPS as it was.
void CalculateFPS(FrameRateWindow& window, uint32_t tickCount);

}  // namespace qv
