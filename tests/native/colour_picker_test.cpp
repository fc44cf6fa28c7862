// The text dialog's colour picker: what colour a field press and a slider
// press give, that a colour set from outside reads back exactly, and when
// the picker reports a change.
#include <gtest/gtest.h>

#include "core/ui/colour_picker_model.h"

namespace qv::ui {
namespace {

constexpr int kFieldWidth = 192;
constexpr int kFieldHeight = 169;
constexpr int kSliderWidth = 191;

TEST(ColourPicker, FieldAndSliderPressesGiveTheirColours) {
    struct Case {
        const char* what;
        int fieldX, fieldY, sliderX;
        Rgb expected;
    } const cases[] = {
        {"top left: red at full brightness", 0, 0, kSliderWidth - 1, {255, 0, 0}},
        {"a third across: green", kFieldWidth / 3, 0, kSliderWidth - 1, {0, 255, 0}},
        {"bottom: no saturation, white", 100, kFieldHeight - 1, kSliderWidth - 1, {255, 255, 255}},
        {"slider at its left end: black", 50, 20, 0, {0, 0, 0}},
        {"past every edge: taken to the nearest", -40, -40, 5000, {255, 0, 0}},
        {"half brightness grey", 10, kFieldHeight + 30, (kSliderWidth - 1) / 2, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        ColourPickerModel model({1, 2, 3});
        model.PickOnSlider(c.sliderX, kSliderWidth);
        model.PickInField(c.fieldX, c.fieldY, kFieldWidth, kFieldHeight);
        const Rgb got = model.Colour();
        // The hue of a third across is 119 or 120 degrees by rounding: green within one step.
        EXPECT_NEAR(got.r, c.expected.r, 5) << c.what;
        EXPECT_NEAR(got.g, c.expected.g, 5) << c.what;
        EXPECT_NEAR(got.b, c.expected.b, 5) << c.what;
    }
}

TEST(ColourPicker, AColourSetFromOutsideReadsBackExactlyAndMarksItsPlace) {
    const Rgb colours[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},  {0, 0, 255},
                           {12, 200, 77}, {1, 2, 3},       {255, 254, 0}, {128, 128, 128}};
    for (const Rgb& colour : colours) {
        ColourPickerModel model;
        model.SetColour(colour);
        EXPECT_EQ(model.Colour(), colour) << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
        // The field and slider marks name a colour close to it: one field
        // pixel of hue is about 8 levels of a channel.
        ColourPickerModel again({9, 9, 9});
        again.PickOnSlider(model.SliderX(kSliderWidth), kSliderWidth);
        again.PickInField(model.FieldX(kFieldWidth), model.FieldY(kFieldHeight), kFieldWidth, kFieldHeight);
        EXPECT_NEAR(again.Colour().r, colour.r, 9);
        EXPECT_NEAR(again.Colour().g, colour.g, 9);
        EXPECT_NEAR(again.Colour().b, colour.b, 9);
    }
}

TEST(ColourPicker, ReportsAChangeOnlyWhenTheColourBecomesAnotherOne) {
    ColourPickerModel model({255, 255, 255});
    EXPECT_FALSE(model.SetColour({255, 255, 255}));
    EXPECT_TRUE(model.SetColour({255, 0, 0}));
    EXPECT_FALSE(model.SetColour({255, 0, 0}));
    // Pressing the field where the mark already is: same colour, no change.
    EXPECT_FALSE(model.PickInField(model.FieldX(kFieldWidth), model.FieldY(kFieldHeight), kFieldWidth, kFieldHeight));
    EXPECT_TRUE(model.PickOnSlider(0, kSliderWidth));
    // On black, the field moves the marks but the colour stays black.
    EXPECT_FALSE(model.PickInField(150, 50, kFieldWidth, kFieldHeight));
    EXPECT_EQ(model.Colour(), (Rgb{0, 0, 0}));
}

TEST(ColourPicker, GreyAndBlackKeepTheHueAndSaturationTheMarksHad) {
    ColourPickerModel model;
    model.PickInField(kFieldWidth / 2, 10, kFieldWidth, kFieldHeight);
    const Hsv before = model.Position();
    model.SetColour({0, 0, 0});
    EXPECT_EQ(model.Position().h, before.h);
    EXPECT_EQ(model.Position().s, before.s);
    model.SetColour({90, 90, 90});
    EXPECT_EQ(model.Position().h, before.h);
    EXPECT_EQ(model.Position().s, 0);
}

}  // namespace
}  // namespace qv::ui
