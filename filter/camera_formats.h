// The camera's formats: the nine sizes it offers in each of its three
// layouts, the media types it builds for them, and the one rule by which a
// type, whichever way it comes (a client's IAMStreamConfig::SetFormat, a
// connection that the client or the downstream filter proposes), may become
// the pin's current type.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <cstdint>
#include <optional>

#include "core/image/yuv_frame.h"

namespace qv {

// The resolution table: index 1 ... 9, also the media-type position.
struct CameraResolution {
    int32_t width;
    int32_t height;
};
inline constexpr int kResolutionCount = 9;
inline constexpr CameraResolution kResolutions[kResolutionCount + 1] = {
    {0, 0},       {320, 240},   {640, 480},   {768, 576},   {800, 600},
    {1042, 768},  {1280, 720},  {1280, 1024}, {1600, 1200}, {1920, 1080},
};
// 1, 2, ... 9 for a size of the table, 0 for any other.
int ResolutionIndex(int32_t width, int32_t height);

// The capabilities: the nine sizes in 24-bit RGB (0 ... 8), then in I420
// (9 ... 17), then in YUY2 (18 ... 26). Programs that take the first type get
// RGB24 as they always did; browsers find the layouts they prefer.
inline constexpr SampleLayout kCameraLayouts[] = {SampleLayout::Bgr24, SampleLayout::I420, SampleLayout::Yuy2};
inline constexpr int kCapabilityCount = kResolutionCount * 3;
SampleLayout CapabilityLayout(int capability);
CameraResolution CapabilitySize(int capability);

inline constexpr REFERENCE_TIME kDefaultFrameDuration = 400'000;       // 25 frames per second
inline constexpr REFERENCE_TIME kMaxFrameDuration = 100'000'000;       // 10 seconds
// The fastest rate the capabilities offer (60 frames per second).
inline constexpr REFERENCE_TIME kMinFrameDuration = 166'667;
inline constexpr ULONG kOfferedFormatSize = 1128;                      // a VIDEOINFO

const GUID& SubtypeOf(SampleLayout layout);
std::optional<SampleLayout> LayoutOf(const GUID& subtype);

// The VIDEOINFOHEADER of a type another party handed us, or null when the
// type does not carry one (another format type, no block, a short block).
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mediaType);

// Bytes a picture of the current format needs. A 24-bit type may name its
// own image size (or leave it at 0, which means what width and height make);
// the YUV layouts have exactly one size for a picture.
int64_t FormatImageBytes(const BITMAPINFOHEADER& header, SampleLayout layout);

// The offered type of capability `capability` into `mediaType`, which holds
// nothing; false when the format block could not be allocated.
bool MakeOfferedType(AM_MEDIA_TYPE& mediaType, int capability, REFERENCE_TIME frameDuration);
// Makes `mediaType`'s members and bitmap header those of `capability`,
// leaving the rest of its block (the frame duration among it) as it is.
void DescribeCapability(AM_MEDIA_TYPE& mediaType, VIDEOINFOHEADER& info, int capability);

// The rates the camera keeps: every duration from kMinFrameDuration (a
// faster rate becomes the fastest) to kMaxFrameDuration; one that names no
// rate (none, negative, beyond 10 s) becomes the default. A duration of 0
// would let the streaming thread spin with every stamp the same, and a huge
// one would never let a first frame out.
REFERENCE_TIME NormalFrameDuration(REFERENCE_TIME asked);

// What a type the camera takes comes to.
struct CameraFormat {
    SampleLayout layout = SampleLayout::Bgr24;
    int resolution = 0;  // index into kResolutions
    REFERENCE_TIME frameDuration = kDefaultFrameDuration;

    int Capability() const;
};

// The one rule: the camera takes a type only when it is one it offers:
// video, one of its three subtypes, a VIDEOINFOHEADER block
// (FORMAT_VideoInfo, at least 88 bytes) and bottom-up rows at a size of the
// table. Anything else is refused: nullopt. The frame duration is never a
// reason to refuse; it is normalised (NormalFrameDuration).
std::optional<CameraFormat> AcceptedFormat(const AM_MEDIA_TYPE& mediaType);

// The type a connection proposed (which AcceptedFormat took as `format`) as
// the pin keeps it: a copy with the normalised frame duration and, in
// 24-bit RGB, an image size of at least what the rows need, since the
// buffers are sized from it. False when memory ran out.
bool KeptType(AM_MEDIA_TYPE& kept, const AM_MEDIA_TYPE& proposed, const CameraFormat& format);

}  // namespace qv
