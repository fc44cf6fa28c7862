#include "filter/camera_schedule.h"

namespace qv {

void CameraSchedule::Restart() {
    Time1 = 0;
    m_retryDelayMs = 1;
    m_stamps.Restart();
}

void CameraSchedule::Running(IReferenceClock* clock, REFERENCE_TIME start) {
    ds::TAutoLock lock(m_clockLock);
    m_clock.Assign(clock);
    m_start = start;
    m_running = true;
}

void CameraSchedule::Halted() {
    ds::TAutoLock lock(m_clockLock);
    m_clock.Reset();
    m_running = false;
}

bool CameraSchedule::Due(REFERENCE_TIME frameDuration, REFERENCE_TIME now) {
    if (FrameDue(Time1, frameDuration, now)) return true;
    // Not yet: the streaming thread sleeps until shortly before the frame is
    // due instead of asking every millisecond.
    m_retryDelayMs = static_cast<DWORD>(FrameWaitMs(Time1, frameDuration, now));
    return false;
}

DWORD CameraSchedule::RetryDelayMs() {
    const DWORD delay = m_retryDelayMs;
    m_retryDelayMs = 1;
    return delay;
}

void CameraSchedule::Take(REFERENCE_TIME frameDuration, REFERENCE_TIME now) {
    // Slots follow each other at exactly one duration, so the waits' delays
    // (and a wait for a free buffer) are caught up instead of adding up.
    Time1 = NextFrameSlot(Time1, frameDuration, now).time;
}

std::optional<REFERENCE_TIME> CameraSchedule::StreamTime() {
    win::ComPtr<IReferenceClock> clock;
    REFERENCE_TIME start = 0;
    {
        ds::TAutoLock lock(m_clockLock);
        if (!m_running) return std::nullopt;
        clock = m_clock;
        start = m_start;
    }
    REFERENCE_TIME now = 0;
    if (!clock || FAILED(clock->GetTime(&now))) return std::nullopt;
    return now - start;
}

SampleTimes CameraSchedule::Stamp(REFERENCE_TIME frameDuration, std::optional<REFERENCE_TIME> madeAt) {
    return m_stamps.Next(frameDuration, Time1, madeAt);
}

}  // namespace qv
