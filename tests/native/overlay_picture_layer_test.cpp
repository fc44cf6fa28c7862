// The overlay's pictures as a camera draws them: placed on the camera
// picture as texts are, scaled with the picture's height, and drawn from a
// block only while the block holds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "channel/overlay_picture_layer.h"

namespace qv {
namespace {

OverlayPicture Solid(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t alpha) {
    OverlayPicture placed{left, top, {width, height, {}}};
    for (int32_t i = 0; i < width * height; ++i) placed.picture.pixels.insert(placed.picture.pixels.end(), {0, 0, 255, alpha});
    return placed;
}

TEST(OverlayPicturePlace, TheCentreIsMappedAndTheSizeFollowsTheHeight) {
    struct Case {
        OverlayPicture placed;
        int32_t width, height;
        PicturePlace expected;
    };
    const Case cases[] = {
        // At the canvas's own scale a picture stays where it was put.
        {Solid(0, 0, 100, 50, 255), 640, 480, {0, 0, 100, 50}},
        {Solid(540, 430, 100, 50, 255), 640, 480, {540, 430, 100, 50}},
        // Twice the height: twice the size, the centre (50, 25) at (100, 50).
        {Solid(0, 0, 100, 50, 255), 1280, 960, {0, 0, 200, 100}},
        // 16:9: the size follows the height (1.5), the centre each axis:
        // (590, 455) lands at (1180, 682.5 → 682), less half the size.
        {Solid(540, 430, 100, 50, 255), 1280, 720, {1105, 644, 150, 75}},
        // Half the size; an odd width rounds as texts do; a picture shrunk
        // to nothing keeps a pixel.
        {Solid(10, 20, 3, 4, 255), 320, 240, {5, 10, 2, 2}},
        {Solid(10, 20, 1, 1, 255), 160, 120, {2, 5, 1, 1}},
        // Places far outside the canvas stay far outside, without overflow.
        {Solid(INT32_MAX, INT32_MIN, 2, 2, 255), 640, 480, {2147483646, -2147483648LL, 2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOverlayPicture(c.placed, c.width, c.height), c.expected)
            << c.placed.left << "," << c.placed.top << " on " << c.width << "x" << c.height;
    EXPECT_EQ(PlaceOverlayPicture(Solid(0, 0, 1, 1, 255), 0, 480), PicturePlace{});
}

uint8_t RedAt(Bgr24Bitmap& image, int32_t x, int32_t y) { return image.View().Row(y)[x * 3 + 2]; }

TEST(OverlayPictureLayer, DrawsWhatTheBlockHoldsAtEverySize) {
    const std::vector<OverlayPicture> pictures = {Solid(0, 0, 64, 48, 255), Solid(320, 240, 2, 2, 128)};
    OverlayPictureLayer layer;
    layer.SetBlock(BuildPictureBlock(pictures, 7));
    ASSERT_FALSE(layer.Empty());
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{160, 120}}) {
        Bgr24Bitmap image(width, height);
        layer.Draw(image.View());
        const PicturePlace first = PlaceOverlayPicture(pictures[0], width, height);
        const auto left = static_cast<int32_t>(first.left), top = static_cast<int32_t>(first.top);
        EXPECT_EQ(RedAt(image, left, top), 255) << width;
        EXPECT_EQ(RedAt(image, left + first.width - 1, top + first.height - 1), 255) << width;
        EXPECT_EQ(RedAt(image, left + first.width, top), 0) << width;
        EXPECT_EQ(RedAt(image, left, top + first.height), 0) << width;
        // The half-transparent one, over black.
        const PicturePlace second = PlaceOverlayPicture(pictures[1], width, height);
        EXPECT_EQ(RedAt(image, static_cast<int32_t>(second.left), static_cast<int32_t>(second.top)), 128) << width;
    }

    // A block of the same sequence is not read again; a new one is, and a
    // block that is no block takes the pictures away.
    layer.SetBlock(BuildPictureBlock({}, 7));
    EXPECT_FALSE(layer.Empty());
    layer.SetBlock(BuildPictureBlock({}, 8));
    EXPECT_TRUE(layer.Empty());
    layer.SetBlock(BuildPictureBlock(pictures, 9));
    EXPECT_FALSE(layer.Empty());
    layer.SetBlock(std::vector<uint8_t>(10, 0xFF));
    EXPECT_TRUE(layer.Empty());
    Bgr24Bitmap image(64, 48);
    layer.Draw(image.View());
    EXPECT_EQ(RedAt(image, 0, 0), 0);
}

// A picture scaled far beyond the camera picture costs only what shows:
// the largest picture, centred on the canvas, at the largest height.
TEST(OverlayPictureLayer, APictureLargerThanTheImageIsScaledOnlyWhereItShows) {
    OverlayPictureLayer layer;
    layer.SetBlock(BuildPictureBlock(std::vector{Solid(-640, -300, kMaxOverlayPictureWidth, kMaxOverlayPictureHeight, 255)}, 1));
    Bgr24Bitmap image(1920, 1080);
    layer.Draw(image.View());
    EXPECT_EQ(RedAt(image, 0, 0), 255);
    EXPECT_EQ(RedAt(image, 1919, 1079), 255);
}

}  // namespace
}  // namespace qv
