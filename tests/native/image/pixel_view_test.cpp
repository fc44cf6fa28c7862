#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/image/pixel_view.h"
#include "image/image_fixtures.h"

namespace qv {
namespace {

using test::Bgr;
using test::MakeDib;

Bgr Numbered(int32_t x, int32_t y) {
    const auto v = static_cast<uint8_t>(10 * y + x);
    return Bgr{v, static_cast<uint8_t>(v + 100), static_cast<uint8_t>(v + 200)};
}

// The sample layout of a 3 x 2 picture: 12-byte rows (9 bytes of pixels and
// 3 of padding), the bottom row first.
std::vector<uint8_t> ExpectedSample() {
    std::vector<uint8_t> bytes;
    for (int32_t y : {1, 0}) {
        for (int32_t x = 0; x < 3; ++x) {
            const Bgr p = Numbered(x, y);
            bytes.insert(bytes.end(), {p.b, p.g, p.r});
        }
        bytes.insert(bytes.end(), {0, 0, 0});
    }
    return bytes;
}

// Every channel layout comes out as the same 24-bit bottom-up rows.
TEST(ChannelFrame, EveryDepthAndRowOrderConvertsToBottomUpRows) {
    for (int bitCount : {24, 32}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << bitCount << " bit, top-down " << topDown);
            const auto frame = MakeDib(3, 2, bitCount, topDown, Numbered);
            const auto view = ViewDibFrame(frame.header, frame.bytes);
            ASSERT_TRUE(view.has_value());
            EXPECT_EQ(view->width, 3);
            EXPECT_EQ(view->height, 2);
            EXPECT_EQ(test::PixelAt(*view, 2, 0), Numbered(2, 0));

            Bgr24Bitmap work(3, 2);
            ASSERT_TRUE(ConvertToBgr24(*view, work.View()));
            const std::vector<uint8_t> workBytes(work.Bytes().begin(), work.Bytes().end());
            EXPECT_EQ(workBytes, ExpectedSample());

            std::vector<uint8_t> sample(24, 0xCC);
            EXPECT_EQ(CopyToSample(*view, sample), 24u);
            EXPECT_EQ(sample, ExpectedSample());
        }
    }
}

// Only a frame whose bytes are a sample's bytes may be read straight into one.
TEST(ChannelFrame, SampleLayoutIsOnly24BitBottomUpAtTheOutputSize) {
    const auto frame = MakeDib(3, 2, 24, false, Numbered);
    // Its bytes are the sample's, padding aside (here the last row's is left
    // out, as writers may): what a reader relies on.
    const std::vector<uint8_t> expected = ExpectedSample();
    ASSERT_EQ(frame.bytes.size(), 12u + 9u);
    for (size_t row = 0; row < 2; ++row)
        EXPECT_TRUE(std::equal(frame.bytes.begin() + row * 12, frame.bytes.begin() + row * 12 + 9,
                               expected.begin() + row * 12));
    EXPECT_TRUE(IsSampleLayout(frame.header, 3, 2));
    EXPECT_FALSE(IsSampleLayout(frame.header, 3, 3));
    EXPECT_FALSE(IsSampleLayout(frame.header, 4, 2));
    struct Case {
        const char* what;
        int32_t height;
        uint16_t bitCount;
        uint32_t compression;
    };
    for (const Case& c : {Case{"top-down", -2, 24, 0}, Case{"32 bits", 2, 32, 0}, Case{"16 bits", 2, 16, 0},
                          Case{"bit fields", 2, 24, 3}}) {
        DibHeader header = frame.header;
        header.biHeight = c.height;
        header.biBitCount = c.bitCount;
        header.biCompression = c.compression;
        EXPECT_FALSE(IsSampleLayout(header, 3, 2)) << c.what;
    }
}

TEST(ChannelFrame, ConversionRefusesAnotherSize) {
    const auto frame = MakeDib(3, 2, 24, false, Numbered);
    Bgr24Bitmap work(2, 3);
    EXPECT_FALSE(ConvertToBgr24(frame.View(), work.View()));
}

