/*
 * Checks the overlay's text format and its placement: records are built, parsed back, damaged,
 * limited to what a camera draws, and then positioned on pictures of several sizes. A record is a
 * four-byte little-endian byte count followed by UTF-16 text with six fields split by '|': text,
 * face, size, colour, and the x and y of the centre. The helpers at the top assemble such bytes
 * without the stream writer, so a test can give a record a false length or broken fields.
 * Placement scales from a 640 x 480 canvas and rounds ties to even, a rule the last test checks by
 * itself.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "core/utf16_records.h"
#include "core/rounding.h"

namespace qv {
namespace {

// The low byte goes first whatever the machine's own byte order: 'H' becomes 0x48, 0x00.
std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

// The length is written as given and not compared with the payload, which lets a test state a
// false one; -2 becomes FE FF FF FF.
std::vector<uint8_t> Record(int32_t length, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The prefix counts bytes, not characters: the 19 characters of "Good|Arial|10|0|5|6" give a
// length of 38.
std::vector<uint8_t> Record(std::u16string_view text) {
    const std::vector<uint8_t> payload = Utf16Bytes(text);
    return Record(static_cast<int32_t>(payload.size()), payload);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const OverlayTextBox kHelloBox{u"Hello", u"Arial", 16, 255, 100, 51, 41, 19};

TEST(OverlayStream, WorkedExampleRecord) {
    // The box's left 100 and width 41 give 100 + 20 = 120; top 51 and height 19 give 51 + 9 = 60.
    const OverlayItem item = CentredOverlayItem(kHelloBox);
    EXPECT_EQ(FormatOverlayRecord(item), u"Hello|Arial|16|255|120|60");

    const std::vector<uint8_t> stream = BuildOverlayStream(std::vector<OverlayItem>{item});
    // The record has 25 characters, so the prefix is 50 and the stream 4 + 50 = 54 bytes.
    const std::vector<uint8_t> expected = Concat({{50, 0, 0, 0}, Utf16Bytes(u"Hello|Arial|16|255|120|60")});
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(stream.size(), 54u);
}

TEST(OverlayStream, CentreUsesIntegerHalvingTowardsZero) {
    OverlayTextBox box = kHelloBox;
    box.left = -10;
    box.top = -3;
    box.width = 7;
    box.height = 5;
    const OverlayItem item = CentredOverlayItem(box);
    // Only the size is halved, then added to the edge: -10 + 3 = -7 and -3 + 2 = -1. Halving the
    // sum of both edges towards zero would give -6 and 0.
    EXPECT_EQ(item.x, -7);
    EXPECT_EQ(item.y, -1);
}

// The texts include those the reader would misread if written bare: one with the delimiter inside
// and one starting with a quote. The empty text, the outer spaces and the negative colour must
// survive too.
TEST(OverlayStream, RoundTripsItemsInOrder) {
    const std::vector<OverlayItem> items = {
        {u"Hello", u"Arial", 16, 255, 120, 60},
        {u"Grüße ✓", u"Times New Roman", 9, -16777208, -5, 700},
        {u"", u"Tahoma", 0, 16711680, 0, 0},
        {u" spaced ", u"Arial", 12, 0, 1, 2},
        {u"a|b", u"Arial", 12, 0, 1, 2},
        {u"\"quoted\" start", u"Arial", 12, 0, 1, 2},
    };
    EXPECT_EQ(ParseOverlayStream(BuildOverlayStream(items)), items);
}

TEST(OverlayStream, EmptyStreamHasNoItems) {
    EXPECT_TRUE(BuildOverlayStream({}).empty());
    EXPECT_TRUE(ParseOverlayStream({}).empty());
}

// A quote opens a quoted field only as its first character; inside one, a doubled quote stands for
// a single one. Elsewhere quotes are plain text, spaces are kept, and fields after the sixth are
// ignored.
TEST(OverlayStream, QuotingRuleOfTheReader) {
    struct Case {
        std::u16string record;
        std::u16string text;
        std::u16string face;
    } cases[] = {
        {u"\"a|b\"|Arial|1|2|3|4", u"a|b", u"Arial"},
        {u"\"say \"\"hi\"\"\"|Arial|1|2|3|4", u"say \"hi\"", u"Arial"},
        {u"mid\"quote|Arial|1|2|3|4", u"mid\"quote", u"Arial"},
        {u"  lead|  Arial |1|2|3|4", u"  lead", u"  Arial "},
        {u"Hello|Arial|1|2|3|4|extra", u"Hello", u"Arial"},
    };
    for (const Case& c : cases) {
        const auto item = ParseOverlayRecord(c.record);
        ASSERT_TRUE(item) << std::string(c.record.begin(), c.record.end());
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->face, c.face);
        // Size and y are the first and the last number, so a text split at the wrong place would
        // show in them.
        EXPECT_EQ(item->size, 1);
        EXPECT_EQ(item->y, 4);
    }
}

// A record with bad content but a usable length is stepped over, and the good one after it is
// still read. A negative or overlong length leaves no way to find the next record, so reading ends
// there and only what came before is kept.
TEST(OverlayStream, MalformedRecordsAreSkippedWithoutHarm) {
    const std::vector<uint8_t> good = Record(u"Good|Arial|10|0|5|6");
    const std::vector<OverlayItem> justGood = {{u"Good", u"Arial", 10, 0, 5, 6}};
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        size_t items;
    } cases[] = {
        {"fewer than six fields", Concat({Record(u"Bad|Arial|10|0|5"), good}), 1},
        {"size not a number", Concat({Record(u"Bad|Arial|ten|0|5|6"), good}), 1},
        {"colour not a number", Concat({Record(u"Bad|Arial|10|0x1|5|6"), good}), 1},
        {"position with a space", Concat({Record(u"Bad|Arial|10|0| 5|6"), good}), 1},
        {"number past 32 bits", Concat({Record(u"Bad|Arial|10|4294967296|5|6"), good}), 1},
        {"empty number", Concat({Record(u"Bad|Arial||0|5|6"), good}), 1},
        {"text holding the delimiter", Concat({Record(u"a|b|Arial|10|0|5|6"), good}), 1},
        {"odd length", Concat({Record(3, {'a', 0, 'b'}), good}), 1},
        {"zero length", Concat({Record(0, {}), good}), 1},
        {"negative length ends the stream", Concat({good, Record(-2, {}), good}), 1},
        {"length past the end ends the stream", Concat({good, Record(1000, Utf16Bytes(u"x|y|1|2|3|4"))}), 1},
        {"truncated length", Concat({good, {1, 0}}), 1},
        {"unterminated quote swallows the fields", Concat({Record(u"\"open|Arial|10|0|5|6"), good}), 1},
    };
    for (const Case& c : cases) {
        const std::vector<OverlayItem> items = ParseOverlayStream(c.stream);
        ASSERT_EQ(items.size(), c.items) << c.what;
        EXPECT_EQ(items, justGood) << c.what;
    }
}

TEST(OverlayStream, ReaderStopsAfterItsRecordLimit) {
    const std::vector<uint8_t> bad = Record(u"Bad|Arial|ten|0|5|6");
    // A limit of 2 is used up by A and the damaged record; only a limit of 3 reaches C.
    const std::vector<uint8_t> stream = Concat({Record(u"A|Arial|10|0|5|6"), bad, Record(u"C|Arial|10|0|5|6")});
    EXPECT_EQ(ParseOverlayStream(stream, 1).size(), 1u);
    EXPECT_EQ(ParseOverlayStream(stream, 2).size(), 1u);  // a malformed record counts too
    EXPECT_EQ(ParseOverlayStream(stream, 3).size(), 2u);
    EXPECT_TRUE(ParseOverlayStream(stream, 0).empty());
}

// A stored stream of any length gives the composer no more items and
// letters than a camera draws; what lies past the bounds is skipped.
TEST(OverlayStream, DrawnItemsStopAtWhatACameraDraws) {
    // The x value carries the item's index, so a kept item can be matched with the stored one it
    // came from.
    const auto item = [](size_t letters, int32_t x) {
        return OverlayItem{std::u16string(letters, u'a'), u"Arial", 16, 255, x, 0};
    };
    struct Case {
        const char* what;
        std::vector<OverlayItem> stored;
        std::vector<size_t> letters;  // of each item kept
    };
    std::vector<OverlayItem> thousands;
    for (int i = 0; i < 5000; ++i) thousands.push_back(item(3, i));
    // The long texts show how letters are shared out: 3000 + 1000 leaves 96 of 4096, so the third
    // text is cut to 96 and the fourth dropped. In the thousands case the texts are short enough
    // for the item limit to be reached first.
    const Case cases[] = {
        {"none", {}, {}},
        {"a few", {item(5, 0), item(0, 1), item(7, 2)}, {5, 0, 7}},
        {"thousands", thousands, std::vector<size_t>(kOverlayItemsDrawn, 3)},
        {"long texts", {item(3000, 0), item(1000, 1), item(500, 2), item(9, 3)}, {3000, 1000, 96}},
        {"one huge text", {item(100000, 0), item(1, 1)}, {kOverlayLettersDrawn}},
    };
    for (const Case& c : cases) {
        const std::vector<OverlayItem> drawn = DrawnOverlayItems(BuildOverlayStream(c.stored));
        ASSERT_EQ(drawn.size(), c.letters.size()) << c.what;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].text.size(), c.letters[i]) << c.what << " item " << i;
            EXPECT_EQ(drawn[i].x, c.stored[i].x) << c.what << " item " << i;
        }
    }
    // A damaged record counts as one of the records read.
    std::vector<uint8_t> damaged;
    AppendUtf16Record(damaged, u"five|fields|16|255|1");
    // The expected count holds only while the item limit is at most 101, the number of records
    // written here; a higher limit needs a longer loop.
    for (int i = 0; i < 100; ++i) AppendOverlayRecord(damaged, item(1, i));
    EXPECT_EQ(DrawnOverlayItems(damaged).size(), kOverlayItemsDrawn - 1);
}

TEST(OverlayStream, RandomStreamsNeverBreakTheReader) {
    // The fixed seed gives the same streams on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    const std::vector<uint8_t> valid = BuildOverlayStream(std::vector<OverlayItem>{
        {u"Hello", u"Arial", 16, 255, 120, 60}, {u"\"x\"|y", u"Tahoma", 8, -1, 0, 479}});
    for (int round = 0; round < 20000; ++round) {
        // Even rounds are pure noise of up to 199 bytes; odd rounds start from a valid stream, so
        // that damage also reaches the field parsing behind a plausible length.
        std::vector<uint8_t> stream;
        if (round % 2 == 0) {
            stream.resize(random() % 200);
            for (auto& b : stream) b = static_cast<uint8_t>(random());
        } else {
            stream = valid;
            const int flips = 1 + static_cast<int>(random() % 4);
            // The bytes are overwritten before the cut because the cut may leave an empty stream,
            // and a remainder by size zero is undefined.
            for (int i = 0; i < flips; ++i) stream[random() % stream.size()] = static_cast<uint8_t>(random());
            stream.resize(random() % (stream.size() + 1));
        }
        const std::vector<OverlayItem> items = ParseOverlayStream(stream);
        // Each item costs at least its four-byte length, so more items than this would mean that
        // bytes were read twice or past the end.
        EXPECT_LE(items.size(), stream.size() / 4);
    }
}

TEST(OverlayPlacement, CentreOnPicturesOfOtherSizes) {
    EXPECT_EQ(ScaleOverlayCentre(120, 60, 320, 240), (OverlayPoint{60, 30}));
    // Each axis has its own factor: 120 * 1280 / 640 = 240 and 60 * 720 / 480 = 90.
    EXPECT_EQ(ScaleOverlayCentre(120, 60, 1280, 720), (OverlayPoint{240, 90}));
    EXPECT_EQ(ScaleOverlayCentre(120, 60, 640, 480), (OverlayPoint{120, 60}));
    // The x factor is based on 640: the canvas's right edge lands past the picture's.
    EXPECT_EQ(ScaleOverlayCentre(641, 0, 320, 240).x, 320);  // 320.5 rounds to even
    EXPECT_GT(ScaleOverlayCentre(641, 0, 640, 480).x, 639);
}

// Points become a whole pixel height at the given ppi, are scaled by picture height / 480, then
// turned back into points and rounded again. For 12 points at 96 ppi the pixel height is 16, so a
// height of 480 gives 16 * 0.75 = 12 and 240 gives 6.
TEST(OverlayPlacement, FontFollowsPictureHeight) {
    struct Case {
        int32_t points, height, ppi, expected;
    } cases[] = {
        {16, 240, 96, 8},    // round(0.5 * 21 * 72 / 96) = round(7.875)
        {16, 480, 96, 16},   // round(21 * 0.75) = round(15.75)
        {16, 720, 96, 24},   // round(1.5 * 21 * 0.75) = round(23.625)
        {12, 480, 96, 12},
        {12, 240, 96, 6},
        {10, 1080, 96, 22},  // h = 13; round(2.25 * 13 * 0.75) = round(21.9375)
        {16, 240, 120, 8},   // h = round(26.667) = 27; round(0.5 * 27 * 0.6) = round(8.1)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleOverlayFontPoints(c.points, c.height, c.ppi), c.expected)
            << c.points << "pt at " << c.height << " / " << c.ppi << "ppi";
    }
}

// Half the size is rounded to even here, unlike in CentredOverlayItem, which drops the fraction: a
// width of 23 takes 12 from x = 60, leaving 48, not 49.
TEST(OverlayPlacement, TextOriginSubtractsRoundedHalfSize) {
    EXPECT_EQ(OverlayTextOrigin({60, 30}, 21, 9), (OverlayPoint{50, 26}));  // 10.5 -> 10, 4.5 -> 4
    EXPECT_EQ(OverlayTextOrigin({60, 30}, 23, 11), (OverlayPoint{48, 24}));  // 11.5 -> 12, 5.5 -> 6
    // Far outside stays outside: no wrap round into the picture.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Subtracting half of 200 would pass the lower end of the range, so the result stays at the
    // limit; the negative sizes below push the upper end in the same way.
    EXPECT_EQ(OverlayTextOrigin({kMin, kMin}, 200, 40), (OverlayPoint{kMin, kMin}));
    EXPECT_EQ(OverlayTextOrigin({kMax, kMax}, -200, -40), (OverlayPoint{kMax, kMax}));
}

TEST(Rounding, TiesGoToEven) {
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {7.875, 8}, {-7.4, -7}, {3.0, 3}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qv
