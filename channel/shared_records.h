// The frame channel's cross-process byte layout: the frame section holds the
// frame header, the settings record and the pixel area; the overlay section
// holds a length and the overlay stream; the picture section holds the
// overlay's pictures block (channel/overlay_pictures.h). Every party, whichever binary and
// bitness it is built into, must agree on these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dib.h"

namespace qv {

inline constexpr char16_t kChannelName[] = u"Quorvelline";
inline constexpr char16_t kOverlaySectionSuffix[] = u"TO";
inline constexpr char16_t kPictureSectionSuffix[] = u"PI";
inline constexpr char16_t kMutexSuffix[] = u"Mutex";

inline constexpr int32_t kFrameSectionSize = 10'000'000;
inline constexpr int32_t kFrameHeaderOffset = 0;
inline constexpr int32_t kSettingsOffset = 64;
inline constexpr int32_t kPixelOffset = 144;
inline constexpr int32_t kPixelAreaSize = kFrameSectionSize - kPixelOffset;  // 9,999,856
inline constexpr int32_t kOverlaySectionSize = 1'000'004;
inline constexpr int32_t kOverlayMaxBytes = 1'000'000;
inline constexpr uint32_t kChannelWaitMs = 200;

// Frame header, 64 bytes at offset 0 of the frame section.
struct TSharedData {
    int32_t BitmapSize;     // pixel bytes of the newest frame; <= 0: no frame
    uint8_t Clear;          // 1 or 0
    uint8_t reserved1[3];
    double SampleTime;      // tick count of the write, in milliseconds
    DibInfo BitmapInfo;     // describes the pixel area
    uint8_t reserved2[4];
};

static_assert(sizeof(TSharedData) == 64);
static_assert(offsetof(TSharedData, BitmapSize) == 0);
static_assert(offsetof(TSharedData, Clear) == 4);
static_assert(offsetof(TSharedData, reserved1) == 5);
static_assert(offsetof(TSharedData, SampleTime) == 8);
static_assert(offsetof(TSharedData, BitmapInfo) == 16);
static_assert(offsetof(TSharedData, reserved2) == 60);

enum ScalingMethodValue : int32_t {
    kScalingDefault = 0,
    kScalingLowQuality = 1,
    kScalingHighQuality = 2,
    kScalingBilinear = 3,
    kScalingBicubic = 4,
    kScalingNearestNeighbor = 5,
    kScalingHighQualityBilinear = 6,
    kScalingHighQualityBicubic = 7,
};

enum AspectValue : int32_t {
    kAspectStretch = 0,
    kAspectKeep = 1,
    kAspectCrop = 2,
};

// Video settings, 80 bytes at offset 64 of the frame section. The flags are
// bytes rather than bool: another process may store any value in them.
struct TSharedSettings {
    int32_t ScalingMethod;
    int32_t Aspect;
    uint8_t Debug;
    uint8_t GrayScale;
    uint8_t Screen;
    uint8_t reserved[69];
};

static_assert(sizeof(TSharedSettings) == 80);
static_assert(offsetof(TSharedSettings, ScalingMethod) == 0);
static_assert(offsetof(TSharedSettings, Aspect) == 4);
static_assert(offsetof(TSharedSettings, Debug) == 8);
static_assert(offsetof(TSharedSettings, GrayScale) == 9);
static_assert(offsetof(TSharedSettings, Screen) == 10);
static_assert(offsetof(TSharedSettings, reserved) == 11);
static_assert(kSettingsOffset + sizeof(TSharedSettings) == kPixelOffset);
static_assert(kFrameHeaderOffset + sizeof(TSharedData) == kSettingsOffset);

// What a reader may trust of a header it found in a section whose pixel area
// holds `pixelCapacity` bytes: the frame's byte count, or 0 when there is no
// usable frame (none written, or a size that would run past the section).
constexpr int32_t ReadableFrameBytes(const TSharedData& header, int64_t pixelCapacity) {
    if (header.BitmapSize <= 0 || header.BitmapSize > pixelCapacity) return 0;
    return header.BitmapSize;
}

// The overlay length a reader may trust: 0 for anything outside 0 ... the
// limit or past the section.
constexpr int32_t ReadableOverlayBytes(int32_t storedLength, int64_t sectionSize) {
    if (storedLength < 0 || storedLength > kOverlayMaxBytes) return 0;
    if (storedLength > sectionSize - 4) return 0;
    return storedLength;
}

}  // namespace qv
