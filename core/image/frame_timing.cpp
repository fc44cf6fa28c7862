/*
 * Paces a frame stream and stamps its samples. A stream asks FrameDue, sleeps for FrameWaitMs
 * while the answer is no, then takes its slot from NextFrameSlot; that slot is the next call's
 * lastFrameTime and feeds FrameStamps::Next. CalculateFPS measures separately, from tick counts.
 */
#include "core/image/frame_timing.h"

#include <algorithm>

#include <limits>

#include "core/rounding.h"

namespace qv {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return b > 0 ? kMax : kMin;
    return result;
}

constexpr int32_t kWindowFrames = 25;

}  // namespace

bool FrameDue(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now) {
    return !(SaturatingAdd(lastFrameTime, avgTimePerFrame) > now);
}

// With due = 333,333 and now = 0 the wait is 33 - 1 = 32 ms.
int64_t FrameWaitMs(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now) {
    const int64_t due = SaturatingAdd(lastFrameTime, avgTimePerFrame);
    if (due <= now) return 1;
    // In whole milliseconds each, so that no difference can overflow.
    const int64_t untilDueMs = due / 10'000 - now / 10'000;
    return std::clamp<int64_t>(untilDueMs - 1, 1, kMaxFrameWaitMs);
}

FrameSlot NextFrameSlot(int64_t lastFrameTime, int64_t avgTimePerFrame, int64_t now) {
    if (lastFrameTime == 0 || avgTimePerFrame <= 0) return FrameSlot{now, 0};
    const int64_t next = SaturatingAdd(lastFrameTime, avgTimePerFrame);
    if (next >= now) return FrameSlot{next, 0};
    // With last = 100, duration = 10 and now = 135, next is 110, missed is 25 / 10 = 2 and the
    // slot is 130, so the schedule's phase is kept.
    const int64_t missed = (now - next) / avgTimePerFrame;  // no overflow: next < now
    return FrameSlot{next + missed * avgTimePerFrame, missed};
}

SampleTimes FrameStamps::Next(int64_t avgTimePerFrame, int64_t slot, std::optional<int64_t> streamTime) {
    if (!m_started) {
        m_started = true;
        m_firstSlot = slot;
    }
    int64_t sinceFirst = 0;
    if (slot > m_firstSlot && __builtin_sub_overflow(slot, m_firstSlot, &sinceFirst)) sinceFirst = kMax;
    const int64_t made = streamTime ? *streamTime : sinceFirst;
    // m_lastStart begins at -1, so the lower bound of the first stamp is 0.
    m_lastStart = std::max(made, SaturatingAdd(m_lastStart, 1));
    return SampleTimes{m_lastStart, SaturatingAdd(m_lastStart, std::max<int64_t>(avgTimePerFrame, 1))};
}

void CalculateFPS(FrameRateWindow& window, uint32_t tickCount) {
    if (window.FFrames == 0) window.FFrameStartTime = tickCount;
    // The 26th call closes the window, 25 intervals after the first; 1000 ms then give 25. The
    // count goes on to 26 and back to 0, so the next call opens a new window.
    if (window.FFrames == kWindowFrames) {
        window.FFrameEndTime = tickCount;
        const uint32_t elapsed = window.FFrameEndTime - window.FFrameStartTime;
        if (elapsed != 0)
            window.FFPS = RoundHalfEven(1000.0 / (static_cast<double>(elapsed) / kWindowFrames));
    }
    window.FFrames += 1;
    if (window.FFrames > kWindowFrames || window.FFrames < 0) window.FFrames = 0;
}

}  // namespace qv
