/*
 * Checks the parts of the user interface that are plain calculation, so no window is needed. The
 * seek bar model gets its playback state from a fake graph: Tick reads length and position, a
 * click or SetPosition seeks, and Plan turns the state into rectangles and colours. The rest
 * covers scaling pixels by their alpha, the autoplay argument, menu check marks and the moving of
 * a window into the work area.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/ui/am_bar_model.h"
#include "core/ui/command_line.h"
#include "core/ui/menu_checks.h"
#include "core/ui/window_place.h"
#include "core/ui/premultiply_alpha.h"

namespace qv::ui {
namespace {

// Plays the part of the player. A seek is recorded in order and also becomes the current position,
// so a later Tick reads the place that was sought.
class FakeGraph : public PlaybackPosition {
public:
    int64_t position = 0;
    int64_t duration = 0;
    bool paused = false;
    std::vector<int64_t> seeks;

    int64_t PositionMs() override { return position; }
    int64_t DurationMs() override { return duration; }
    bool IsPaused() override { return paused; }
    void SetPositionMs(int64_t value) override {
        seeks.push_back(value);
        position = value;
    }
};

// Half of this width is the whole number 309, which keeps the expected pixels and times exact in
// the tests that click the middle.
constexpr int kW = 618;
constexpr int kH = 30;

// The bar is given a pointer to the graph. Since graph is declared first, it is built before the
// bar and destroyed after it.
class AmBarTest : public ::testing::Test {
protected:
    AmBarTest() { bar.SetGraph(&graph); }
    FakeGraph graph;
    AmBarModel bar;
};

TEST_F(AmBarTest, ClickSeeksByTheLengthOfTheLastTickAndTheNextTickRecomputesTheEdge) {
    graph.duration = 120000;
    graph.position = 1;
    bar.Tick(kW);
    ASSERT_EQ(bar.Max(), 120000);

    // 309 of 618 pixels is half the bar, so the click seeks to half of 120000, and the edge moves
    // there without waiting for a tick. The later tick works the other way: 40000 / 120000 * 618 =
    // 206.
    EXPECT_TRUE(bar.MousePress(kW, 309));
    EXPECT_EQ(graph.seeks, std::vector<int64_t>{60000});
    EXPECT_EQ(bar.PixPosition(), 309);

    graph.position = 40000;
    EXPECT_TRUE(bar.Tick(kW));
    EXPECT_EQ(bar.PixPosition(), 206);
}

TEST_F(AmBarTest, BeforeTheFirstTickAClickSeeksRelativeToTheDefaultMax) {
    graph.duration = 120000;
    // The graph already knows its length, but the bar takes it over in Tick. Until then a click is
    // scaled by the initial maximum of 100.
    EXPECT_TRUE(bar.MousePress(kW, 309));
    EXPECT_EQ(graph.seeks, std::vector<int64_t>{50});  // 100 / 618 * 309
}

TEST_F(AmBarTest, WithoutALengthOrAGraphAClickDoesNotSeek) {
    EXPECT_FALSE(bar.MousePress(kW, 100));
    EXPECT_TRUE(graph.seeks.empty());
    bar.SetGraph(nullptr);
    // With a length set, the missing graph is the one reason left for the calls below to refuse.
    graph.duration = 1000;
    EXPECT_FALSE(bar.MousePress(kW, 100));
    EXPECT_FALSE(bar.Tick(kW));
    EXPECT_FALSE(bar.SetFav(kW, 1, 10));
    EXPECT_TRUE(graph.seeks.empty());
}

TEST_F(AmBarTest, ATickWithoutLengthClearsEveryMarkerAndTheEdge) {
    graph.duration = 60000;
    for (int n = 1; n <= 6; ++n) bar.SetFav(kW, n, n * 1000);
    graph.position = 6000;
    bar.Tick(kW);
    // Both values must be above 0 first, or the zeros checked below would prove nothing. Position
    // and marker 6 are at 6000 of 60000, which is 61.8 pixels.
    ASSERT_GT(bar.PixPosition(), 0);
    ASSERT_GT(bar.Fav(6), 0);

    graph.duration = 0;
    EXPECT_TRUE(bar.Tick(kW));
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(bar.Fav(n), 0) << n;
    EXPECT_EQ(bar.PixPosition(), 0);
    EXPECT_EQ(bar.Max(), 60000);  // kept from the last known length
}

TEST_F(AmBarTest, SetPositionMovesTheEdgeAndSeeks) {
    graph.duration = 1000;
    graph.position = 1;
    bar.Tick(kW);
    // The second argument is a time, not a pixel as in MousePress: 250 of 1000 ms lies at 154.5
    // pixels, and the fraction is dropped.
    bar.SetPosition(kW, 250);
    EXPECT_EQ(graph.seeks, std::vector<int64_t>{250});
    EXPECT_EQ(bar.PixPosition(), 154);  // 154.5 -> 154
}

TEST_F(AmBarTest, SetFavTakesOnlyIndexesOneToSixAndHidesTheMarkerWithoutALength) {
    graph.duration = 120000;
    // No Tick has run, yet the marker lands at 309, so SetFav takes the length from the graph and
    // not from the bar's maximum.
    EXPECT_TRUE(bar.SetFav(kW, 3, 60000));
    EXPECT_EQ(bar.Fav(3), 309);
    EXPECT_FALSE(bar.SetFav(kW, 0, 60000));
    EXPECT_FALSE(bar.SetFav(kW, 7, 60000));
    // The neighbours are still 0, so the refused indexes 0 and 7 did not write into another
    // marker.
    for (int n : {1, 2, 4, 5, 6}) EXPECT_EQ(bar.Fav(n), 0);

    graph.duration = 0;
    EXPECT_TRUE(bar.SetFav(kW, 3, 60000));
    EXPECT_EQ(bar.Fav(3), 0);
}

TEST_F(AmBarTest, PlanSplitsTheBarAndColoursItByTheGraphState) {
    // With a length equal to the width, one millisecond is one pixel and the edge stands at 100.
    // Right and bottom are exclusive: of the 30 rows the bar takes 0 to 19, split into two halves
    // of 10, and the rest is left for the markers.
    graph.duration = 618;
    graph.position = 100;
    bar.Tick(kW);
    BarPaintPlan plan = bar.Plan(kW, kH);
    EXPECT_EQ(plan.background, (BarRect{0, 0, 618, 20}));
    EXPECT_EQ(plan.upper.rect, (BarRect{0, 0, 100, 10}));
    EXPECT_EQ(plan.lower.rect, (BarRect{0, 10, 100, 20}));
    EXPECT_EQ(plan.lower.top, (Rgb{0, 255, 0}));
    EXPECT_EQ(plan.upper.top, (Rgb{206, 255, 206}));

    // There is no Tick in between, so the change to yellow shows that Plan asks the graph itself
    // whether it is paused.
    graph.paused = true;
    plan = bar.Plan(kW, kH);
    EXPECT_EQ(plan.upper.top, (Rgb{255, 255, 206}));
    EXPECT_EQ(plan.upper.bottom, (Rgb{255, 255, 132}));
    EXPECT_EQ(plan.lower.top, (Rgb{255, 255, 0}));
    EXPECT_EQ(plan.lower.bottom, (Rgb{255, 255, 117}));
}

TEST_F(AmBarTest, TheHighlightedMarkerIsAThreePixelGreenTickUnderTheBar) {
    graph.duration = kW;
    bar.SetFav(kW, 3, 200);
    bar.SetFav(kW, 5, 400);
    bar.SetHighlight(3);
    const BarPaintPlan plan = bar.Plan(kW, kH);
    // Markers that were not set are left out of the plan, and the others come in index order.
    // Marker 3 is centred on pixel 200 and covers 199, 200 and 201.
    ASSERT_EQ(plan.markers.size(), 2u);
    EXPECT_EQ(plan.markers[0].rect, (BarRect{199, 22, 202, 30}));
    EXPECT_EQ(plan.markers[0].colour, kMarkerGreen);
    EXPECT_EQ(plan.markers[1].colour, kBarGrey);
}

TEST(PremultiplyAlpha, ScalesColourByAlphaTruncatingAndKeepsAlpha) {
    // B, G, R, A per pixel; the second row starts after a padding of 4 bytes.
    std::vector<uint8_t> pixels = {50, 100, 200, 128, 255, 255, 255, 0,   0, 0, 0, 0,
                                   9,  8,   7,   255, 1,   2,   254, 254, 0, 0, 0, 0};
    // The stride of 12 is two pixels of 4 bytes plus the padding. 200 * 128 / 255 is 100.4 and
    // gives 100; 2 * 254 / 255 is 1.99 and gives 1, where rounding would give 2.
    PremultiplyAlpha(pixels.data(), 2, 2, 12);
    const std::vector<uint8_t> expected = {25, 50, 100, 128, 0, 0, 0, 0, 0, 0, 0, 0,
                                           9,  8,  7,   255, 0, 1, 253, 254, 0, 0, 0, 0};
    EXPECT_EQ(pixels, expected);
}

TEST(WantsAutoplay, OnlyTheExactWordAlone) {
    struct Case {
        std::vector<std::u16string> arguments;
        bool expected;
    };
    const Case cases[] = {
        {{u"-autoplay"}, true},
        {{}, false},
        {{u"-Autoplay"}, false},
        {{u"-AUTOPLAY"}, false},
        {{u"autoplay"}, false},
        {{u"-autoplay "}, false},
        {{u"-autoplay", u"x"}, false},
        {{u"x", u"-autoplay"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(WantsAutoplay(c.arguments), c.expected) << c.arguments.size();
}

TEST(MenuChecks, RadioGroupsAndCheckItems) {
    // Three radio items of group 0, one of group 1, one plain check item.
    std::vector<MenuCheckState> items = {
        {true, 0, true}, {true, 0, false}, {true, 0, false}, {true, 1, true}, {true, -1, false}};

    // The clicks build on each other, since ApplyMenuClick changes the items in place; their order
    // matters. The number is the radio group, with -1 for an item outside any group.
    ApplyMenuClick(items, 1);  // another item of the group takes the check
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_TRUE(items[3].checked);  // other group untouched

    ApplyMenuClick(items, 1);  // the checked one again: none left checked
    EXPECT_FALSE(items[0].checked || items[1].checked || items[2].checked);

    ApplyMenuClick(items, 4);
    EXPECT_TRUE(items[4].checked);
    ApplyMenuClick(items, 4);
    EXPECT_FALSE(items[4].checked);

    std::vector<MenuCheckState> plain = {{false, -1, false}};
    ApplyMenuClick(plain, 0);  // no automatic check
    EXPECT_FALSE(plain[0].checked);
}

// The size is kept and only the corner moves. The window at 1800, 1000 is 650 by 435, so it ends
// up at 1920 - 650 = 1270 and 1040 - 435 = 605. In the row of extreme numbers the way from
// INT32_MIN to 0 does not fit in 32 bits, though the size of 10 by 435 is ordinary.
TEST(MoveIntoWorkArea, KeepsWhatFitsAndMovesTheRestTheShortestWay) {
    const ScreenRect work{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        ScreenRect window;
        ScreenPoint expected;
    } const cases[] = {
        {"inside stays", {100, 57, 750, 492}, {100, 57}},
        {"minimised frame's place", {-32000, -32000, -31350, -31565}, {0, 0}},
        {"past the right and bottom", {1800, 1000, 2450, 1435}, {1270, 605}},
        {"only the top is off", {300, -50, 950, 385}, {300, 0}},
        {"larger than the area: its left and top edge", {-10, -10, 3000, 2000}, {0, 0}},
        {"extreme stored numbers", {INT32_MAX - 10, INT32_MIN, INT32_MAX, INT32_MIN + 435}, {1910, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveIntoWorkArea(c.window, work), c.expected) << c.what;
    // A work area that does not start at 0 (a monitor left of the primary one).
    EXPECT_EQ(MoveIntoWorkArea({-32000, -32000, -31350, -31565}, {-1280, 40, 0, 1024}), (ScreenPoint{-1280, 40}));
}

}  // namespace
}  // namespace qv::ui
