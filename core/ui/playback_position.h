// The little a position bar needs of a playback graph. The real graph
// implements it; tests drive the bar with a fake.
#pragma once

#include <cstdint>

namespace qv::ui {

class PlaybackPosition {
public:
    virtual ~PlaybackPosition() = default;
    // Milliseconds; 0 when nothing with a length is loaded.
    virtual int64_t PositionMs() = 0;
    virtual int64_t DurationMs() = 0;
    virtual bool IsPaused() = 0;
    virtual void SetPositionMs(int64_t position) = 0;
};

}  // namespace qv::ui
