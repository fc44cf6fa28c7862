// Screen and region entries without a screen: the region text as the
// playlist keeps it, the region a picker drag gives, and the size and
// pixels a grab is written to the channel with.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "channel/shared_records.h"
#include "core/playback/screen_frame.h"
#include "core/playback/screen_region.h"

namespace qv {
namespace {

// Cuts each UTF-16 unit down to a char, which is enough for failure messages because the case
// texts are plain ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(RegionText, ReadsFourDecimalFieldsOrNamesTheFirstBadOne) {
    struct Case {
        const char16_t* text;
        std::optional<ScreenRect> region;
        const char16_t* invalid;
    };
    const Case cases[] = {
        {u"100,80,500,400", ScreenRect{100, 80, 500, 400}, u""},
        {u"-20,+5,0,7", ScreenRect{-20, 5, 0, 7}, u""},
        {u"1,2,3,4,junk", ScreenRect{1, 2, 3, 4}, u""},   // fields past the fourth are not read
        {u"\"1\",2,3,4", ScreenRect{1, 2, 3, 4}, u""},     // the stored texts' quoting
        {u"1,x,3,4", std::nullopt, u"x"},
        {u"1, 2,3,4", std::nullopt, u" 2"},
        {u"1,2,3", std::nullopt, u""},
        {u"", std::nullopt, u""},
        {u"1,2,3,2147483648", std::nullopt, u"2147483648"},
    };
    for (const Case& c : cases) {
        // A missing field and a good text both leave invalidField empty, so only the absent region
        // tells "1,2,3" from success. A field that is present but unreadable is returned as
        // written, including its space in " 2". 2147483648 is refused because it is one more than
        // a 32-bit integer holds.
        const RegionTextResult result = ParseRegionText(c.text);
        EXPECT_EQ(result.region, c.region) << Narrow(c.text);
        EXPECT_EQ(result.invalidField, std::u16string(c.invalid)) << Narrow(c.text);
    }
}

TEST(RegionText, DragsInEitherDirectionGiveTheSameTextAndAClickAnEmptyRegion) {
    struct Case {
        int32_t x0, y0, x1, y1;
        const char16_t* text;
    };
    const Case cases[] = {
        {500, 400, 100, 80, u"100,80,500,400"},
        {100, 80, 500, 400, u"100,80,500,400"},
        {100, 400, 500, 80, u"100,80,500,400"},
        {300, 200, 300, 200, u"300,200,300,200"},
        {-10, 5, 20, -5, u"-10,-5,20,5"},
    };
    for (const Case& c : cases) {
        // The smaller coordinate of each axis becomes left or top, whichever corner the drag began
        // at: 100,400 to 500,80 gives 100,80,500,400. A click keeps its point and has no size.
        const ScreenRect region = DraggedRegion(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(RegionText(region), c.text) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        // The text must read back as the same rectangle, since the playlist stores the region in
        // this form; the case with -10 and -5 covers the signs.
        EXPECT_EQ(ParseRegionText(RegionText(region)).region, region);
    }
    // The words in front come from the caller, so they can be in another language while the
    // numbers stay in the stored form.
    EXPECT_EQ(RegionEntryName(u"Bildschirmbereich", ScreenRect{100, 80, 500, 400}),
              u"Bildschirmbereich: 100,80,500,400");
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A stored region may hold any four integers: what a grab takes is only the
// part on the virtual screen, so nothing larger than the screen is made.
TEST(RegionOnScreen, ClippedToTheVirtualScreenWhateverItHolds) {
    const ScreenRect screen{-1280, 0, 1920, 1080};  // a second monitor on the left
    struct Case {
        const char* what;
        ScreenRect region;
        ScreenRect clipped;
    };
    const Case cases[] = {
        {"inside", {100, 80, 500, 400}, {100, 80, 500, 400}},
        {"far too large", {0, 0, 30000, 20000}, {0, 0, 1920, 1080}},
        {"the integer limits", {kMin, kMin, kMax, kMax}, {-1280, 0, 1920, 1080}},
        {"partly off the left", {-2000, 100, 10, 200}, {-1280, 100, 10, 200}},
        {"wholly beyond the right", {5000, 100, 6000, 200}, {5000, 100, 5000, 200}},
        {"wholly above", {10, kMin, 20, -5}, {10, 0, 20, 0}},
        {"turned inside out", {500, 400, 100, 80}, {500, 400, 500, 400}},
        {"of no size", {300, 200, 300, 200}, {300, 200, 300, 200}},
    };
    for (const Case& c : cases) {
        // A region with nothing on the screen must come out empty, not negative. For 5000..6000
        // the right edge is cut to 1920, which is left of 5000, so it is raised to 5000 and the
        // width is 0. The same rule turns 500..100 into 500..500. An empty result may therefore
        // lie outside the screen, and its size has to be tested before use.
        const ScreenRect clipped = ClipToScreen(c.region, screen);
        EXPECT_EQ(clipped, c.clipped) << c.what;
        EXPECT_GE(clipped.Width(), 0) << c.what;
        // Unclipped, kMin to kMax would be 4294967295 wide, which a 32-bit width cannot hold.
        EXPECT_LE(clipped.Width(), screen.Width()) << c.what;
        EXPECT_GE(clipped.Height(), 0) << c.what;
        EXPECT_LE(clipped.Height(), screen.Height()) << c.what;
    }
}

// The frame window stands 2 pixels outside its region; at the integer
// limits its place and size stay what a window can take.
TEST(RegionOnScreen, FramePlaceStaysInsideTheIntegerRange) {
    struct Case {
        const char* what;
        ScreenRect region;
        WindowPlace place;
    };
    const Case cases[] = {
        {"a region", {40, 40, 201, 161}, {38, 38, 165, 125}},
        {"of no size", {300, 200, 300, 200}, {298, 198, 4, 4}},
        {"at the low limit", {kMin, kMin, kMin + 10, kMin + 10}, {kMin, kMin, 10 + 2, 10 + 2}},
        {"at the high limit", {kMax - 10, kMax - 10, kMax, kMax}, {kMax - 12, kMax - 12, 12, 12}},
        {"all of it", {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}},
        {"turned inside out", {500, 400, 100, 80}, {498, 398, 4, 4}},
    };
    for (const Case& c : cases) {
        // The margin goes on both sides: 40..201 is 161 wide, so the window starts at 38 and is
        // 165 wide. At kMin the left edge cannot move out by 2, which leaves 10 + 2; at kMax the
        // right edge is the one held back. A span over the whole range is cut to kMax, and an
        // inverted region is treated as empty, leaving the two margins, 4.
        const WindowPlace place = PlaceAround(c.region, 2);
        EXPECT_EQ(place, c.place) << c.what << ": " << place.left << "," << place.top << " " << place.width << "x"
                                  << place.height;
        EXPECT_GE(place.width, 0) << c.what;
        EXPECT_GE(place.height, 0) << c.what;
        // The sum is taken in 64 bits so that the check cannot overflow itself; in the high limit
        // case it comes to exactly kMax.
        EXPECT_LE(int64_t{place.left} + place.width, int64_t{kMax}) << c.what;
        EXPECT_LE(int64_t{place.top} + place.height, int64_t{kMax}) << c.what;
    }
}

TEST(ScreenFrame, WrittenAtItsOwnSizeWhenItFitsOtherwiseShrunkToTheLargestThatDoes) {
    struct Case {
        int64_t width, height;
        int32_t frameWidth, frameHeight;
        int64_t bytes;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 6'220'800},
        {2048, 1536, 2048, 1536, 9'437'184},
        {1001, 10, 1001, 10, 3004 * 10},       // rows padded to 4 bytes
        {1, 1, 1, 1, 4},
        {2560, 1440, 2433, 1369, 7300 * 1369},
        {3840, 2160, 2433, 1369, 7300 * 1369},
        {100'000'000, 1, 3'333'284, 1, 9'999'852},
        {1, 100'000'000, 1, 2'499'964, 4 * 2'499'964},
    };
    for (const Case& c : cases) {
        // What has to fit is the padded size. 2560x1440 needs 7680 * 1440 = 11,059,200 bytes and
        // is shrunk on both axes to 2433x1369, where a row of 2433 * 3 = 7299 bytes is padded to
        // 7300. A side already 1 pixel long stays at 1 instead of being scaled down to 0.
        const std::optional<ScreenFrameSize> size = FitScreenFrame(c.width, c.height, kPixelAreaSize);
        ASSERT_TRUE(size) << c.width << "x" << c.height;
        EXPECT_EQ(size->width, c.frameWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size->height, c.frameHeight) << c.width << "x" << c.height;
        EXPECT_EQ(size->bytes, c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(size->bytes, size->stride * size->height);
        EXPECT_LE(size->bytes, kPixelAreaSize);
    }
    // A size of zero or less gives no frame at all, not one of zero bytes.
    for (const auto& [width, height] : std::vector<std::pair<int64_t, int64_t>>{{0, 10}, {10, 0}, {-4, 10}, {10, -1}})
        EXPECT_FALSE(FitScreenFrame(width, height, kPixelAreaSize)) << width << "x" << height;
}

// A grab of 24-bit bottom-up rows: the top quarter green, the rest left red
// and right blue.
std::vector<uint8_t> Grab(int32_t width, int32_t height) {
    // Rows have to be padded as in a real bitmap: 203 pixels take 609 bytes, stored as 612.
    const int64_t stride = DibStride(width, 24);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride * height));
    for (int32_t y = 0; y < height; ++y) {
        // y counts from the top while the rows are stored bottom first, so y = 0 is the last row
        // in memory.
        uint8_t* row = bytes.data() + (height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const bool green = y < height / 4, red = x < width / 2;
            row[3 * x] = !green && !red ? 255 : 0;
            row[3 * x + 1] = green ? 255 : 0;
            row[3 * x + 2] = !green && red ? 255 : 0;
        }
    }
    return bytes;
}

// Blue, green, red at a point counted from the top left.
std::vector<int> At(const ScreenFrameMaker::Frame& frame, int xPercent, int yPercent) {
    const int32_t width = frame.header.biWidth, height = frame.header.biHeight;
    // Multiplying before dividing keeps the precision: 25 percent of 203 is 5075 / 100 = 50,
    // whereas 25 / 100 would already be 0.
    const int32_t x = width * xPercent / 100, y = height * yPercent / 100;
    const uint8_t* p = frame.pixels.data() + (height - 1 - y) * DibStride(width, 24) + 3 * x;
    return {p[0], p[1], p[2]};
}

TEST(ScreenFrame, MakesTheChannelFrameFromTheGrabScaledOnlyWhenTooBig) {
    ScreenFrameMaker maker;
    for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{203, 101}, {2560, 1440}}) {
        const std::vector<uint8_t> grab = Grab(width, height);
        // When the grab fits, the frame's pixels point into the grab itself, so the grab has to
        // outlive the frame.
        const auto frame = maker.Make(grab, width, height, kPixelAreaSize);
        ASSERT_TRUE(frame) << width;
        const DibHeader& header = frame->header;
        const auto size = FitScreenFrame(width, height, kPixelAreaSize);
        EXPECT_EQ(header.biWidth, size->width);
        EXPECT_EQ(header.biHeight, size->height);  // positive: bottom row first
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biCompression, kBiRgb);
        EXPECT_EQ(header.biSizeImage, static_cast<uint32_t>(size->bytes));
        EXPECT_EQ(static_cast<int64_t>(frame->pixels.size()), size->bytes);
        if (size->width == width) {
            EXPECT_EQ(frame->pixels.data(), grab.data()) << "a frame that fits is not copied";
        }
        // The three points lie well inside their colour areas, so blending at the edges while
        // scaling does not touch them. A picture turned upside down would show red or blue at 10
        // percent from the top instead of green.
        EXPECT_EQ(At(*frame, 50, 10), (std::vector<int>{0, 255, 0})) << width;
        EXPECT_EQ(At(*frame, 25, 60), (std::vector<int>{0, 0, 255})) << width;
        EXPECT_EQ(At(*frame, 75, 90), (std::vector<int>{255, 0, 0})) << width;
    }
    // 20x20 needs 60 * 20 = 1200 bytes, so a buffer of 100 must be refused before any row past its
    // end is read.
    const std::vector<uint8_t> shortGrab(100);
    EXPECT_FALSE(maker.Make(shortGrab, 20, 20, kPixelAreaSize));
    EXPECT_FALSE(maker.Make({}, 0, 0, kPixelAreaSize));
}

}  // namespace
}  // namespace qv
