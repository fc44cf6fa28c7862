// Pictures laid over the camera's picture (a logo, a still): 32-bit pixels
// with their own alpha, blended over the 24-bit picture, which the YUV
// layouts are converted from afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/pixel_view.h"

namespace qv {

// A picture with straight (not premultiplied) alpha: rows top first, blue,
// green, red and alpha per pixel, no padding.
struct BgraPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    bool Valid() const {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
};

// `picture` over `image`, its top-left pixel at (left, top) of the image
// counted from the image's top row; what lies outside the image is left out.
// Each colour becomes (picture × alpha + image × (255 − alpha)) / 255,
// rounded to the nearest: alpha 0 leaves the image as it is, 255 takes the
// picture's colour.
void BlendOver(const Bgr24View& image, const BgraPicture& picture, int64_t left, int64_t top);

// A window of `picture` scaled to scaledWidth x scaledHeight: the `width` x
// `height` pixels from (left, top) of the scaled picture, so that a picture
// scaled far larger than what shows of it costs only what shows. Filtered
// with a tent whose reach widens over the source area of each output pixel
// when shrinking, in premultiplied alpha (no dark fringes where transparent
// pixels meet opaque ones); edges repeat the border pixels. Empty for an
// invalid picture or window.
BgraPicture ScalePictureWindow(const BgraPicture& picture, int32_t scaledWidth, int32_t scaledHeight, int32_t left,
                               int32_t top, int32_t width, int32_t height);

}  // namespace qv
