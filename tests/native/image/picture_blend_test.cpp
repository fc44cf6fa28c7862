// A picture with alpha over the camera's 24-bit picture: golden pixels of the
// blend, and the picture's parts outside the image left out wherever it lies.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/image/picture_blend.h"

namespace qv {
namespace {

using Bgr = std::array<uint8_t, 3>;

// A bottom-up image (as the camera's samples are) of one colour.
Bgr24Bitmap Plain(int32_t width, int32_t height, Bgr colour) {
    Bgr24Bitmap image(width, height);
    const Bgr24View view = image.View();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) view.Row(y)[x * 3 + c] = colour[c];
    return image;
}

Bgr At(Bgr24Bitmap& image, int32_t x, int32_t y) {
    const uint8_t* p = image.View().Row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// One picture colour (blue 250, green 200, red 100) at a given alpha.
BgraPicture Solid(int32_t width, int32_t height, uint8_t alpha) {
    BgraPicture picture{width, height, {}};
    for (int32_t i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), {250, 200, 100, alpha});
    return picture;
}

TEST(PictureBlend, GoldenPixelsOfTheAlphas) {
    struct Case {
        uint8_t alpha;
        Bgr expected;  // over blue 10, green 20, red 30
    };
    const Case cases[] = {
        {0, {10, 20, 30}},      // transparent: the image stays
        {255, {250, 200, 100}}, // opaque: the picture's colour
        {128, {130, 110, 65}},  // (250·128 + 10·127) / 255 = 130.47; (200·128 + 20·127) / 255 = 110.4; 65.2
        {64, {70, 65, 48}},     // (250·64 + 10·191) / 255 = 70.2; 65.2; (100·64 + 30·191) / 255 = 47.6
        {1, {11, 21, 30}},      // 10.94, 20.71, 30.27
    };
    for (const Case& c : cases) {
        Bgr24Bitmap image = Plain(3, 3, {10, 20, 30});
        BlendOver(image.View(), Solid(1, 1, c.alpha), 1, 1);
        EXPECT_EQ(At(image, 1, 1), c.expected) << "alpha " << int(c.alpha);
        EXPECT_EQ(At(image, 0, 0), (Bgr{10, 20, 30})) << "a pixel beside the picture changed";
    }
}

// The picture's top row lands on the image's top row counted from the top,
// whatever the row order in memory; each place covers exactly the pixels of
// the picture that lie on the image.
TEST(PictureBlend, OnlyThePartOnTheImageIsDrawnWhereverThePictureLies) {
    struct Case {
        const char* what;
        int64_t left, top;
        int covered;  // pixels of the 4 x 3 image the 2 x 2 picture covers
    };
    const Case cases[] = {
        {"inside", 1, 1, 4},         {"at the top left", 0, 0, 4},
        {"over the left edge", -1, 0, 2}, {"over the bottom right corner", 3, 2, 1},
        {"above the image", 0, -2, 0},    {"far beside it", 1LL << 40, 0, 0},
        {"far before it", -(1LL << 40), -(1LL << 40), 0},
    };
    for (const Case& c : cases) {
        Bgr24Bitmap image = Plain(4, 3, {0, 0, 0});
        BlendOver(image.View(), Solid(2, 2, 255), c.left, c.top);
        int covered = 0;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool inside = x >= c.left && x < c.left + 2 && y >= c.top && y < c.top + 2;
                const Bgr seen = At(image, x, y);
                covered += seen == Bgr{250, 200, 100};
                EXPECT_EQ(seen == (Bgr{250, 200, 100}), inside) << c.what << " at " << x << "," << y;
            }
        EXPECT_EQ(covered, c.covered) << c.what;
    }
}

TEST(PictureBlend, APictureThatIsNoPictureDrawsNothing) {
    BgraPicture lying = Solid(2, 2, 255);
    lying.height = 3;  // more rows than its pixels hold
    Bgr24Bitmap image = Plain(4, 4, {1, 2, 3});
    BlendOver(image.View(), lying, 0, 0);
    BlendOver(image.View(), BgraPicture{}, 0, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(image, x, y), (Bgr{1, 2, 3}));
}

// Scaling: a plain picture stays plain at any scale (alpha too), a
// transparent pixel lends no colour to its opaque neighbours, and a window
// of the scaled picture is that part of the whole.
TEST(PictureScale, KeepsColoursAndAlphaAndGivesTheAskedWindow) {
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{40, 30}, std::pair{1, 1}, std::pair{3, 200}}) {
        const BgraPicture scaled = ScalePictureWindow(Solid(4, 6, 128), width, height, 0, 0, width, height);
        ASSERT_TRUE(scaled.Valid()) << width << "x" << height;
        for (size_t i = 0; i < scaled.pixels.size(); i += 4)
            ASSERT_EQ((std::array{scaled.pixels[i], scaled.pixels[i + 1], scaled.pixels[i + 2], scaled.pixels[i + 3]}),
                      (std::array<uint8_t, 4>{250, 200, 100, 128}))
                << width << "x" << height << " at " << i / 4;
    }

    // Left half opaque white, right half transparent (its colour black):
    // shrunk to one pixel, the pixel is white at half alpha, not grey.
    BgraPicture halves{2, 1, {255, 255, 255, 255, 0, 0, 0, 0}};
    const BgraPicture one = ScalePictureWindow(halves, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(one.pixels, (std::vector<uint8_t>{255, 255, 255, 128}));

    // A window of the scaled picture equals that part of the whole.
    BgraPicture ramp{8, 8, {}};
    for (int i = 0; i < 64; ++i) ramp.pixels.insert(ramp.pixels.end(), {uint8_t(i * 4), uint8_t(255 - i), 9, uint8_t(i * 3)});
    const BgraPicture whole = ScalePictureWindow(ramp, 20, 12, 0, 0, 20, 12);
    const BgraPicture part = ScalePictureWindow(ramp, 20, 12, 7, 3, 5, 6);
    ASSERT_TRUE(part.Valid());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(part.pixels[(y * 5 + x) * 4 + c], whole.pixels[((y + 3) * 20 + x + 7) * 4 + c]) << x << "," << y;

    // Windows outside the scaled picture, and no picture, give nothing.
    EXPECT_FALSE(ScalePictureWindow(ramp, 20, 12, 16, 0, 5, 1).Valid());
    EXPECT_FALSE(ScalePictureWindow(ramp, 20, 12, -1, 0, 5, 1).Valid());
    EXPECT_FALSE(ScalePictureWindow(ramp, 0, 12, 0, 0, 0, 1).Valid());
    EXPECT_FALSE(ScalePictureWindow(BgraPicture{2, 2, {1, 2, 3}}, 4, 4, 0, 0, 4, 4).Valid());
}

}  // namespace
}  // namespace qv
