// Pictures as a system video decoder hands them out (NV12, I420, YUY2 or
// 32-bit RGB, with the decoder's own row pitch and its rows padded to the
// codec's block size) turned into the channel's picture: 24-bit rows padded
// to 4 bytes, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/image/pixel_view.h"

namespace qv {

enum class DecodedLayout { Nv12, I420, Yuy2, Rgb32 };

// The colour matrix of a YUV picture, both with limited range (luma 16-235).
enum class YuvMatrix { Bt601, Bt709 };

// The matrix a picture of that height uses when its stream does not say:
// high-definition video is BT.709, smaller pictures BT.601.
YuvMatrix DefaultMatrix(int32_t height);

struct DecodedPicture {
    DecodedLayout layout = DecodedLayout::Nv12;
    std::span<const uint8_t> bytes;  // the whole buffer, as the decoder filled it
    // Bytes from a row of the first plane to the next. Negative for a
    // bottom-up RGB buffer, which holds its bottom row first. The chroma rows
    // of NV12 have the same pitch, those of I420 half of it.
    int64_t pitch = 0;
    // The coded size: the planes hold `codedHeight` rows each (1088 for
    // 1080p H.264), and the chroma planes follow the luma plane's rows.
    int32_t codedWidth = 0;
    int32_t codedHeight = 0;
    // The picture shown: the top left `width` x `height` of the coded size.
    int32_t width = 0;
    int32_t height = 0;
    YuvMatrix matrix = YuvMatrix::Bt601;
};

// Bytes the decoded picture needs at least; zero for a description that is
// no picture (sizes, pitch or a shown part outside the coded one).
size_t DecodedBytes(const DecodedPicture& picture);

// Converts the shown part into `target`, resized to it. False, with the
// target untouched, when the buffer is shorter than the description needs or
// the description is no picture.
bool ConvertDecoded(const DecodedPicture& picture, Bgr24Bitmap& target);

}  // namespace qv
