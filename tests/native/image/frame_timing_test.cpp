#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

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
// within one duration of the time it went out, stamped from a clock or from
// the schedule. With stalls of 2.5 frames now and then, every slot of the
// minute is either delivered or skipped, no frame follows a stall in a
// burst, and the stamps keep up with the time.
TEST(FramePacing, AMinuteOfFramesKeepsTheRateAndTheStamps) {
    for (const int64_t duration : {int64_t{400'000}, int64_t{333'333}, int64_t{166'667}}) {
        for (const bool stalls : {false, true}) {
          for (const bool clock : {false, true}) {
            SCOPED_TRACE(testing::Message() << "duration " << duration << (stalls ? ", with stalls" : "")
                                            << (clock ? ", stream time" : ", schedule"));
            FrameStamps stamps;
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
                const int64_t runTime = now - (clock ? begin : firstSlot);
                const SampleTimes times = stamps.Next(duration, slot, clock ? std::optional(now - begin) : std::nullopt);
                ASSERT_LE(std::llabs(times.start - runTime), duration) << delivered;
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
}

// Each step is one frame: its duration, its slot in the pacing schedule and
// the stream time it was made at (none: the graph has no clock or does not run).
TEST(FramePacing, StampsFollowTheStreamTimeOrTheScheduleAndOnlyIncrease) {
    struct Step {
        int64_t duration;
        int64_t slot;
        std::optional<int64_t> streamTime;
        SampleTimes times;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } kCases[] = {
        {"the schedule from the run's first slot",
         {{400'000, 5'000'000, {}, {0, 400'000}},
          {400'000, 5'400'000, {}, {400'000, 800'000}},
          {400'000, 6'600'000, {}, {1'600'000, 2'000'000}}}},  // two slots skipped
        {"the stream time, also after a stall",
         {{333'333, 1'000, 10'000, {10'000, 343'333}},
          {333'333, 2'000, 345'000, {345'000, 678'333}},
          {333'333, 3'000, 3'700'000, {3'700'000, 4'033'333}}}},
        {"a stream time that stood still still moves on; one inside the last sample is taken",
         {{400'000, 1, 400'000, {400'000, 800'000}},
          {400'000, 2, 390'000, {400'001, 800'001}},
          {400'000, 3, 790'000, {790'000, 1'190'000}}}},
        {"frames made before the run's start time",
         {{400'000, 1, -30'000, {0, 400'000}}, {400'000, 2, -20'000, {1, 400'001}}}},
        {"a slower rate, then a faster one",
         {{400'000, 0, 0, {0, 400'000}},
          {1'000'000, 0, 350'000, {350'000, 1'350'000}},
          {166'667, 0, 1'400'001, {1'400'001, 1'566'668}}}},
        {"paused on the schedule, then running on the clock",
         {{400'000, 7'000'000, {}, {0, 400'000}},
          {400'000, 7'400'000, {}, {400'000, 800'000}},
          {400'000, 7'800'000, 120'000, {400'001, 800'001}},
          {400'000, 8'200'000, 2'000'000, {2'000'000, 2'400'000}}}},
        {"no duration still moves on", {{0, 9, {}, {0, 1}}, {-5, 10, {}, {1, 2}}, {0, 10, {}, {2, 3}}}},
        {"saturates at the end of time",
         {{kMax / 2, 0, kMax - 10, {kMax - 10, kMax}}, {400'000, 0, kMax, {kMax, kMax}}}},
    };
    for (const auto& c : kCases) {
        FrameStamps stamps;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(stamps.Next(step.duration, step.slot, step.streamTime), step.times) << c.what << ", frame " << i;
        }
        stamps.Restart();
        EXPECT_EQ(stamps.Next(400'000, 123, std::nullopt), (SampleTimes{0, 400'000})) << c.what << ", a new run";
    }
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
