// The camera's frame timing: when the next frame may go out, the time stamps
// of a frame, and the measured frame rate shown in the diagnostic lines.
// Times are 100-ns units except the tick counts, which are milliseconds.
#pragma once

#include <cstdint>

namespace qv {

// Whether a frame may be let through: not before one frame duration has
// passed since the last one was (`lastFrameTime`, 0 at the start of a run).
// A duration of 0 or less lets every frame through. Durations come from
// whatever media type a client connected with, so the sum saturates rather
// than overflowing.
bool FrameDue(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now);

struct SampleTimes {
    int64_t start = 0;
    int64_t stop = 0;
    bool operator==(const SampleTimes&) const = default;
};

// Start frameNumber x duration, stop one duration later (saturating).
SampleTimes FrameSampleTimes(int32_t frameNumber, int64_t avgTimePerFrame);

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
