/*
 * Checks ReadDibFrame, which takes a bitmap header, one colour word and the frame's bytes and
 * gives a view of the picture, or nothing if the header cannot be read. The view may lie in the
 * frame's own bytes or in the bitmap passed along for conversion, so both must outlive it. Too few
 * bytes are no reason to refuse: the pixels they do not cover come out black.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/image/dib_frame.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

using test::Bgr;
using test::PixelAt;

constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kGreen{0, 255, 0};
constexpr Bgr kBlue{255, 0, 0};
constexpr Bgr kWhite{255, 255, 255};

// A positive height means rows stored bottom-up, a negative one top-down. The fields not set here
// stay zero.
DibHeader Header(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = kBiRgb) {
    DibHeader header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    return header;
}

// Little-endian 16-bit pixels, stored rows in the order given, each padded to 4 bytes.
std::vector<uint8_t> Rows16(const std::vector<std::vector<uint16_t>>& rows) {
    std::vector<uint8_t> bytes;
    for (const auto& row : rows) {
        // Low byte first: 0x7C00 is stored as 00 7C. A row of 3 pixels takes 6 bytes and gets 2 of
        // padding.
        for (uint16_t v : row) bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        while (bytes.size() % 4) bytes.push_back(0);
    }
    return bytes;
}

// A golden frame: the stored bytes and the picture they must give, top row first.
struct Golden {
    const char* what;
    DibHeader header;
    // Its meaning depends on the header: the red mask with bit fields, 0xF800 for 5-6-5 or 0x7C00
    // for 5-5-5, and the colour of index 0 at 8 bits.
    uint32_t colourWord;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<Bgr>> picture;
};

TEST(DibFrame, EveryLayoutGivesItsGoldenPixels) {
    // 0x4210 has 16 in each 5-bit channel, widened to 16 * 8 + 16 / 4 = 132. The 6-bit green of
    // 0x8410 is 32, which gives 32 * 4 + 32 / 16 = 130.
    const Bgr grey555{132, 132, 132};
    // In the first 24-bit case a row takes 12 bytes, so 16 bytes hold the bottom row, one blue
    // pixel and a single byte of the next; that incomplete pixel is black too.
    const std::vector<Golden> cases = {
        {"16 bits 5-5-5, bottom-up", Header(2, 2, 16), 0,
         Rows16({{0x001F, 0x7FFF}, {0x7C00, 0x03E0}}), {{kRed, kGreen}, {kBlue, kWhite}}},
        {"16 bits 5-5-5, top-down", Header(2, -2, 16), 0,
         Rows16({{0x7C00, 0x4210}, {0x0000, 0x001F}}), {{kRed, grey555}, {kBlack, kBlue}}},
        {"16 bits with 5-6-5 bit fields", Header(3, 1, 16, kBiBitfields), 0xF800,
         Rows16({{0xF800, 0x07E0, 0x8410}}), {{kRed, kGreen, Bgr{132, 130, 132}}}},
        {"16 bits with 5-5-5 bit fields", Header(2, 1, 16, kBiBitfields), 0x7C00,
         Rows16({{0x7C00, 0x001F}}), {{kRed, kBlue}}},
        {"8 bits: index 0 is the header's colour, others black", Header(3, 2, 8), 0x00336699,
         {5, 0, 255, 0xEE, 0, 1, 0, 0xEE}, {{Bgr{0x99, 0x66, 0x33}, kBlack, Bgr{0x99, 0x66, 0x33}}, {kBlack, Bgr{0x99, 0x66, 0x33}, kBlack}}},
        {"24 bits cut short, bottom-up: the top row's tail is black", Header(3, 2, 24), 0,
         {255, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 9},
         {{kBlue, kBlack, kBlack}, {kWhite, kRed, kGreen}}},
        {"24 bits cut short, top-down: the rows not reached are black", Header(2, -3, 24), 0,
         {0, 0, 255, 0, 255, 0, 0, 0}, {{kRed, kGreen}, {kBlack, kBlack}, {kBlack, kBlack}}},
        {"32 bits cut short", Header(2, 2, 32), 0, {255, 255, 255, 7, 0, 0, 255, 7, 0, 255},
         {{kBlack, kBlack}, {kWhite, kRed}}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.what);
        Bgr24Bitmap converted;
        const std::optional<PixelView> view = ReadDibFrame(c.header, c.colourWord, c.bytes, converted);
        ASSERT_TRUE(view);
        // The view's height is positive for top-down frames too: -3 in the header gives 3.
        ASSERT_EQ(view->height, static_cast<int32_t>(c.picture.size()));
        ASSERT_EQ(view->width, static_cast<int32_t>(c.picture[0].size()));
        for (int32_t y = 0; y < view->height; ++y)
            for (int32_t x = 0; x < view->width; ++x)
                EXPECT_EQ(PixelAt(*view, x, y), c.picture[y][x]) << x << "," << y;
    }
}

TEST(DibFrame, CompleteTrueColourFramesAreReadWhereTheyLie) {
    for (int bitCount : {24, 32}) {
        const auto frame = test::MakeDib(5, 3, bitCount, false, test::Noise);
        Bgr24Bitmap converted;
        const std::optional<PixelView> view = ReadDibFrame(frame.header, 0, frame.bytes, converted);
        ASSERT_TRUE(view) << bitCount;
        EXPECT_GE(view->top, frame.bytes.data());
        EXPECT_LT(view->top, frame.bytes.data() + frame.bytes.size());
        EXPECT_EQ(PixelAt(*view, 4, 0), test::Noise(4, 0));
        // The conversion bitmap stays empty, so no pixels were copied into it.
        EXPECT_TRUE(converted.Bytes().empty());
    }
}

TEST(DibFrame, HeadersThatDescribeNoReadablePictureGiveNothing) {
    // Plenty for the 8 x 8 cases, so their refusal comes from the header alone. Among the large
    // ones, 100000 x 100000 does not fit in 32 bits, and INT32_MIN has no positive counterpart
    // there.
    const std::vector<uint8_t> bytes(4096, 0x5A);
    const struct {
        const char* what;
        DibHeader header;
        uint32_t colourWord;
    } cases[] = {
        {"bit fields of another layout", Header(8, 8, 16, kBiBitfields), 0x0F00},
        {"bit fields at 24 bits", Header(8, 8, 24, kBiBitfields), 0xF800},
        {"run-length compression", Header(8, 8, 8, 1), 0},
        {"4 bits", Header(8, 8, 4), 0},
        {"7 bits", Header(8, 8, 7), 0},
        {"no width", Header(0, 8, 24), 0},
        {"negative width", Header(-8, 8, 24), 0},
        {"no height", Header(8, 0, 24), 0},
        {"more pixels than any channel holds", Header(100000, 100000, 16), 0},
        {"absurd sizes", Header(INT32_MAX, INT32_MIN, 8), 0},
    };
    for (const auto& c : cases) {
        Bgr24Bitmap converted;
        EXPECT_FALSE(ReadDibFrame(c.header, c.colourWord, bytes, converted)) << c.what;
    }
    // A picture described in full but with no bytes at all is black.
    Bgr24Bitmap converted;
    const auto view = ReadDibFrame(Header(4, 4, 16), 0, {}, converted);
    ASSERT_TRUE(view);
    EXPECT_EQ(PixelAt(*view, 3, 3), kBlack);
}

}  // namespace
}  // namespace qv
