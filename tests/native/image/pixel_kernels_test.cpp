// The vector loops against the baseline ones: the same bytes for every
// filter, depth, row order and geometry. Sizes are random so that every loop
// tail (pixels left after groups of four, elements after groups of sixteen,
// taps past the end of a row) is met.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/image/camera_picture.h"
#include "core/image/resampler.h"
#include "core/image/simd_features.h"
#include "core/image/yuv_frame.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

class LevelScope {
public:
    explicit LevelScope(SimdLevel level) : m_previous(LimitSimdLevel(level)) {}
    ~LevelScope() { LimitSimdLevel(m_previous); }

private:
    SimdLevel m_previous;
};

std::vector<SimdLevel> VectorLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::kSsse3, SimdLevel::kAvx2})
        if (level <= DetectedSimdLevel()) levels.push_back(level);
    return levels;
}

std::vector<uint8_t> DrawAt(SimdLevel level, const PixelView& source, int32_t width, int32_t height,
                            const FitRect& rect, ResampleFilter filter) {
    const LevelScope scope(level);
    Bgr24Bitmap output(width, height);
    std::fill(output.Bytes().begin(), output.Bytes().end(), uint8_t{0xA7});
    Resampler resampler;
    resampler.Draw(source, output.View(), rect, filter);
    // Twice: the second frame reuses the plan and the row buffers.
    resampler.Draw(source, output.View(), rect, filter);
    return std::vector<uint8_t>(output.Bytes().begin(), output.Bytes().end());
}

TEST(PixelKernels, VectorResamplingMatchesBaselineExactly) {
    const auto levels = VectorLevels();
    if (levels.empty()) GTEST_SKIP() << "this processor has no vector set beyond the baseline";
    std::mt19937 random(20261215);
    const auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    constexpr ResampleFilter kFilters[] = {ResampleFilter::kNearest, ResampleFilter::kBilinear, ResampleFilter::kBicubic,
                                           ResampleFilter::kAreaBilinear, ResampleFilter::kAreaBicubic};
    for (int round = 0; round < 300; ++round) {
        const int32_t sourceWidth = uniform(1, round < 200 ? 70 : 400);
        const int32_t sourceHeight = uniform(1, 40);
        const int bitCount = uniform(0, 1) ? 24 : 32;
        const bool topDown = uniform(0, 1) != 0;
        const int32_t width = uniform(1, round < 200 ? 90 : 500);
        const int32_t height = uniform(1, 40);
        // Mostly the whole picture, sometimes a rectangle partly outside.
        FitRect rect{0, 0, width, height};
        if (uniform(0, 3) == 0) rect = FitRect{uniform(-20, 20), uniform(-10, 10), uniform(1, 2 * width), uniform(1, 2 * height)};
        const ResampleFilter filter = kFilters[uniform(0, 4)];
        const auto source = test::MakeDib(sourceWidth, sourceHeight, bitCount, topDown, [&](int32_t, int32_t) {
            return test::Bgr{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random())};
        });
        const auto expected = DrawAt(SimdLevel::kBaseline, source.View(), width, height, rect, filter);
        for (SimdLevel level : levels) {
            ASSERT_EQ(DrawAt(level, source.View(), width, height, rect, filter), expected)
                << SimdLevelName(level) << ": " << sourceWidth << "x" << sourceHeight << " (" << bitCount
                << " bit, top-down " << topDown << ") -> rect " << rect.left << "," << rect.top << " " << rect.width
                << "x" << rect.height << " of " << width << "x" << height << ", filter "
                << static_cast<int>(filter);
        }
    }
}

// Rows are done in groups of outputs whose source pixels fit one 16-byte
// load; slight shrinks of narrow rows leave some groups that do not fit
// among those that do. Every pairing of such widths, for the filters with
// such groups; three rows into five, so that the rows are filtered across
// first, from their bytes.
TEST(PixelKernels, VectorRowsMatchBaselineWhereOnlySomeGroupsFit) {
    const auto levels = VectorLevels();
    if (levels.empty()) GTEST_SKIP() << "this processor has no vector set beyond the baseline";
    std::mt19937 random(17);
    for (const int bitCount : {24, 32}) {
        for (int32_t sourceWidth = 8; sourceWidth <= 40; ++sourceWidth) {
            const auto source = test::MakeDib(sourceWidth, 3, bitCount, false, [&](int32_t, int32_t) {
                return test::Bgr{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                 static_cast<uint8_t>(random())};
            });
            for (int32_t width = 8; width <= 40; ++width) {
                for (ResampleFilter filter : {ResampleFilter::kNearest, ResampleFilter::kBilinear}) {
                    const FitRect rect{0, 0, width, 5};
                    const auto expected = DrawAt(SimdLevel::kBaseline, source.View(), width, 5, rect, filter);
                    for (SimdLevel level : levels)
                        ASSERT_EQ(DrawAt(level, source.View(), width, 5, rect, filter), expected)
                            << SimdLevelName(level) << ": " << sourceWidth << " -> " << width << " (" << bitCount
                            << " bit), filter " << static_cast<int>(filter);
                }
            }
        }
    }
}