// The header comes from another process: whatever it claims, only pictures
// whose rows lie inside the bytes really present are read.
TEST(ChannelFrame, HostileHeadersAreRefused) {
    const auto good = MakeDib(5, 4, 24, false, Numbered);
    ASSERT_TRUE(ViewDibFrame(good.header, good.bytes).has_value());
    const std::vector<uint8_t> noPadding = good.bytes;  // 3 * 16 + 15 bytes

    const struct {
        const char* name;
        void (*change)(DibHeader&);
    } kCases[] = {
        {"zero width", [](DibHeader& h) { h.biWidth = 0; }},
        {"negative width", [](DibHeader& h) { h.biWidth = -5; }},
        {"zero height", [](DibHeader& h) { h.biHeight = 0; }},
        {"most negative height", [](DibHeader& h) { h.biHeight = INT32_MIN; }},
        {"more rows than bytes", [](DibHeader& h) { h.biHeight = 5; }},
        {"more rows than bytes, top-down", [](DibHeader& h) { h.biHeight = -5; }},
        {"wider than the rows", [](DibHeader& h) { h.biWidth = 6; }},
        {"32 bits over 24-bit rows", [](DibHeader& h) { h.biBitCount = 32; }},
        {"8 bits", [](DibHeader& h) { h.biBitCount = 8; }},
        {"16 bits", [](DibHeader& h) { h.biBitCount = 16; }},
        {"0 bits", [](DibHeader& h) { h.biBitCount = 0; }},
        {"48 bits", [](DibHeader& h) { h.biBitCount = 48; }},
        {"run-length compressed", [](DibHeader& h) { h.biCompression = 1; }},
        {"bit fields", [](DibHeader& h) { h.biCompression = 3; }},
        {"absurd width", [](DibHeader& h) { h.biWidth = INT32_MAX; }},
        {"absurd height", [](DibHeader& h) { h.biHeight = INT32_MAX; }},
        {"product beyond 32 bits", [](DibHeader& h) { h.biWidth = 65536, h.biHeight = 65536; }},
    };
    for (const auto& c : kCases) {
        DibHeader header = good.header;
        c.change(header);
        EXPECT_FALSE(ViewDibFrame(header, noPadding).has_value()) << c.name;
    }
    // One byte short of the last pixel, or no bytes at all.
    const std::vector<uint8_t> shortBytes(noPadding.begin(), noPadding.end() - 1);
    EXPECT_FALSE(ViewDibFrame(good.header, shortBytes).has_value());
    EXPECT_FALSE(ViewDibFrame(good.header, std::span<const uint8_t>{}).has_value());
    // The claimed image size is not what is read: a frame is taken at the
    // size of its rows whatever biSizeImage says.
    DibHeader claimsMore = good.header;
    claimsMore.biSizeImage = 9'999'856;
    EXPECT_TRUE(ViewDibFrame(claimsMore, noPadding).has_value());
}

// A sample smaller than the picture gets the rows that fit, from the bottom,
// and not a byte more.
TEST(ChannelFrame, CopyToSampleNeverWritesPastTheBuffer) {
    const auto frame = MakeDib(3, 2, 32, true, Numbered);
    const std::vector<uint8_t> whole = ExpectedSample();
    for (size_t size : {0u, 1u, 8u, 9u, 11u, 12u, 13u, 23u, 24u}) {
        std::vector<uint8_t> sample(size, 0xCC);
        EXPECT_EQ(CopyToSample(frame.View(), sample), size);
        EXPECT_EQ(sample, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)))
            << size << " bytes";
    }
    std::vector<uint8_t> larger(30, 0xCC);
    EXPECT_EQ(CopyToSample(frame.View(), larger), 24u);
    EXPECT_EQ(larger[24], 0xCC);
}

// A picture drawn straight into a sample leaves its padding to this: only
// the padding becomes zero, at every padding length.
TEST(ChannelFrame, ClearRowPaddingTouchesOnlyThePadding) {
    for (int32_t width : {1, 2, 3, 4, 5}) {
        const int64_t stride = DibStride(width, 24);
        std::vector<uint8_t> buffer(static_cast<size_t>(stride * 3), 0xCC);
        ClearRowPadding(*ViewBgr24BottomUp(buffer, width, 3));
        for (size_t i = 0; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], static_cast<int64_t>(i % stride) < width * 3 ? 0xCC : 0) << width << " wide, byte " << i;
    }
}

TEST(ChannelFrame, SampleViewNeedsTheWholeImage) {
    std::vector<uint8_t> buffer(230'400);
    const auto view = ViewBgr24BottomUp(buffer, 320, 240);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->Row(239), buffer.data());  // bottom row first
    EXPECT_EQ(view->Row(0), buffer.data() + 239 * 960);
    EXPECT_FALSE(ViewBgr24BottomUp(std::span(buffer).first(230'399), 320, 240).has_value());
    EXPECT_FALSE(ViewBgr24BottomUp(buffer, 0, 240).has_value());
    EXPECT_FALSE(ViewBgr24BottomUp(buffer, 320, -240).has_value());
}

}  // namespace
}  // namespace qv
