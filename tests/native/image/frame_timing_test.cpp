#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/image/diagnostic_lines.h"
#include "core/image/frame_timing.h"

namespace qv {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(FramePacing, FrameIsDueOneDurationAfterTheLast) {
    const struct {
        int64_t last, duration, now;
        bool due;
    } kCases[] = {
        {0, 400'000, 5'000'000'000, true},  // a run's first frame goes at once
        {1'000'000, 400'000, 1'399'999, false},
        {1'000'000, 400'000, 1'400'000, true},
        {1'000'000, 0, 1'000'000, true},
        {1'000'000, -5, 1'000'000, true},
        {1'000'000, kMax, kMax - 1, false},  // no overflow into "due"
        {kMax, kMax, kMax, true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FrameDue(c.last, c.duration, c.now), c.due) << c.last << " + " << c.duration << " vs " << c.now;
}

// Waits end a millisecond before the frame is due and never last long.
TEST(FramePacing, WaitsEndJustBeforeTheFrameIsDue) {
    const struct {
        int64_t last, duration, now, waitMs;
    } kCases[] = {
        {1'000'000, 333'333, 1'000'000, 32},    // 33.3 ms to go
        {1'000'000, 333'333, 1'300'000, 2},     // 3.3 ms to go
        {1'000'000, 333'333, 1'320'000, 1},     // 1.3 ms to go
        {1'000'000, 333'333, 1'333'333, 1},     // due
        {1'000'000, 100'000'000, 1'000'000, kMaxFrameWaitMs},
        {kMax - 10, kMax, -kMax, kMaxFrameWaitMs},  // no overflow
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FrameWaitMs(c.last, c.duration, c.now), c.waitMs) << c.last << " + " << c.duration << " vs " << c.now;
}

TEST(FramePacing, SlotsAdvanceByTheDurationAndSkipWhatWasMissed) {
    const struct {
        int64_t last, duration, now;
        FrameSlot slot;
    } kCases[] = {
        {0, 400'000, 5'000'000'000, {5'000'000'000, 0}},      // a run's first frame: its own moment
        {1'000'000, 400'000, 1'400'000, {1'400'000, 0}},      // exactly on time
        {1'000'000, 400'000, 1'410'000, {1'400'000, 0}},      // late by a poll: the schedule stays
        {1'000'000, 400'000, 1'799'999, {1'400'000, 0}},      // late by almost a frame: still no skip
        {1'000'000, 400'000, 1'800'000, {1'800'000, 1}},      // a whole frame behind: one slot skipped
        {1'000'000, 400'000, 3'000'001, {3'000'000, 4}},      // a stall: the latest slot, never a burst
        {1'000'000, 0, 1'234'567, {1'234'567, 0}},            // no duration: every frame at once
        {1'000'000, -5, 1'234'567, {1'234'567, 0}},
        {kMax - 10, 400'000, kMax, {kMax, 0}},                // saturates instead of overflowing
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NextFrameSlot(c.last, c.duration, c.now), c.slot) << c.last << " + " << c.duration << " at " << c.now;
}

// A streaming loop as the pin runs it, simulated for a minute: it polls every
// millisecond and each frame costs a varying part of the interval. The
// delivered rate must be the asked one within 1%, and each frame's stamp
// (its number times the duration) within one duration of the time it went
// out. With stalls of 2.5 frames now and then, every slot of the minute is
// either delivered or skipped, and no frame follows a stall in a burst.
TEST(FramePacing, AMinuteOfFramesKeepsTheRateAndTheStamps) {
    for (const int64_t duration : {int64_t{400'000}, int64_t{333'333}, int64_t{166'667}}) {
        for (const bool stalls : {false, true}) {
            SCOPED_TRACE(testing::Message() << "duration " << duration << (stalls ? ", with stalls" : ""));
            constexpr int64_t kPoll = 10'000;  // 1 ms
            const int64_t begin = 987'654'321;
            int64_t now = begin, slot = 0, delivered = 0, skipped = 0, firstSlot = 0, lastOut = 0;
            uint32_t noise = 1;
            while (now - begin < 600'000'000) {
                if (!FrameDue(slot, duration, now)) {
                    now += kPoll;
                    continue;
                }
                const FrameSlot next = NextFrameSlot(slot, duration, now);
                if (slot == 0) firstSlot = next.time;
                slot = next.time;
                skipped += next.skipped;
                if (!stalls) {
                    ASSERT_LE(std::llabs((now - firstSlot) - delivered * duration), duration) << delivered;
                }
                if (delivered > 0) {
                    ASSERT_GE(now - lastOut, duration / 10) << "burst at frame " << delivered;
                }
                lastOut = now;
                ++delivered;
                // Work: 10 to 90% of a frame.
                noise = noise * 1664525u + 1013904223u;
                now += duration / 10 + static_cast<int64_t>(noise >> 8) % (duration * 8 / 10);
                if (stalls && delivered % 97 == 0) now += duration * 5 / 2;
            }
            const double asked = 600'000'000.0 / static_cast<double>(duration);
            if (stalls) {
                EXPECT_GT(skipped, 0);
                EXPECT_NEAR(static_cast<double>(delivered + skipped), asked, 2.0);
            } else {
                EXPECT_EQ(skipped, 0);
                EXPECT_NEAR(static_cast<double>(delivered), asked, asked * 0.01);
            }
        }
    }
}

TEST(FramePacing, SampleTimesFollowTheFrameNumber) {
    const struct {
        int32_t frame;
        int64_t duration;
        SampleTimes times;
    } kCases[] = {
        {0, 400'000, {0, 400'000}},
        {3, 400'000, {1'200'000, 1'600'000}},
        {7, 333'333, {2'333'331, 2'666'664}},
        {9, 0, {0, 0}},
        {std::numeric_limits<int32_t>::max(), kMax / 2, {kMax, kMax}},
    };
    for (const auto& c : kCases) EXPECT_EQ(FrameSampleTimes(c.frame, c.duration), c.times) << c.frame;
}

// 26 calls measure 25 intervals; the value appears after the 26th call, and
// the 27th starts a new window.
TEST(FrameRate, MeasuresTwentyFiveIntervals) {
    const struct {
        uint32_t start, interval;
        int32_t fps;
    } kCases[] = {
        {1000, 40, 25},
        {1000, 50, 20},
        {0xFFFF'FF00u, 40, 25},  // the tick count wraps inside the window
        {1000, 3, 333},
    };
    for (const auto& c : kCases) {
        FrameRateWindow window;
        uint32_t tick = c.start;
        for (int frame = 1; frame <= 25; ++frame, tick += c.interval) {
            CalculateFPS(window, tick);
            EXPECT_EQ(window.FFPS, 0) << frame;
        }
        CalculateFPS(window, tick);
        EXPECT_EQ(window.FFPS, c.fps);
        EXPECT_EQ(window.FFrames, 0);
        CalculateFPS(window, tick + 7);
        EXPECT_EQ(window.FFrameStartTime, tick + 7);
    }
}

TEST(FrameRate, WindowOfNoTimeKeepsTheLastValue) {
    FrameRateWindow window;
    window.FFPS = 30;
    for (int frame = 0; frame < 26; ++frame) CalculateFPS(window, 5000);
    EXPECT_EQ(window.FFPS, 30);
}

TEST(DiagnosticText, FourLinesAtTheirPlaces) {
    DibHeader input{};
    input.biWidth = 640;
    input.biHeight = 480;
    const auto lines = DiagnosticLines(input, 320, 240, 5, 0);
    EXPECT_EQ(lines[0].text, u"Input resolution: 640x480");
    EXPECT_EQ(lines[1].text, u"Output resolution: 320x240");
    EXPECT_EQ(lines[2].text, u"Interpolation mode: 5");
    EXPECT_EQ(lines[3].text, u"FPS: 0");
    const int32_t kTops[] = {15, 30, 45, 60};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].x, 10);
        EXPECT_EQ(lines[i].y, kTops[i]);
    }
    input.biHeight = -1080;
    input.biWidth = 1920;
    EXPECT_EQ(DiagnosticLines(input, 1920, 1080, 7, 1234).at(0).text, u"Input resolution: 1920x-1080");
    EXPECT_EQ(DiagnosticLines(input, 1920, 1080, -2147483647 - 1, 1234).at(2).text,
              u"Interpolation mode: -2147483648");
}

}  // namespace
}  // namespace qv
