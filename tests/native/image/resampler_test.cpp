#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/image/camera_picture.h"
#include "core/image/resampler.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

using test::Bgr;
using test::Garbage;
using test::kAllFilters;
using test::MakeDib;
using test::PixelAt;

constexpr int32_t kAllScalingMethods[] = {0, 1, 2, 3, 4, 5, 6, 7};
TEST(Resampler, InterpolationModesChooseTheirFilters) {
    const struct {
        int32_t mode;
        ResampleFilter filter;
    } kCases[] = {
        {0, ResampleFilter::kBilinear},      {1, ResampleFilter::kBilinear},     {2, ResampleFilter::kAreaBicubic},
        {3, ResampleFilter::kBilinear},      {4, ResampleFilter::kBicubic},      {5, ResampleFilter::kNearest},
        {6, ResampleFilter::kAreaBilinear},  {7, ResampleFilter::kAreaBicubic},  {8, ResampleFilter::kBilinear},
        {-1, ResampleFilter::kBilinear},     {1000, ResampleFilter::kBilinear},
    };
    for (const auto& c : kCases) EXPECT_EQ(FilterForInterpolationMode(c.mode), c.filter) << "mode " << c.mode;
}

// At the same size every mode hands the picture on unchanged, from either
// depth and row order.
TEST(Resampler, SameSizeIsIdentityInEveryMode) {
    for (int bitCount : {24, 32}) {
        for (bool topDown : {false, true}) {
            const auto source = MakeDib(7, 5, bitCount, topDown, test::Noise);
            for (int32_t method : kAllScalingMethods) {
                for (int32_t aspect : {0, 1, 2}) {
                    SCOPED_TRACE(testing::Message() << bitCount << " bit, top-down " << topDown << ", method "
                                                    << method << ", aspect " << aspect);
                    Resampler resampler;
                    Bgr24Bitmap output = Garbage(7, 5);
                    // What lets the camera skip the fit altogether.
                    EXPECT_TRUE(FitIsCopy(source.View(), 7, 5, method, aspect));
                    EXPECT_FALSE(FitIsCopy(source.View(), 7, 6, method, aspect));
                    EXPECT_FALSE(FitIsCopy(source.View(), 8, 5, method, aspect));
                    FitPicture(resampler, source.View(), output.View(), method, aspect);
                    for (int32_t y = 0; y < 5; ++y)
                        for (int32_t x = 0; x < 7; ++x)
                            ASSERT_EQ(PixelAt(std::as_const(output).View(), x, y), test::Noise(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// Weights add up to exactly one: a flat picture stays flat at any scale,
// including the edges, where taps past the border repeat it.
TEST(Resampler, ConstantPictureStaysConstant) {
    const Bgr kColour{37, 200, 121};
    const int32_t kSizes[][2] = {{13, 9}, {1, 1}, {1, 9}, {13, 1}, {64, 3}};
    const int32_t kOutputs[][2] = {{5, 3}, {31, 17}, {1, 1}, {2, 40}, {40, 2}, {13, 9}};
    for (const auto& size : kSizes) {
        const auto source = MakeDib(size[0], size[1], 24, false, [&](int32_t, int32_t) { return kColour; });
        for (const auto& out : kOutputs) {
            for (ResampleFilter filter : kAllFilters) {
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " -> " << out[0] << "x" << out[1]
                                                << " filter " << static_cast<int>(filter));
                Resampler resampler;
                Bgr24Bitmap output = Garbage(out[0], out[1]);
                resampler.Draw(source.View(), output.View(), FitRect{0, 0, out[0], out[1]}, filter);
                for (int32_t y = 0; y < out[1]; ++y)
                    for (int32_t x = 0; x < out[0]; ++x)
                        ASSERT_EQ(PixelAt(std::as_const(output).View(), x, y), kColour) << x << "," << y;
            }
        }
    }
}

struct Spread {
    int minimum = 255;
    int maximum = 0;
};

Spread GreySpread(const Bgr24Bitmap& bitmap) {
    Spread spread;
    for (uint8_t v : bitmap.Bytes().first(static_cast<size_t>(bitmap.Stride()) * bitmap.Height())) {
        spread.minimum = std::min<int>(spread.minimum, v);
        spread.maximum = std::max<int>(spread.maximum, v);
    }
    return spread;
}

// A one-pixel checkerboard has nothing to show at a seventh of its size: the
// high-quality modes average it to mid-grey, the nearest-pixel modes pick
// black and white pixels, and plain bilinear, with only two taps, aliases.
TEST(Resampler, FineCheckerboardShrinksToGreyOnlyInHighQualityModes) {
    const auto board = MakeDib(64, 64, 24, false, [](int32_t x, int32_t y) {
        const uint8_t v = ((x + y) % 2 == 0) ? 255 : 0;
        return Bgr{v, v, v};
    });
    for (int32_t method : kAllScalingMethods) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        Resampler resampler;
        Bgr24Bitmap output(9, 9);
        FitPicture(resampler, board.View(), output.View(), method, 0);
        // The padding bytes of each row are zero; look at the pixels only.
        Spread spread;
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 9; ++x) {
                const Bgr p = PixelAt(std::as_const(output).View(), x, y);
                spread.minimum = std::min<int>({spread.minimum, p.b, p.g, p.r});
                spread.maximum = std::max<int>({spread.maximum, p.b, p.g, p.r});
            }
        }
        if (method == 2 || method == 6 || method == 7) {
            EXPECT_GE(spread.minimum, 112);
            EXPECT_LE(spread.maximum, 143);
        } else if (method == 0 || method == 5) {
            EXPECT_EQ(spread.minimum, 0);
            EXPECT_EQ(spread.maximum, 255);
        } else {
            EXPECT_GT(spread.maximum - spread.minimum, 128);
        }
    }
}

// Enlarging a black-white pair: the ends keep the edge colours (no black
// bleeding in from outside the picture) and the ramp between never turns back.
TEST(Resampler, EdgesClampWhenEnlarging) {
    const auto pair = MakeDib(2, 1, 24, false, [](int32_t x, int32_t) {
        const uint8_t v = x == 0 ? 0 : 255;
        return Bgr{v, v, v};
    });
    for (ResampleFilter filter : kAllFilters) {
        SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(filter));
        Resampler resampler;
        Bgr24Bitmap output = Garbage(8, 3);
        resampler.Draw(pair.View(), output.View(), FitRect{0, 0, 8, 3}, filter);
        const PixelView view = std::as_const(output).View();
        for (int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(PixelAt(view, 0, y).g, 0);
            EXPECT_EQ(PixelAt(view, 7, y).g, 255);
            for (int32_t x = 1; x < 8; ++x) EXPECT_GE(PixelAt(view, x, y).g, PixelAt(view, x - 1, y).g);
        }
    }
}

// The kernels the filters stand for, evaluated directly in floating point for
// every output pixel: the fixed-point, ring-buffered resampler must agree
// within rounding.
double Kernel(ResampleFilter filter, double x) {
    x = std::fabs(x);
    if (filter == ResampleFilter::kBilinear || filter == ResampleFilter::kAreaBilinear) return x < 1 ? 1 - x : 0;
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

std::vector<std::pair<int32_t, double>> ReferenceTaps(ResampleFilter filter, int32_t sourceLength, int32_t offset,
                                                      int32_t length, int32_t out) {
    const double scale = static_cast<double>(sourceLength) / length;
    const bool area = filter == ResampleFilter::kAreaBilinear || filter == ResampleFilter::kAreaBicubic;
    const double stretch = area && scale > 1 ? scale : 1;
    const double centre = (out - offset + 0.5) * scale - 0.5;
    std::vector<std::pair<int32_t, double>> taps;
    double sum = 0;
    for (int32_t j = static_cast<int32_t>(std::floor(centre)) - 64; j <= centre + 64; ++j) {
        const double w = Kernel(filter, (j - centre) / stretch);
        if (w == 0) continue;
        taps.emplace_back(std::clamp(j, 0, sourceLength - 1), w);
        sum += w;
    }
    for (auto& tap : taps) tap.second /= sum;
    return taps;
}

TEST(Resampler, AgreesWithDirectKernelEvaluation) {
    const struct {
        int32_t sourceWidth, sourceHeight;
        FitRect rect;
        int32_t width, height;
    } kCases[] = {
        {37, 23, {0, 0, 11, 7}, 11, 7},      // shrink by about 3.3
        {9, 5, {0, 0, 31, 19}, 31, 19},      // enlarge
        {40, 30, {-7, 2, 25, 9}, 12, 12},    // past the left edge, bars above and below
        {17, 41, {0, -30, 8, 80}, 8, 20},    // crop of a tall picture
        {64, 2, {0, 0, 5, 5}, 5, 5},         // shrink one way, enlarge the other
    };
    const auto check = [](const test::DibPicture& source, const Bgr24Bitmap& output, const FitRect& rect,
                          ResampleFilter filter, int32_t width, int32_t height) {
        const PixelView view = output.View();
        const PixelView in = source.View();
        for (int32_t y = std::max(rect.top, 0); y < std::min(rect.Bottom(), height); ++y) {
            const auto rowTaps = ReferenceTaps(filter, in.height, rect.top, rect.height, y);
            for (int32_t x = std::max(rect.left, 0); x < std::min(rect.Right(), width); ++x) {
                const auto columnTaps = ReferenceTaps(filter, in.width, rect.left, rect.width, x);
                double expected[3] = {0, 0, 0};
                for (const auto& [sy, wy] : rowTaps) {
                    double row[3] = {0, 0, 0};
                    for (const auto& [sx, wx] : columnTaps) {
                        const Bgr p = PixelAt(in, sx, sy);
                        row[0] += wx * p.b;
                        row[1] += wx * p.g;
                        row[2] += wx * p.r;
                    }
                    for (int c = 0; c < 3; ++c) expected[c] += wy * row[c];
                }
                const Bgr got = PixelAt(view, x, y);
                const int values[3] = {got.b, got.g, got.r};
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(values[c], std::clamp(expected[c], 0.0, 255.0), 2.0) << x << "," << y << " c" << c;
            }
        }
    };
    for (const auto& c : kCases) {
        const auto source = MakeDib(c.sourceWidth, c.sourceHeight, 32, true, test::Noise);
        for (ResampleFilter filter : kAllFilters) {
            if (filter == ResampleFilter::kNearest) continue;
            SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " filter "
                                            << static_cast<int>(filter));
            Resampler resampler;
            Bgr24Bitmap output = Garbage(c.width, c.height);
            resampler.Draw(source.View(), output.View(), c.rect, filter);
            check(source, output, c.rect, filter, c.width, c.height);
            // The plan is kept for the next frame of the same geometry; a new
            // picture must still be read afresh.
            const auto second = MakeDib(c.sourceWidth, c.sourceHeight, 32, true,
                                        [](int32_t x, int32_t y) { return test::Noise(y + 5, x + 11); });
            resampler.Draw(second.View(), output.View(), c.rect, filter);
            check(second, output, c.rect, filter, c.width, c.height);
        }
    }
}

// Nearest takes the source pixel under each output pixel's centre, also far
// outside the output (crop of a very wide picture).
TEST(Resampler, NearestPicksThePixelUnderEachCentre) {
    const struct {
        int32_t sourceWidth, sourceHeight;
        FitRect rect;
        int32_t width, height;
    } kCases[] = {
        {16, 4, {-8, 0, 32, 4}, 16, 4},
        {5, 3, {0, 0, 17, 11}, 17, 11},
        {33, 21, {2, 3, 10, 6}, 14, 12},
        {100'000, 1, {-9'999'990, 0, 20'000'000, 3}, 20, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight);
        const auto source = MakeDib(c.sourceWidth, c.sourceHeight, 24, false, test::Noise);
        Resampler resampler;
        Bgr24Bitmap output = Garbage(c.width, c.height);
        resampler.Draw(source.View(), output.View(), c.rect, ResampleFilter::kNearest);
        for (int32_t y = std::max(c.rect.top, 0); y < std::min(c.rect.Bottom(), c.height); ++y) {
            for (int32_t x = std::max(c.rect.left, 0); x < std::min(c.rect.Right(), c.width); ++x) {
                const auto sx = static_cast<int32_t>(
                    std::floor((x - static_cast<double>(c.rect.left) + 0.5) * c.sourceWidth / c.rect.width));
                const auto sy = static_cast<int32_t>(
                    std::floor((y - static_cast<double>(c.rect.top) + 0.5) * c.sourceHeight / c.rect.height));
                ASSERT_EQ(PixelAt(std::as_const(output).View(), x, y), test::Noise(sx, sy)) << x << "," << y;
            }
        }
    }
}

// Keep leaves black bars, crop covers everything, and a missing picture gives
// a black frame, in every mode; the 1280 x 720 into 640 x 480 example.
TEST(Resampler, FitLeavesBlackOnlyWhereNothingIsDrawn) {
    const auto white = MakeDib(1280, 720, 24, false, [](int32_t, int32_t) { return Bgr{255, 255, 255}; });
    for (int32_t method : kAllScalingMethods) {
        for (int32_t aspect : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " aspect " << aspect);
            Resampler resampler;
            Bgr24Bitmap output = Garbage(640, 480);
            FitPicture(resampler, white.View(), output.View(), method, aspect);
            const PixelView view = std::as_const(output).View();
            for (int32_t y = 0; y < 480; ++y) {
                const bool bar = aspect == 1 && (y < 60 || y >= 420);
                for (int32_t x : {0, 1, 320, 638, 639})
                    ASSERT_EQ(PixelAt(view, x, y).r, bar ? 0 : 255) << x << "," << y;
            }
        }
    }
    const PixelView none{};
    for (int32_t method : kAllScalingMethods) {
        Resampler resampler;
        Bgr24Bitmap output = Garbage(32, 24);
        FitPicture(resampler, none, output.View(), method, 1);
        EXPECT_EQ(GreySpread(output).maximum, 0) << "method " << method;
    }
}

// Every mode over odd, tiny and lopsided sizes, from pictures allocated to
// their last byte: the sanitizer build shows any read or write outside. The
// picture is one colour, and its bytes end where its last pixel does, so a
// read outside it or a pixel left unwritten shows in the output in any
// build too: stretched and cropped, every pixel is the colour; kept in its
// aspect, every pixel is the colour or the bars' black.
TEST(Resampler, StaysInsideBuffersAtOddAndTinySizes) {
    const Bgr kColour{37, 200, 121}, kBlack{};
    const int32_t kSources[][2] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {13, 11}, {101, 3}};
    const int32_t kOutputs[][2] = {{1, 1}, {1, 5}, {5, 1}, {7, 3}, {17, 23}, {320, 240}};
    for (const auto& size : kSources) {
        for (int bitCount : {24, 32}) {
            for (bool topDown : {false, true}) {
                const auto source = MakeDib(size[0], size[1], bitCount, topDown, [&](int32_t, int32_t) { return kColour; });
                for (const auto& out : kOutputs) {
                    std::vector<uint8_t> buffer(static_cast<size_t>(DibStride(out[0], 24) * out[1]));
                    const Bgr24View view = *ViewBgr24BottomUp(buffer, out[0], out[1]);
                    for (int32_t method : kAllScalingMethods) {
                        for (int32_t aspect : {0, 1, 2}) {
                            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " " << bitCount << " bits"
                                                            << (topDown ? " top-down" : "") << " -> " << out[0] << "x"
                                                            << out[1] << " method " << method << " aspect " << aspect);
                            std::fill(buffer.begin(), buffer.end(), uint8_t{0xA7});
                            Resampler resampler;
                            FitPicture(resampler, source.View(), view, method, aspect);
                            for (int32_t y = 0; y < out[1]; ++y)
                                for (int32_t x = 0; x < out[0]; ++x) {
                                    const Bgr seen = PixelAt(view, x, y);
                                    if (seen == kColour || (aspect == 1 && seen == kBlack)) continue;
                                    FAIL() << "pixel " << x << "," << y << " is " << int{seen.r} << " " << int{seen.g}
                                           << " " << int{seen.b};
                                }
                        }
                    }
                }
            }
        }
    }
}

TEST(GreyScale, FormulaValues) {
    const struct {
        Bgr in;
        uint8_t grey;
    } kCases[] = {
        {{0, 0, 255}, 76},    // pure red
        {{0, 255, 0}, 149},   // pure green
        {{255, 0, 0}, 28},    // pure blue
        {{255, 255, 255}, 255},
        {{0, 0, 0}, 0},
        {{10, 20, 30}, 21},   // (77*30 + 150*20 + 29*10) >> 8 = 5600 >> 8
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GreyOf(c.in.r, c.in.g, c.in.b), c.grey);
        Bgr24Bitmap picture(3, 2);
        const Bgr24View view = picture.View();
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                uint8_t* p = view.Row(y) + x * 3;
                p[0] = c.in.b, p[1] = c.in.g, p[2] = c.in.r;
            }
        GrayScaleBitmap(view);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(PixelAt(std::as_const(picture).View(), x, y), (Bgr{c.grey, c.grey, c.grey}));
    }
}

}  // namespace
}  // namespace qv
