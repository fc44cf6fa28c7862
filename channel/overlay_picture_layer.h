// The overlay's pictures as a camera draws them: mapped from the composer's
// canvas onto the camera picture the way texts are (the centre mapped, the
// size following the picture's height relative to 480), scaled once per
// block and picture size, not per frame, and blended with their alpha.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "channel/overlay_pictures.h"
#include "core/image/picture_blend.h"

namespace qv {

// Where a picture of the canvas lands on a picture of pictureWidth x
// pictureHeight pixels, and its size there.
struct PicturePlace {
    int64_t left = 0;
    int64_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PicturePlace&) const = default;
};
PicturePlace PlaceOverlayPicture(const OverlayPicture& placed, int32_t pictureWidth, int32_t pictureHeight);

class OverlayPictureLayer {
public:
    // The pictures block as read with this frame; parsed only when its
    // sequence changed.
    void SetBlock(std::span<const uint8_t> block);
    bool Empty() const { return m_pictures.empty(); }
    // Draws the pictures over `image`, in the block's order; what lies
    // outside it is neither scaled nor drawn. Without memory for the scaled
    // pictures, nothing is drawn.
    void Draw(const Bgr24View& image);
    void Clear();

private:
    struct Scaled {
        int64_t left = 0;  // the visible window's place on the image
        int64_t top = 0;
        BgraPicture window;
    };
    void Scale(int32_t width, int32_t height);

    std::optional<uint32_t> m_sequence;
    std::vector<OverlayPicture> m_pictures;
    std::vector<Scaled> m_scaled;
    bool m_scaledValid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace qv
