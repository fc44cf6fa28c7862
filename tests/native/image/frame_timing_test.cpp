#include <gtest/gtest.h>

#include <cstdint>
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
