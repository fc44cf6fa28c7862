/*
 * Checks the arithmetic behind a button drawn into a window's title bar, without a window. Small
 * functions decide whether the pointer is over the button, which picture it shows, the gradient
 * pixels and the widths of the frame bands. The plan functions take a TitleFrame and give
 * rectangles and bitmap placements for the glass, styled and classic looks, or nothing where a
 * look does not need them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/ui/title_button.h"

namespace qv::ui {
namespace {

// Metrics of a classic frame (Wine's) and of a themed one with padded borders.
constexpr FrameMetrics kClassic{4, 4, 3, 3, 19, 18};
constexpr FrameMetrics kThemed{8, 8, 3, 3, 22, 36};

// The bounds themselves count as outside, so a picture 132 wide reacts on columns 11 to 141, and
// one 21 high on rows 1 to 24.
TEST(TitleButton, HitAreaIsStrictOnEverySide) {
    const struct {
        int x, y;
        bool over;
    } cases[] = {
        {10, 5, false}, {11, 5, true}, {141, 5, true}, {142, 5, false},  // 10 < x < 10 + 132
        {50, 0, false}, {50, 1, true}, {50, 24, true}, {50, 25, false},  // 0 < y < 21 + 4
        {-5, 5, false}, {50, -3, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OverTitleButton(c.x, c.y, 132, 21), c.over) << c.x << "," << c.y;
}

TEST(TitleButton, PressedBeatsOverBeatsTheActiveOrInactivePicture) {
    const struct {
        bool clicked, over, active;
        TitlePicture shown;
    } cases[] = {
        {true, true, true, TitlePicture::kPressed},     {true, false, false, TitlePicture::kPressed},
        {false, true, false, TitlePicture::kOver},      {false, true, true, TitlePicture::kOver},
        {false, false, true, TitlePicture::kPicture},   {false, false, false, TitlePicture::kInactive},
    };
    // A pressed button stays pressed after the pointer has left it, and the window's active state
    // matters only when the button is neither pressed nor under the pointer.
    for (const auto& c : cases)
        EXPECT_EQ(CurrentPicture(c.clicked, c.over, c.active), c.shown) << c.clicked << c.over << c.active;
}

TEST(TitleButton, GradientStepsStopOneIncrementShortAndRoundHalvesToEven) {
    const struct {
        Rgb c1, c2;
        int width;
        std::vector<Rgb> row;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 2, {{0, 0, 0}, {128, 128, 128}}},
        {{200, 100, 50}, {100, 100, 150}, 4, {{200, 100, 50}, {175, 100, 75}, {150, 100, 100}, {125, 100, 125}}},
        {{0, 1, 2}, {1, 2, 3}, 2, {{0, 1, 2}, {0, 2, 2}}},  // x.5 rounds to the even neighbour
        {{0, 0, 0}, {1, 0, 0}, 4, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
        {{50, 60, 70}, {50, 60, 70}, 3, {{50, 60, 70}, {50, 60, 70}, {50, 60, 70}}},
        {{0, 0, 0}, {255, 0, 0}, 1, {{0, 0, 0}}},
    };
    // The colour range is divided by the width, not by width - 1, so the second colour is not
    // reached: 200 to 100 over 4 columns goes down by 25 and ends at 125. Halves go to the even
    // number: 127.5 gives 128, 0.5 gives 0 and 2.5 gives 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int height = 3;
        const std::vector<Rgb> across = GradientBitmap(true, c.c1, c.c2, c.width, height);
        // Width and height change places, so the vertical gradient has the same number of steps
        // and can be checked against the same row.
        const std::vector<Rgb> down = GradientBitmap(false, c.c1, c.c2, height, c.width);
        ASSERT_EQ(across.size(), static_cast<size_t>(c.width * height));
        ASSERT_EQ(down.size(), across.size());
        for (int step = 0; step < c.width; ++step)
            for (int other = 0; other < height; ++other) {
                // Pixels are stored row by row; the second bitmap is height pixels wide, so its
                // step is the row index.
                EXPECT_EQ(across[other * c.width + step], c.row[step]) << "column " << step;
                EXPECT_EQ(down[step * height + other], c.row[step]) << "row " << step;
            }
    }
    EXPECT_TRUE(GradientBitmap(true, {}, {255, 255, 255}, 0, 5).empty());
    EXPECT_TRUE(GradientBitmap(false, {}, {255, 255, 255}, 5, 0).empty());
}

TEST(TitleButton, BandsUseSizingMetricsOnlyForASizeableForm) {
    // The caption band is the caption height plus one frame thickness: 19 + 4 = 23 when sizeable
    // and 19 + 3 = 22 when fixed. Sides and bottom are the frame alone.
    EXPECT_EQ(BandsFor(true, kClassic), (FrameBands{23, 4, 4}));
    EXPECT_EQ(BandsFor(false, kClassic), (FrameBands{22, 3, 3}));
    EXPECT_EQ(BandsFor(true, kThemed), (FrameBands{30, 8, 8}));
    EXPECT_EQ(BandsFor(false, kThemed), (FrameBands{25, 3, 3}));
}

// sizeable is not set here, so a test that depends on it has to set it itself.
TitleFrame MainWindowFrame(bool composition, bool styles, const FrameMetrics& metrics) {
    TitleFrame f;
    f.composition = composition;
    f.styles = styles;
    f.formWidth = 640;
    f.formHeight = 422;
    f.borderIcons = 2;  // system menu and minimise
    f.x = 100;
    f.y = 50;
    f.pictureWidth = 132;
    f.pictureHeight = 21;
    f.metrics = metrics;
    return f;
}

TEST(TitleButton, GlassFramePaintsBlackBandsAndTheButtonAtTenInTheCaptionBand) {
    EXPECT_FALSE(GlassFramePlan(MainWindowFrame(false, true, kThemed)));
    for (const bool sizeable : {false, true}) {
        TitleFrame f = MainWindowFrame(true, true, kThemed);
        f.sizeable = sizeable;
        const std::optional<GlassFrame> glass = GlassFramePlan(f);
        ASSERT_TRUE(glass);
        const FrameBands b = BandsFor(sizeable, kThemed);
        // Rectangles hold left, top, right and bottom, not sizes: with side bands of 8 the right
        // one runs from 632 to 640.
        EXPECT_EQ(glass->blackBands[0], (TitleRect{0, 0, b.side, 422}));
        EXPECT_EQ(glass->blackBands[1], (TitleRect{640 - b.side, 0, 640, 422}));
        EXPECT_EQ(glass->blackBands[2], (TitleRect{0, 422 - b.bottom, 640, 422}));
        const TitleBitmap& c = glass->caption;
        EXPECT_EQ(c.background, TitleBitmap::Background::kBlack);
        EXPECT_EQ(c.width, 640);
        EXPECT_EQ(c.height, b.caption);
        EXPECT_EQ(c.pictureX, 10);
        EXPECT_EQ(c.pictureY, 0);
        EXPECT_EQ(c.copyWidth, 640);
        EXPECT_EQ(c.copyHeight, b.caption);
        EXPECT_EQ(c.destX, 0);
        EXPECT_EQ(c.destY, 0);
    }
}

TEST(TitleButton, EachLookDrawsTheButtonWhereItsCaptionIsAndKeepsItOutOfTheSystemsPainting) {
    using B = TitleBitmap::Background;
    const struct {
        const char* look;
        bool composition, styles;
        FrameMetrics metrics;
        std::optional<TitleBitmap> button;
        std::optional<TitleRect> excluded;
    } cases[] = {
        {"glass with styles", true, true, kThemed, std::nullopt, std::nullopt},
        {"styles", false, true, kThemed,
         // 142 x (caption + fixed frame), the themed caption over the caption and a sizing frame.
         TitleBitmap{142, 25, B::kThemedCaption, {0, 0, 640, 30}, 10, 0, 142, 25, 0, 0},
         TitleRect{100, 50, 242, 75}},
        {"classic", false, false, kClassic,
         // The gradient is 640 - 8 - 18 * 3 wide and 18 high; the picture two rows up; one row cut.
         TitleBitmap{142, 17, B::kGradient, {0, 0, 578, 18}, 10, -2, 142, 17, 4, 4}, TitleRect{104, 54, 246, 72}},
        {"classic under glass", true, false, kClassic,
         TitleBitmap{142, 17, B::kGradient, {0, 0, 578, 18}, 10, -2, 142, 17, 4, 4}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        const TitleFrame f = MainWindowFrame(c.composition, c.styles, c.metrics);
        // The button's bitmap is 10 + 132 = 142 wide, to cover the offset as well as the picture.
        // Glass with styles has no plan of its own here, because the caption bitmap of
        // GlassFramePlan already places the picture at 10.
        EXPECT_EQ(ButtonPlan(f), c.button);
        // The excluded area is the button's place moved by the window's position: 100 + 4 = 104 to
        // 104 + 142 = 246 in the classic look. It takes in the full 18 rows although 17 are
        // copied, and under composition there is none.
        EXPECT_EQ(ButtonUpdateExclusion(f), c.excluded);
    }
}

}  // namespace
}  // namespace qv::ui
