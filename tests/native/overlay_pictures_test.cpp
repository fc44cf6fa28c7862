// The overlay's pictures as one block of bytes, in the shared section and in
// the store: written and read back, and a hostile or damaged block read
// without harm, keeping only the pictures that hold up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "channel/overlay_pictures.h"
#include "core/little_endian.h"

namespace qv {
namespace {

OverlayPicture Placed(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t shade) {
    OverlayPicture placed{left, top, {width, height, {}}};
    for (int32_t i = 0; i < width * height; ++i)
        placed.picture.pixels.insert(placed.picture.pixels.end(), {shade, uint8_t(shade + 1), uint8_t(i), 128});
    return placed;
}

bool Same(const OverlayPicture& a, const OverlayPicture& b) {
    return a.left == b.left && a.top == b.top && a.picture.width == b.picture.width &&
           a.picture.height == b.picture.height && a.picture.pixels == b.picture.pixels;
}

TEST(OverlayPictures, ABlockReadsBackAsWrittenWithinTheLimits) {
    const std::vector<OverlayPicture> pictures = {Placed(10, 20, 3, 2, 7), Placed(-5, 470, 1, 1, 9),
                                                  Placed(0, 0, 2, 2, 1), Placed(600, 400, 4, 1, 3)};
    const std::vector<uint8_t> block = BuildPictureBlock(pictures, 42);
    EXPECT_EQ(PictureBlockSequence(block), 42u);
    EXPECT_EQ(PictureBlockExtent(block), block.size());
    std::vector<uint8_t> renumbered = block;
    SetPictureBlockSequence(renumbered, 43);
    EXPECT_EQ(PictureBlockSequence(renumbered), 43u);
    const std::vector<OverlayPicture> read = ParsePictureBlock(block);
    ASSERT_EQ(read.size(), pictures.size());
    for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(Same(read[i], pictures[i])) << i;

    // A fifth picture, one larger than the limit and one that is no picture
    // are not written.
    std::vector<OverlayPicture> more = pictures;
    more.insert(more.begin(), OverlayPicture{0, 0, {kMaxOverlayPictureWidth + 1, 1,
                                                    std::vector<uint8_t>((kMaxOverlayPictureWidth + 1) * 4)}});
    more.insert(more.begin(), OverlayPicture{0, 0, {2, 2, std::vector<uint8_t>(3)}});
    more.push_back(Placed(1, 1, 1, 1, 5));
    const std::vector<OverlayPicture> kept = ParsePictureBlock(BuildPictureBlock(more, 1));
    ASSERT_EQ(kept.size(), kMaxOverlayPictures);
    EXPECT_TRUE(Same(kept[0], pictures[0]));
}

// Lies in the header or a record, and a block cut short: the records that
// hold up are read, the rest skipped; nothing is read past the block.
TEST(OverlayPictures, HostileBlocksGiveOnlyThePicturesThatHoldUp) {
    const std::vector<OverlayPicture> two = {Placed(1, 2, 3, 2, 7), Placed(4, 5, 2, 2, 9)};
    const std::vector<uint8_t> good = BuildPictureBlock(two, 3);
    const size_t second = 16 + 24;  // the second record
    struct Case {
        const char* what;
        size_t at;          // where a number is changed, or SIZE_MAX to cut the block
        uint32_t value;     // the new number, or the length to cut to
        size_t pictures;    // what is read
    };
    const Case cases[] = {
        {"another magic", 0, 0x12345678, 0},
        {"another version", 4, 2, 0},
        {"a count of millions", 12, 4000000, 2},
        {"a width of zero", second + 8, 0, 1},
        {"a negative height", second + 12, 0xFFFFFFFF, 1},
        {"a height over the limit", second + 12, kMaxOverlayPictureHeight + 1, 1},
        {"bytes not width x height x 4", second + 20, 15, 1},
        {"an offset inside the header", second + 16, 8, 1},
        {"an offset past the block", second + 16, 0xFFFFFFF0, 1},
        {"a block cut inside the last pixels", SIZE_MAX, uint32_t(good.size() - 1), 1},
        {"a block cut inside the header", SIZE_MAX, 20, 0},
        {"an empty block", SIZE_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = good;
        if (c.at == SIZE_MAX) {
            block.resize(c.value);
        } else {
            WriteLe32(block, c.at, c.value);
        }
        EXPECT_EQ(ParsePictureBlock(block).size(), c.pictures) << c.what;
        // What a reader copies out of a section holds the same pictures.
        const size_t extent = PictureBlockExtent(block);
        ASSERT_LE(extent, block.size()) << c.what;
        EXPECT_EQ(ParsePictureBlock(std::span(block).first(extent)).size(), c.pictures) << c.what;
    }
}

}  // namespace
}  // namespace qv
