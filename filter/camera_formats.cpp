/*
 * Translates between three ways of naming a camera format: a capability number, a layout with a
 * table index, and a DirectShow media type. MakeOfferedType builds types from capability numbers,
 * while AcceptedFormat reduces a proposed type to a CameraFormat, from which KeptType then makes
 * the pin's own copy. Both directions rest on the same resolution table and the same subtype
 * mapping, so an offered type is recognised when it comes back. Nothing here keeps state; format
 * blocks come from CoTaskMemAlloc and belong to the media type that receives them.
 */
#include "filter/camera_formats.h"

#include <uuids.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "core/dib.h"
#include "filter/media_subtypes.h"

namespace qv {

namespace {

void FillBitmapHeader(BITMAPINFOHEADER& header, SampleLayout layout, int32_t width, int32_t height) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    switch (layout) {
        case SampleLayout::Bgr24:
            header.biBitCount = 24;
            header.biCompression = BI_RGB;
            break;
        case SampleLayout::I420:
            header.biBitCount = 12;
            header.biCompression = kFourCcI420;
            break;
        case SampleLayout::Yuy2:
            header.biBitCount = 16;
            header.biCompression = kFourCcYuy2;
            break;
    }
    header.biSizeImage = static_cast<DWORD>(SampleBytes(layout, width, height));
    header.biClrImportant = 0;
}

}  // namespace

// The search starts at 1 because entry 0 is only a placeholder, so a size of 0 x 0 also gives 0,
// "not in the table".
int ResolutionIndex(int32_t width, int32_t height) {
    for (int i = 1; i <= kResolutionCount; ++i)
        if (kResolutions[i].width == width && kResolutions[i].height == height) return i;
    return 0;
}

// The number must lie in 0 ... 26, as it is not checked. Capability 10 gives layout 10 / 9 = 1,
// I420, and size index 10 % 9 + 1 = 2, 640 x 480.
SampleLayout CapabilityLayout(int capability) { return kCameraLayouts[capability / kResolutionCount]; }
CameraResolution CapabilitySize(int capability) { return kResolutions[capability % kResolutionCount + 1]; }

// The inverse of CapabilityLayout and CapabilitySize: I420 at index 2 gives 1 * 9 + 2 - 1 = 10. It
// needs a resolution of 1 ... 9; the default 0 names no capability.
int CameraFormat::Capability() const {
    const auto layoutIndex = std::find(std::begin(kCameraLayouts), std::end(kCameraLayouts), layout) -
                             std::begin(kCameraLayouts);
    return static_cast<int>(layoutIndex) * kResolutionCount + resolution - 1;
}

const GUID& SubtypeOf(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::I420:
            return kMediaSubtypeI420;
        case SampleLayout::Yuy2:
            return MEDIASUBTYPE_YUY2;
        case SampleLayout::Bgr24:
            break;
    }
    return MEDIASUBTYPE_RGB24;
}

// Searches through SubtypeOf, so the two directions cannot disagree.
std::optional<SampleLayout> LayoutOf(const GUID& subtype) {
    for (const SampleLayout layout : kCameraLayouts)
        if (subtype == SubtypeOf(layout)) return layout;
    return std::nullopt;
}

// The result points into the media type's own block and is valid only as long as that block is.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mediaType) {
    if (mediaType.formattype != FORMAT_VideoInfo || !mediaType.pbFormat ||
        mediaType.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mediaType.pbFormat);
}

int64_t FormatImageBytes(const BITMAPINFOHEADER& header, SampleLayout layout) {
    // Widened before the sign is changed, because the negative of the smallest 32-bit height does
    // not fit in 32 bits.
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    if (layout == SampleLayout::Bgr24)
        return header.biSizeImage != 0 ? header.biSizeImage : DibStride(header.biWidth, 24) * height;
    // Only table sizes ever become current in a YUV layout.
    if (height > INT32_MAX || ResolutionIndex(header.biWidth, static_cast<int32_t>(height)) == 0) return 0;
    return static_cast<int64_t>(SampleBytes(layout, header.biWidth, static_cast<int32_t>(height)));
}

