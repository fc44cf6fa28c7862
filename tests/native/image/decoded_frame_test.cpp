/*
 * Checks ConvertDecoded, which turns a described decoder buffer into a bottom-up 24-bit bitmap.
 * MakeDecoded paints a pattern into a buffer of the wanted layout from the YUV or RGB side of each
 * swatch, and ExpectPicture compares the converted bitmap with the BGR side of the same pattern.
 * The description holds a view of the buffer, not a copy, so a Decoded must stay alive until the
 * conversion is done. The last test starts from ConvertToI420 instead, to join both directions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/image/decoded_frame.h"
#include "core/image/yuv_frame.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

using test::Bgr;

constexpr uint8_t kPad = 0x77;  // bytes outside the shown picture: pitch and coded-size padding

// BT.601 limited range, and what each decodes to.
struct Swatch {
    Yuv yuv;
    Bgr bgr;
};
constexpr Swatch kWhite{{235, 128, 128}, {255, 255, 255}};
constexpr Swatch kBlack{{16, 128, 128}, {0, 0, 0}};
// Worked out: 1.164 * (82 - 16) + 1.596 * (240 - 128) is about 255.6, so red is full, while green
// and blue come to less than 1.
constexpr Swatch kRed{{82, 90, 240}, {0, 0, 255}};
constexpr Swatch kBlue{{41, 240, 110}, {255, 0, 0}};

// The colour of the 2 x 2 block a pixel lies in: four blocks, each its own
// colour, so a chroma sample taken from the wrong block shows.
using Pattern = std::function<Swatch(int32_t, int32_t)>;
Swatch Quadrants(int32_t x, int32_t y) {
    static constexpr Swatch kBlocks[] = {kWhite, kRed, kBlue, kBlack, kRed, kWhite, kBlack, kBlue};
    // Pixel (5, 2) is in block 2 of block row 1, so 1 * 4 + 2 = 6, black. From y = 4 on, the
    // modulo starts the two block rows over.
    return kBlocks[((y / 2) * 4 + x / 2) % 8];
}

// A decoded picture of `pattern` at the coded size, with `pitch` bytes a row
// and the padding filled with kPad, as a decoder's buffer would hold it.
struct Decoded {
    std::vector<uint8_t> bytes;
    DecodedPicture picture;
};

Decoded MakeDecoded(DecodedLayout layout, int32_t width, int32_t height, int32_t codedHeight, int64_t pitch,
                    const Pattern& pattern) {
    Decoded d;
    // The coded width equals the shown one here; only the height can differ. The view stays empty
    // for now because DecodedBytes needs the description to size the buffer.
    d.picture = {layout, {}, pitch, width, codedHeight, width, height, YuvMatrix::Bt601};
    d.bytes.assign(DecodedBytes(d.picture), kPad);
    const int64_t chromaRows = (codedHeight + 1) / 2;
    uint8_t* luma = d.bytes.data();
    // The chroma starts after the coded rows, not the shown ones: with pitch 16 and 8 coded rows
    // at byte 128, even if 6 are shown.
    uint8_t* chroma = luma + pitch * codedHeight;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const Yuv c = pattern(x, y).yuv;
            switch (layout) {
            case DecodedLayout::Nv12:
                luma[pitch * y + x] = c.y;
                // The four pixels of a block write the same pair, as the pattern has one colour
                // per block. With pitch 8, pixel (5, 3) writes bytes 12 and 13 of the chroma
                // plane.
                chroma[pitch * (y / 2) + (x / 2) * 2] = c.u;
                chroma[pitch * (y / 2) + (x / 2) * 2 + 1] = c.v;
                break;
            case DecodedLayout::I420:
                luma[pitch * y + x] = c.y;
                chroma[pitch / 2 * (y / 2) + x / 2] = c.u;
                // V follows the whole U plane, whose rows are half a pitch long and whose count is
                // rounded up: 5 picture rows give 3.
                chroma[pitch / 2 * chromaRows + pitch / 2 * (y / 2) + x / 2] = c.v;
                break;
            case DecodedLayout::Yuy2: {
                uint8_t* pair = luma + pitch * y + (x / 2) * 4;
                // Four bytes hold two pixels as Y, U, Y, V, so an odd x goes to byte 2.
                pair[(x % 2) * 2] = c.y;
                pair[1] = c.u;
                pair[3] = c.v;
                break;
            }
            case DecodedLayout::Rgb32: {
                // With a negative pitch the top row is stored last. For 6 shown of 8 coded rows,
                // rows 0 to 5 land in 7 down to 2, and the padding comes first in memory.
                const int64_t row = pitch < 0 ? codedHeight - 1 - y : y;
                uint8_t* at = luma + std::abs(pitch) * row + 4 * x;
                const Bgr b = pattern(x, y).bgr;
                at[0] = b.b;
                at[1] = b.g;
                at[2] = b.r;
                at[3] = 0xFF;
                break;
            }
            }
        }
    // Set once the buffer has its final size. Moving d out keeps the storage and thus the view; a
    // copied Decoded would still point into the original.
    d.picture.bytes = d.bytes;
    return d;
}

bool Near(Bgr a, Bgr b) {
    return std::abs(a.b - b.b) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.r - b.r) <= 2;
}

std::string Text(Bgr c) {
    return "(" + std::to_string(c.b) + "," + std::to_string(c.g) + "," + std::to_string(c.r) + ")";
}

// Every pixel of the shown part against the pattern, read from the 24-bit
// bottom-up rows the channel gets.
void ExpectPicture(const Bgr24Bitmap& out, int32_t width, int32_t height, const Pattern& pattern,
                   const std::string& context) {
    ASSERT_EQ(out.Width(), width) << context;
    ASSERT_EQ(out.Height(), height) << context;
    ASSERT_EQ(out.Stride(), DibStride(width, 24)) << context;
    const uint8_t* bytes = out.Bytes().data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = bytes + out.Stride() * (height - 1 - y) + 3 * x;
            const Bgr got{p[0], p[1], p[2]};
            const Bgr want = pattern(x, y).bgr;
            ASSERT_TRUE(Near(got, want)) << context << " at " << x << "," << y << ": " << Text(got) << " not "
                                         << Text(want);
        }
}

TEST(DecodedFrame, EachLayoutGivesItsColoursAtTheirPlaces) {
    struct Case {
        const char* name;
        DecodedLayout layout;
        int32_t width, height, codedHeight;
        int64_t pitch;
    };
    const Case cases[] = {
        {"NV12 8x4", DecodedLayout::Nv12, 8, 4, 4, 8},
        {"NV12 odd 7x5", DecodedLayout::Nv12, 7, 5, 5, 8},
        {"NV12 pitch wider than the rows", DecodedLayout::Nv12, 8, 4, 4, 32},
        // 1080p H.264 decodes to 1088 rows: the chroma plane follows all of them.
        {"NV12 coded taller than shown", DecodedLayout::Nv12, 8, 6, 8, 16},
        {"I420 8x4", DecodedLayout::I420, 8, 4, 4, 8},
        {"I420 odd 7x5", DecodedLayout::I420, 7, 5, 5, 8},
        {"I420 coded taller than shown", DecodedLayout::I420, 8, 6, 8, 16},
        {"YUY2 8x4", DecodedLayout::Yuy2, 8, 4, 4, 16},
        {"YUY2 odd 7x3", DecodedLayout::Yuy2, 7, 3, 3, 20},
        {"RGB32 top down", DecodedLayout::Rgb32, 7, 5, 5, 28},
        {"RGB32 bottom up", DecodedLayout::Rgb32, 7, 5, 5, -28},
        {"RGB32 bottom up, coded taller", DecodedLayout::Rgb32, 8, 6, 8, -40},
    };
    for (const Case& c : cases) {
        const Decoded d = MakeDecoded(c.layout, c.width, c.height, c.codedHeight, c.pitch, Quadrants);
        Bgr24Bitmap out = test::Garbage(1, 1);
        ASSERT_TRUE(ConvertDecoded(d.picture, out)) << c.name;
        ExpectPicture(out, c.width, c.height, Quadrants, c.name);
    }
}

TEST(DecodedFrame, HighDefinitionColoursFollowBt709) {
    // Pure red in BT.709 limited range; read as BT.601 it would come out orange.
    const Pattern red709 = [](int32_t, int32_t) { return Swatch{{63, 102, 240}, {0, 0, 255}}; };
    Decoded d = MakeDecoded(DecodedLayout::Nv12, 2, 2, 2, 2, red709);
    // MakeDecoded labels its pictures BT.601; the label changes how the bytes are read, not the
    // bytes.
    d.picture.matrix = YuvMatrix::Bt709;
    Bgr24Bitmap out;
    ASSERT_TRUE(ConvertDecoded(d.picture, out));
    ExpectPicture(out, 2, 2, red709, "BT.709");
    EXPECT_EQ(DefaultMatrix(1080), YuvMatrix::Bt709);
    EXPECT_EQ(DefaultMatrix(720), YuvMatrix::Bt709);
    EXPECT_EQ(DefaultMatrix(480), YuvMatrix::Bt601);
}

TEST(DecodedFrame, ADescriptionTheBufferDoesNotHoldIsRefusedAndTheTargetKept) {
    struct Case {
        const char* name;
        std::function<void(DecodedPicture&)> change;
    };
    const Case cases[] = {
        {"buffer one byte short", [](DecodedPicture& p) { p.bytes = p.bytes.first(p.bytes.size() - 1); }},
        {"empty buffer", [](DecodedPicture& p) { p.bytes = {}; }},
        {"pitch narrower than a row", [](DecodedPicture& p) { p.pitch = 6; }},
        {"no pitch", [](DecodedPicture& p) { p.pitch = 0; }},
        {"bottom-up YUV", [](DecodedPicture& p) { p.pitch = -8; }},
        {"shown wider than coded", [](DecodedPicture& p) { p.width = 9; }},
        {"shown taller than coded", [](DecodedPicture& p) { p.height = 5; }},
        {"no width", [](DecodedPicture& p) { p.width = 0; }},
        {"negative height", [](DecodedPicture& p) { p.height = p.codedHeight = -4; }},
        {"absurd coded size", [](DecodedPicture& p) { p.codedWidth = p.codedHeight = 1 << 20; }},
        {"absurd pitch", [](DecodedPicture& p) { p.pitch = int64_t{1} << 40; }},
        {"odd I420 pitch", [](DecodedPicture& p) {
             p.layout = DecodedLayout::I420;
             p.pitch = 9;
         }},
    };
    for (const Case& c : cases) {
        // A valid picture of 48 bytes, 32 luma and 16 chroma, until the case changes its
        // description; the buffer itself is left alone.
        Decoded d = MakeDecoded(DecodedLayout::Nv12, 8, 4, 4, 8, Quadrants);
        c.change(d.picture);
        Bgr24Bitmap out = test::Garbage(3, 2);
        EXPECT_FALSE(ConvertDecoded(d.picture, out)) << c.name;
        // A refusal must neither resize the target nor write to it; 0xA7 is what Garbage put
        // there.
        EXPECT_EQ(out.Width(), 3) << c.name;
        EXPECT_EQ(out.Bytes()[0], 0xA7) << c.name;
    }
}

// What the camera makes of a picture, decoded again, is that picture: the
// two directions agree on the matrix and the planes' order.
TEST(DecodedFrame, TheCamerasOwnI420ComesBackAsItsPicture) {
    // The 2 x 2 blocks line up with the chroma samples, so halving the chroma resolution loses
    // nothing.
    const test::DibPicture source = test::MakeDib(6, 4, 24, false, [](int32_t x, int32_t y) {
        return Quadrants(x, y).bgr;
    });
    std::vector<uint8_t> i420(I420FrameBytes(6, 4));
    ASSERT_TRUE(ConvertToI420(source.View(), i420));
    // Pitch 6 with 6 columns: the frame is packed, with chroma rows of 3 bytes.
    const DecodedPicture picture{DecodedLayout::I420, i420, 6, 6, 4, 6, 4, YuvMatrix::Bt601};
    Bgr24Bitmap out;
    ASSERT_TRUE(ConvertDecoded(picture, out));
    ExpectPicture(out, 6, 4, Quadrants, "round trip");
}

}  // namespace
}  // namespace qv