// Every byte value in every colour, at widths around the 16-pixel groups and
// with and without row padding.
TEST(PixelKernels, VectorGreyMatchesTheFormula) {
    std::mt19937 random(7);
    for (SimdLevel level : {SimdLevel::kBaseline, SimdLevel::kSsse3, SimdLevel::kAvx2}) {
        if (level > DetectedSimdLevel()) continue;
        const LevelScope scope(level);
        for (int32_t width : {1, 3, 4, 15, 16, 17, 31, 32, 33, 100, 257}) {
            for (int32_t height : {1, 2, 5}) {
                Bgr24Bitmap picture(width, height);
                for (auto& b : picture.Bytes()) b = static_cast<uint8_t>(random());
                const Bgr24Bitmap before = picture;
                GrayScaleBitmap(picture.View());
                const PixelView in = before.View();
                const PixelView out = std::as_const(picture).View();
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        const test::Bgr p = test::PixelAt(in, x, y);
                        const uint8_t grey = GreyOf(p.r, p.g, p.b);
                        ASSERT_EQ(test::PixelAt(out, x, y), (test::Bgr{grey, grey, grey}))
                            << SimdLevelName(level) << " " << width << "x" << height << " at " << x << "," << y;
                    }
                    // The row padding is left alone.
                    const uint8_t* row = picture.View().Row(y);
                    const uint8_t* original = const_cast<Bgr24Bitmap&>(before).View().Row(y);
                    for (int64_t i = int64_t{width} * 3; i < picture.Stride(); ++i) ASSERT_EQ(row[i], original[i]);
                }
            }
        }
    }
    // The extremes of each colour: white must not wrap, black stays black.
    for (const test::Bgr p : {test::Bgr{255, 255, 255}, test::Bgr{0, 0, 0}, test::Bgr{0, 255, 0}, test::Bgr{255, 0, 255}})
        for (SimdLevel level : VectorLevels()) {
            const LevelScope scope(level);
            Bgr24Bitmap picture(40, 1);
            for (int32_t x = 0; x < 40; ++x) {
                uint8_t* at = picture.View().Row(0) + x * 3;
                at[0] = p.b, at[1] = p.g, at[2] = p.r;
            }
            GrayScaleBitmap(picture.View());
            const uint8_t grey = GreyOf(p.r, p.g, p.b);
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(test::PixelAt(std::as_const(picture).View(), x, 0), (test::Bgr{grey, grey, grey}))
                    << SimdLevelName(level);
        }
}

// The YUV conversion's vector rows against the plain ones, over random
// pictures of every width around the steps of 16 and 32 pixels (odd widths
// end in a single column), odd and even heights, both row orders, and
// pictures of extreme bytes only (one pass over every width, then every fifth
// picture), where a 16-bit sum would first overflow or saturate.
TEST(PixelKernels, VectorYuvConversionMatchesBaselineExactly) {
    const auto levels = VectorLevels();
    if (levels.empty()) GTEST_SKIP() << "this processor has no vector set beyond the baseline";
    std::mt19937 random(20261216);
    const auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    struct Converted {
        std::vector<uint8_t> i420, yuy2;
        bool operator==(const Converted&) const = default;
    };
    const auto convert = [](SimdLevel level, const PixelView& picture) {
        const LevelScope scope(level);
        Converted out{std::vector<uint8_t>(I420FrameBytes(picture.width, picture.height), 0xA7),
                      std::vector<uint8_t>(Yuy2FrameBytes(picture.width, picture.height), 0xA7)};
        EXPECT_TRUE(ConvertToI420(picture, out.i420));
        EXPECT_TRUE(ConvertToYuy2(picture, out.yuy2));
        return out;
    };
    for (int round = 0; round < 500; ++round) {
        const int32_t width = round < 400 ? 1 + round % 100 : uniform(101, 700);
        const int32_t height = uniform(1, 7);
        const bool topDown = uniform(0, 1) != 0;
        const bool extremes = round / 100 == 1 || round % 5 == 0;
        const auto byte = [&] { return static_cast<uint8_t>(extremes ? (uniform(0, 1) ? 255 : 0) : random()); };
        const auto dib = test::MakeDib(width, height, 24, topDown, [&](int32_t, int32_t) {
            return test::Bgr{byte(), byte(), byte()};
        });
        const Converted expected = convert(SimdLevel::kBaseline, dib.View());
        for (SimdLevel level : levels)
            ASSERT_TRUE(convert(level, dib.View()) == expected)
                << SimdLevelName(level) << ": " << width << "x" << height << " top-down " << topDown << " extremes "
                << extremes;
    }
}

}  // namespace
}  // namespace qv
