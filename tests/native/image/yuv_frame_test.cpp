/*
 * Checks the conversion of small painted pictures into planar I420 and packed YUY2 frames, and the
 * sample functions that pick one of these layouts or BGR24. A test paints a bitmap through a
 * callback, converts it with I420Of or Yuy2Of and compares the bytes with the YUV constants below.
 * SplitI420 cuts the single I420 buffer into its planes so that luma and chroma can be compared
 * apart. Output buffers start out as 0xEE, so a byte left unwritten shows as a mismatch and a
 * refused conversion can be seen to have written nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/image/yuv_frame.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

using test::Bgr;
using test::MakeDib;

constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kWhite{255, 255, 255};
// The members run blue, green, red, so red carries its 255 in the last place.
constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kGreen{0, 255, 0};
constexpr Bgr kBlue{255, 0, 0};
constexpr Bgr kGrey{128, 128, 128};

// BT.601 limited range as webcams deliver it.
constexpr Yuv kBlackYuv{16, 128, 128};
constexpr Yuv kWhiteYuv{235, 128, 128};
// Red's luma follows the common integer form ((66 * 255 + 128) >> 8) + 16 = 82; exact arithmetic
// gives 81.48, so a converter that rounds differently fails on this constant.
constexpr Yuv kRedYuv{82, 90, 240};
constexpr Yuv kGreenYuv{144, 54, 34};
constexpr Yuv kBlueYuv{41, 240, 110};
constexpr Yuv kGreyYuv{126, 128, 128};

struct Planes {
    std::vector<uint8_t> y, u, v;
};

// I420 holds all luma, then all U, then all V, with chroma sizes rounded up: 3 x 3 gives 9 luma
// bytes and 2 x 2 for each chroma plane. The frame must be at least that long, as the iterators
// are not checked.
Planes SplitI420(const std::vector<uint8_t>& frame, int32_t width, int32_t height) {
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    return Planes{{frame.begin(), frame.begin() + luma},
                  {frame.begin() + luma, frame.begin() + luma + chroma},
                  {frame.begin() + luma + chroma, frame.begin() + luma + 2 * chroma}};
}

// A refused conversion is recorded but does not stop the test; the 0xEE bytes then come back and
// the caller's comparisons fail as well.
std::vector<uint8_t> I420Of(const PixelView& picture) {
    std::vector<uint8_t> frame(I420FrameBytes(picture.width, picture.height), 0xEE);
    EXPECT_TRUE(ConvertToI420(picture, frame));
    return frame;
}

std::vector<uint8_t> Yuy2Of(const PixelView& picture) {
    std::vector<uint8_t> frame(Yuy2FrameBytes(picture.width, picture.height), 0xEE);
    EXPECT_TRUE(ConvertToYuy2(picture, frame));
    return frame;
}

TEST(YuvFrame, PureColoursGiveTheirBt601LimitedRangeValues) {
    struct Case {
        const char* what;
        Bgr colour;
        Yuv expected;
    };
    const Case cases[] = {
        {"black", kBlack, kBlackYuv}, {"white", kWhite, kWhiteYuv}, {"red", kRed, kRedYuv},
        {"green", kGreen, kGreenYuv}, {"blue", kBlue, kBlueYuv},    {"grey", kGrey, kGreyYuv},
    };
    for (const Case& c : cases) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (topDown ? " top-down" : " bottom-up"));
            const auto dib = MakeDib(4, 2, 24, topDown, [&](int32_t, int32_t) { return c.colour; });
            const Planes planes = SplitI420(I420Of(dib.View()), 4, 2);
            // A 4 x 2 picture has 8 luma samples and two 2 x 2 blocks, hence two samples in each
            // chroma plane.
            EXPECT_EQ(planes.y, std::vector<uint8_t>(8, c.expected.y));
            EXPECT_EQ(planes.u, std::vector<uint8_t>(2, c.expected.u));
            EXPECT_EQ(planes.v, std::vector<uint8_t>(2, c.expected.v));
            // YUY2 packs two pixels into four bytes: luma, shared U, luma, shared V. Two such
            // pairs make a row, so four make the picture.
            const std::vector<uint8_t> pair = {c.expected.y, c.expected.u, c.expected.y, c.expected.v};
            std::vector<uint8_t> rows;
            for (int i = 0; i < 4; ++i) rows.insert(rows.end(), pair.begin(), pair.end());
            EXPECT_EQ(Yuy2Of(dib.View()), rows);
        }
    }
}

TEST(YuvFrame, GreyRampKeepsNeutralChromaAndSpansTheLumaRange) {
    const auto dib = MakeDib(256, 2, 24, false, [](int32_t x, int32_t) {
        const auto v = static_cast<uint8_t>(x);
        return Bgr{v, v, v};
    });
    const Planes planes = SplitI420(I420Of(dib.View()), 256, 2);
    EXPECT_EQ(planes.y.front(), 16);
    EXPECT_EQ(planes.y[255], 235);
    // Luma may stay level between neighbouring greys, since 256 inputs share 220 output values,
    // but it must not fall. Both rows hold the same ramp and must agree.
    for (int x = 1; x < 256; ++x) {
        ASSERT_GE(planes.y[x], planes.y[x - 1]) << x;
        ASSERT_EQ(planes.y[x], planes.y[256 + x]) << x;
    }
    EXPECT_EQ(planes.u, std::vector<uint8_t>(128, 128));
    EXPECT_EQ(planes.v, std::vector<uint8_t>(128, 128));
    const std::vector<uint8_t> yuy2 = Yuy2Of(dib.View());
    // Even bytes are luma and odd bytes chroma, so byte i belongs to pixel i / 2, counted on
    // through both rows just as in the I420 luma plane.
    for (size_t i = 0; i < yuy2.size(); i += 2) {
        ASSERT_EQ(yuy2[i], planes.y[i / 2]) << i;
        ASSERT_EQ(yuy2[i + 1], 128) << i;
    }
}

TEST(YuvFrame, ChromaIsTheAverageOfItsBlockAndRowsRunFromTheTop) {
    // Top row red, bottom row blue; each 2 x 2 block averages to the same
    // purple, each 2 x 1 pair of YUY2 to its own row's colour.
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const auto rows = MakeDib(2, 2, 24, topDown, [](int32_t, int32_t y) { return y == 0 ? kRed : kBlue; });
        const Planes planes = SplitI420(I420Of(rows.View()), 2, 2);
        EXPECT_EQ(planes.y, (std::vector<uint8_t>{kRedYuv.y, kRedYuv.y, kBlueYuv.y, kBlueYuv.y}));
        // Two red and two blue pixels give a mean of 510 / 4 = 127.5 in both channels, taken here
        // as 128.
        const Yuv purple = RgbToYuv(128, 0, 128);
        EXPECT_EQ(planes.u, std::vector<uint8_t>{purple.u});
        EXPECT_EQ(planes.v, std::vector<uint8_t>{purple.v});
        EXPECT_EQ(Yuy2Of(rows.View()), (std::vector<uint8_t>{kRedYuv.y, kRedYuv.u, kRedYuv.y, kRedYuv.v, kBlueYuv.y,
                                                             kBlueYuv.u, kBlueYuv.y, kBlueYuv.v}));
    }
    // Red, blue, green and white in one block average to mid grey.
    const auto mixed = MakeDib(2, 2, 24, false, [](int32_t x, int32_t y) {
        return y == 0 ? (x == 0 ? kRed : kBlue) : (x == 0 ? kGreen : kWhite);
    });
    const Planes planes = SplitI420(I420Of(mixed.View()), 2, 2);
    EXPECT_EQ(planes.y, (std::vector<uint8_t>{kRedYuv.y, kBlueYuv.y, kGreenYuv.y, kWhiteYuv.y}));
    // Each channel is full in exactly two of the four pixels, so the three means are equal and the
    // chroma is neutral however 127.5 is rounded.
    EXPECT_EQ(planes.u, std::vector<uint8_t>{128});
    EXPECT_EQ(planes.v, std::vector<uint8_t>{128});
}

TEST(YuvFrame, OddSizesAverageOnlyThePixelsTheyHave) {
    // 3 x 3: the last column blue, the last row green, the rest red. The last
    // chroma column and row cover only the pixels that exist.
    const auto dib = MakeDib(3, 3, 24, false, [](int32_t x, int32_t y) {
        return y == 2 ? kGreen : (x == 2 ? kBlue : kRed);
    });
    const std::vector<uint8_t> i420 = I420Of(dib.View());
    ASSERT_EQ(i420.size(), 9u + 2 * 4);
    const Planes planes = SplitI420(i420, 3, 3);
    EXPECT_EQ(planes.y, (std::vector<uint8_t>{kRedYuv.y, kRedYuv.y, kBlueYuv.y, kRedYuv.y, kRedYuv.y, kBlueYuv.y,
                                              kGreenYuv.y, kGreenYuv.y, kGreenYuv.y}));
    // The blocks are four red pixels, two blue ones at the right, two green ones at the bottom and
    // the single green corner. Dividing by four throughout would darken the last three and shift
    // their chroma.
    EXPECT_EQ(planes.u, (std::vector<uint8_t>{kRedYuv.u, kBlueYuv.u, kGreenYuv.u, kGreenYuv.u}));
    EXPECT_EQ(planes.v, (std::vector<uint8_t>{kRedYuv.v, kBlueYuv.v, kGreenYuv.v, kGreenYuv.v}));

    // YUY2 rows of an odd width end with the last pixel twice.
    const std::vector<uint8_t> yuy2 = Yuy2Of(dib.View());
    // Three pixels round up to two pairs, which makes 8 bytes a row.
    ASSERT_EQ(yuy2.size(), 3u * 8);
    EXPECT_EQ(std::vector<uint8_t>(yuy2.begin(), yuy2.begin() + 8),
              (std::vector<uint8_t>{kRedYuv.y, kRedYuv.u, kRedYuv.y, kRedYuv.v, kBlueYuv.y, kBlueYuv.u, kBlueYuv.y,
                                    kBlueYuv.v}));
}

TEST(YuvFrame, RefusesWhatItCannotWriteWhole) {
    const auto dib = MakeDib(4, 4, 24, false, [](int32_t, int32_t) { return kRed; });
    const auto wide = MakeDib(4, 4, 32, false, [](int32_t, int32_t) { return kRed; });
    struct Case {
        const char* what;
        PixelView picture;
        size_t bytes;
    };
    // A size of 0 asks for one byte less than each format needs, 23 for I420 and 31 for YUY2. The
    // 64 bytes of the other cases are ample for both, so there the refusal must come from the
    // picture itself.
    const Case cases[] = {
        {"a byte short", dib.View(), 0},
        {"32-bit picture", wide.View(), 64},
        {"no picture", PixelView{}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t i420Bytes = c.bytes ? c.bytes : I420FrameBytes(4, 4) - 1;
        std::vector<uint8_t> i420(i420Bytes, 0xEE);
        EXPECT_FALSE(ConvertToI420(c.picture, i420));
        // A refusal has to come before the first write: the buffer must still hold nothing but its
        // fill.
        EXPECT_EQ(i420, std::vector<uint8_t>(i420Bytes, 0xEE));
        const size_t yuy2Bytes = c.bytes ? c.bytes : Yuy2FrameBytes(4, 4) - 1;
        std::vector<uint8_t> yuy2(yuy2Bytes, 0xEE);
        EXPECT_FALSE(ConvertToYuy2(c.picture, yuy2));
        EXPECT_EQ(yuy2, std::vector<uint8_t>(yuy2Bytes, 0xEE));
    }
    EXPECT_EQ(I420FrameBytes(1920, 1080), 1920u * 1080 * 3 / 2);
    EXPECT_EQ(Yuy2FrameBytes(1920, 1080), 1920u * 1080 * 2);
    EXPECT_EQ(I420FrameBytes(0, 10), 0u);
    EXPECT_EQ(Yuy2FrameBytes(10, -1), 0u);
}

// A camera with no picture delivers black in the client's layout: the same
// bytes as a black picture converted, padding and odd sizes included.
TEST(YuvFrame, BlackSampleIsABlackPictureConverted) {
    for (const SampleLayout layout : {SampleLayout::Bgr24, SampleLayout::I420, SampleLayout::Yuy2}) {
        // The second size is odd both ways, and its BGR24 rows of 9 bytes are padded to 12.
        for (const auto& [width, height] : {std::pair{4, 4}, std::pair{3, 5}}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(layout) << " " << width << "x" << height);
            const auto dib = MakeDib(width, height, 24, true, [](int32_t, int32_t) { return kBlack; });
            const size_t bytes = SampleBytes(layout, width, height);
            std::vector<uint8_t> converted(bytes, 0xEE), black(bytes, 0xEE);
            ASSERT_TRUE(ConvertToSample(layout, dib.View(), converted));
            // Black is not all zeros in the YUV layouts: luma is 16 and chroma 128, so clearing
            // the buffer would not pass.
            FillBlackSample(layout, width, height, black);
            EXPECT_EQ(black, converted);
        }
    }
    EXPECT_EQ(SampleBytes(SampleLayout::Bgr24, 3, 5), 12u * 5);
    EXPECT_EQ(SampleBytes(SampleLayout::I420, 3, 5), 15u + 2 * 2 * 3);
    EXPECT_EQ(SampleBytes(SampleLayout::Yuy2, 3, 5), 8u * 5);
}

}  // namespace
}  // namespace qv