void DescribeCapability(AM_MEDIA_TYPE& mediaType, VIDEOINFOHEADER& info, int capability) {
    const CameraResolution size = CapabilitySize(capability);
    const SampleLayout layout = CapabilityLayout(capability);
    // Must come before lSampleSize is set, which is read from the header filled in here.
    FillBitmapHeader(info.bmiHeader, layout, size.width, size.height);
    mediaType.majortype = MEDIATYPE_Video;
    mediaType.subtype = SubtypeOf(layout);
    mediaType.bFixedSizeSamples = TRUE;
    mediaType.bTemporalCompression = FALSE;
    mediaType.lSampleSize = info.bmiHeader.biSizeImage;
    mediaType.formattype = FORMAT_VideoInfo;
}

bool MakeOfferedType(AM_MEDIA_TYPE& mediaType, int capability, REFERENCE_TIME frameDuration) {
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kOfferedFormatSize));
    if (!block) return false;
    // The fields not set below, such as the source and target rectangles, must read as zero.
    std::memset(block, 0, kOfferedFormatSize);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->AvgTimePerFrame = frameDuration;
    mediaType = AM_MEDIA_TYPE{};
    DescribeCapability(mediaType, *info, capability);
    mediaType.cbFormat = kOfferedFormatSize;
    mediaType.pbFormat = block;
    return true;
}

// 100'000 becomes 166'667, 333'333 stays as it is, and 0 or 100'000'001 becomes 400'000.
REFERENCE_TIME NormalFrameDuration(REFERENCE_TIME asked) {
    if (asked <= 0 || asked > kMaxFrameDuration) return kDefaultFrameDuration;
    return std::max(asked, kMinFrameDuration);
}

std::optional<CameraFormat> AcceptedFormat(const AM_MEDIA_TYPE& mediaType) {
    if (mediaType.majortype != MEDIATYPE_Video) return std::nullopt;
    const std::optional<SampleLayout> layout = LayoutOf(mediaType.subtype);
    const VIDEOINFOHEADER* info = VideoInfoOf(mediaType);
    if (!layout || !info) return std::nullopt;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Top-down rows (a negative height) name no size of the table.
    const int resolution = ResolutionIndex(header.biWidth, header.biHeight);
    if (resolution == 0) return std::nullopt;
    return CameraFormat{*layout, resolution, NormalFrameDuration(info->AvgTimePerFrame)};
}

// `kept` must be a different object from `proposed` and own nothing: it is cleared first, without
// freeing, so that a failure leaves it empty.
bool KeptType(AM_MEDIA_TYPE& kept, const AM_MEDIA_TYPE& proposed, const CameraFormat& format) {
    kept = AM_MEDIA_TYPE{};
    if (proposed.cbFormat < sizeof(VIDEOINFOHEADER) || !proposed.pbFormat) return false;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(proposed.cbFormat));
    if (!block) return false;
    std::memcpy(block, proposed.pbFormat, proposed.cbFormat);
    // Copies the pointers too, so pUnk and pbFormat are replaced straight away; otherwise both
    // types would claim the same format block.
    kept = proposed;
    kept.pUnk = nullptr;  // the pin keeps no reference to another party's object
    kept.pbFormat = block;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->AvgTimePerFrame = format.frameDuration;
    const CameraResolution size = kResolutions[format.resolution];
    // At 640 x 480 the rows need 1920 * 480 = 921'600 bytes. A stated size of 1'000 is raised to
    // that, a larger one is kept, and 0 stays 0 because FormatImageBytes then computes the size
    // itself.
    const int64_t rowsBytes = DibStride(size.width, 24) * size.height;
    if (format.layout == SampleLayout::Bgr24 && info->bmiHeader.biSizeImage != 0 &&
        info->bmiHeader.biSizeImage < rowsBytes)
        info->bmiHeader.biSizeImage = static_cast<DWORD>(rowsBytes);
    return true;
}

}  // namespace qv
