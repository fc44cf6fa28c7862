/*
 * Pins down the byte layout of the records kept in shared memory, and the checks on the lengths
 * stored in them. Two tests fill a record and compare its raw bytes with a written-out list, so a
 * field that moves or changes size fails here. The other two pass a stored length with the room
 * available and expect either that length or 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "channel/shared_records.h"

namespace qv {
namespace {

// Copies the object as it lies in memory, alignment gaps included, so T must be trivially
// copyable.
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

TEST(ChannelRecords, FrameHeaderGoldenBytes) {
    TSharedData header{};
    header.BitmapSize = 230400;
    header.Clear = 1;
    header.SampleTime = 1.5;
    header.BitmapInfo.bmiHeader.biSize = 40;
    header.BitmapInfo.bmiHeader.biWidth = 320;
    header.BitmapInfo.bmiHeader.biHeight = -240;
    header.BitmapInfo.bmiHeader.biPlanes = 1;
    header.BitmapInfo.bmiHeader.biBitCount = 24;
    header.BitmapInfo.bmiHeader.biSizeImage = 230400;
    header.BitmapInfo.bmiColors[0] = 0x11223344;

    // The record is 64 bytes, low byte first: 230400 is 320 * 240 * 3, or 0x00038400, stored as 00
    // 84 03 00. SampleTime starts at offset 8, which is why three unused bytes follow Clear.
    const std::vector<uint8_t> expected = {
        0x00, 0x84, 0x03, 0x00,                          // BitmapSize 230400
        0x01, 0x00, 0x00, 0x00,                          // Clear, alignment
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // SampleTime 1.5
        0x28, 0x00, 0x00, 0x00,                          // biSize 40
        0x40, 0x01, 0x00, 0x00,                          // biWidth 320
        0x10, 0xFF, 0xFF, 0xFF,                          // biHeight -240
        0x01, 0x00, 0x18, 0x00,                          // biPlanes 1, biBitCount 24
        0x00, 0x00, 0x00, 0x00,                          // biCompression
        0x00, 0x84, 0x03, 0x00,                          // biSizeImage
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // pels per metre, colours used, important
        0x44, 0x33, 0x22, 0x11,                          // colour table entry
        0x00, 0x00, 0x00, 0x00,                          // alignment
    };
    EXPECT_EQ(BytesOf(header), expected);
}

TEST(ChannelRecords, SettingsGoldenBytes) {
    TSharedSettings settings{};
    settings.ScalingMethod = kScalingHighQualityBicubic;
    settings.Aspect = kAspectCrop;
    settings.Debug = 1;
    settings.GrayScale = 1;
    settings.Screen = 0;

    // The scaling method and the aspect start at offsets 0 and 4, and the two flags are single
    // bytes at 8 and 9. Everything else in the 80 bytes must be zero.
    std::vector<uint8_t> expected(80, 0);
    expected[0] = 7;
    expected[4] = 2;
    expected[8] = 1;
    expected[9] = 1;
    EXPECT_EQ(BytesOf(settings), expected);
}

TEST(ChannelRecords, ReadableFrameBytesNeverPastTheSection) {
    struct Case {
        int32_t stored;
        int64_t capacity;
        // A length that does not fit gives 0 and is not cut to the room there is: 1000 in 999
        // reads nothing, while a length equal to the capacity is read whole.
        int32_t readable;
    } cases[] = {
        {0, kPixelAreaSize, 0},
        {-5, kPixelAreaSize, 0},
        {1, kPixelAreaSize, 1},
        {kPixelAreaSize, kPixelAreaSize, kPixelAreaSize},
        {kPixelAreaSize + 1, kPixelAreaSize, 0},
        {INT32_MAX, kPixelAreaSize, 0},
        {1000, 999, 0},
    };
    for (const Case& c : cases) {
        TSharedData header{};
        header.BitmapSize = c.stored;
        EXPECT_EQ(ReadableFrameBytes(header, c.capacity), c.readable) << c.stored << " in " << c.capacity;
    }
}

TEST(ChannelRecords, ReadableOverlayBytesRejectsUntrustedLengths) {
    struct Case {
        int32_t stored;
        int64_t section;
        int32_t readable;
    } cases[] = {
        {0, kOverlaySectionSize, 0},
        {10, kOverlaySectionSize, 10},
        {kOverlayMaxBytes, kOverlaySectionSize, kOverlayMaxBytes},
        {kOverlayMaxBytes + 1, kOverlaySectionSize + 100, 0},
        {-1, kOverlaySectionSize, 0},
        {INT32_MIN, kOverlaySectionSize, 0},
        {100, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadableOverlayBytes(c.stored, c.section), c.readable) << c.stored << " in " << c.section;
}

}  // namespace
}  // namespace qv
