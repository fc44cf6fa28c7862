/*
 * Checks the two functions that place a source picture in an output area, StretchBitmapRect and
 * ResizeBitmapRect. Aspect 1 fits the whole picture in and leaves bars, 2 covers the area and lets
 * the picture stick out, and other values fill it without keeping the ratio. A table fixes exact
 * rectangles, rounding included, and a sweep over common sizes checks the centring.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "channel/shared_records.h"
#include "core/image/fit_geometry.h"

namespace qv {
namespace {

// The table and the sweep write the aspects as plain 1 and 2; the build stops if the constants
// change.
static_assert(kAspectKeep == 1 && kAspectCrop == 2);

struct FitCase {
    const char* name;
    int32_t sourceWidth, sourceHeight, width, height, aspect;
    FitRect stretch;  // StretchBitmapRect
    FitRect resize;   // ResizeBitmapRect
};

// left, top, width, height
const FitCase kFitCases[] = {
    {"same ratio halved, stretch", 640, 480, 320, 240, 0, {0, 0, 320, 240}, {0, 0, 320, 240}},
    {"same ratio halved, keep", 640, 480, 320, 240, 1, {0, 0, 320, 240}, {0, 0, 320, 240}},
    {"same ratio halved, crop", 640, 480, 320, 240, 2, {0, 0, 320, 240}, {0, 0, 320, 240}},
    {"wide into 4:3, keep: bars of 60 rows", 1280, 720, 640, 480, 1, {0, 60, 640, 360}, {0, 60, 640, 360}},
    {"wide into 4:3, crop at x = -106", 1280, 720, 640, 480, 2, {-106, 0, 853, 480}, {-106, 0, 853, 480}},
    {"wide into 4:3, stretch", 1280, 720, 640, 480, 0, {0, 0, 640, 480}, {0, 0, 640, 480}},
    {"PAL into 4:3, keep: bars of 10 columns", 720, 576, 320, 240, 1, {10, 0, 300, 240}, {10, 0, 300, 240}},
    {"PAL into 4:3, crop", 720, 576, 320, 240, 2, {0, -8, 320, 256}, {0, -8, 320, 256}},
    // 480 - 361 is odd: the stretch draws between equal margins (one row
    // more), the resize draws the rounded height.
    {"odd remainder, keep", 640, 361, 640, 480, 1, {0, 59, 640, 362}, {0, 59, 640, 361}},
    {"odd remainder, columns, keep", 361, 480, 640, 480, 1, {139, 0, 361, 480}, {139, 0, 361, 480}},
    // Ties go to even: 4:1 onto 10 columns is 2.5 rows, onto 14 columns 3.5.
    {"tie rounds down to even", 4, 1, 10, 10, 1, {0, 4, 10, 2}, {0, 4, 10, 2}},
    {"tie rounds up to even", 4, 1, 14, 14, 1, {0, 5, 14, 4}, {0, 5, 14, 4}},
    {"tall tie in crop", 2, 5, 3, 4, 2, {0, -2, 3, 8}, {0, -2, 3, 8}},
    {"tall into wide, keep", 2, 5, 3, 4, 1, {0, 0, 2, 4}, {0, 0, 2, 4}},
    {"unknown aspect stretches", 1280, 720, 640, 480, 3, {0, 0, 640, 480}, {0, 0, 640, 480}},
    {"negative aspect stretches", 1280, 720, 640, 480, -1, {0, 0, 640, 480}, {0, 0, 640, 480}},
    {"no picture", 0, 0, 320, 240, 1, {0, 0, 320, 240}, {0, 0, 320, 240}},
    {"one pixel, keep", 1, 1, 1042, 768, 1, {137, 0, 768, 768}, {137, 0, 768, 768}},
    {"a line far wider than tall, keep", 1'000'000, 1, 320, 240, 1, {0, 120, 320, 0}, {0, 120, 320, 0}},
    {"a line far wider than tall, crop", 1'000'000, 1, 320, 240, 2, {-119'999'840, 0, 240'000'000, 240},
     {-119'999'840, 0, 240'000'000, 240}},
};

TEST(FitGeometry, RectanglesOfBothFits) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StretchBitmapRect(c.sourceWidth, c.sourceHeight, c.width, c.height, c.aspect), c.stretch);
        EXPECT_EQ(ResizeBitmapRect(c.sourceWidth, c.sourceHeight, c.width, c.height, c.aspect), c.resize);
    }
}

// In crop mode the cut is even on both sides (within one pixel); in keep
// mode the bars are.
TEST(FitGeometry, CropAndBarsAreCentredForEveryOutputSize) {
    const int32_t kOutputs[][2] = {{320, 240}, {640, 480}, {768, 576}, {800, 600}, {1042, 768},
                                   {1280, 720}, {1280, 1024}, {1600, 1200}, {1920, 1080}};
    // They are both wider and narrower in shape than the outputs, so bars and cuts fall on the
    // columns in some pairs and on the rows in others.
    const int32_t kSources[][2] = {{1920, 1080}, {640, 480}, {720, 576}, {1366, 768}, {1, 1}, {3, 7}};
    for (const auto& out : kOutputs) {
        for (const auto& src : kSources) {
            for (int32_t aspect = 1; aspect <= 2; ++aspect) {
                for (const FitRect rect : {StretchBitmapRect(src[0], src[1], out[0], out[1], aspect),
                                           ResizeBitmapRect(src[0], src[1], out[0], out[1], aspect)}) {
                    SCOPED_TRACE(testing::Message() << src[0] << "x" << src[1] << " -> " << out[0] << "x"
                                                    << out[1] << " aspect " << aspect);
                    // For the crop to 853 columns left is -106 and right is 640 - 747 = -107, so
                    // the margins differ by the one pixel that an odd remainder cannot share.
                    const int32_t leftMargin = rect.left, rightMargin = out[0] - rect.Right();
                    const int32_t topMargin = rect.top, bottomMargin = out[1] - rect.Bottom();
                    EXPECT_LE(std::abs(leftMargin - rightMargin), 1);
                    EXPECT_LE(std::abs(topMargin - bottomMargin), 1);
                    if (aspect == 1) {
                        // No negative margin: the picture lies wholly inside the output.
                        EXPECT_GE(std::min({leftMargin, rightMargin, topMargin, bottomMargin}), 0);
                    } else {
                        // No positive margin: the output is covered to each edge.
                        EXPECT_LE(std::max({leftMargin, rightMargin, topMargin, bottomMargin}), 0);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qv
