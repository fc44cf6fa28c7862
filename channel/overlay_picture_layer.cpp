/*
 * Turns a block of overlay pictures into pieces scaled and cut for one image size, and blends them
 * onto each frame. SetBlock parses a block when its sequence differs and drops the scaled pieces.
 * Draw has Scale rebuild them when they are missing or the image size changed, and Scale asks
 * PlaceOverlayPicture where each picture lands. The parsed pictures outlive a size change, so a
 * resize needs no new block.
 */
#include "channel/overlay_picture_layer.h"

#include <algorithm>
#include <limits>

#include "channel/overlay_stream.h"
#include "core/rounding.h"

namespace qv {

namespace {

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

PicturePlace PlaceOverlayPicture(const OverlayPicture& placed, int32_t pictureWidth, int32_t pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || !placed.picture.Valid()) return {};
    // Both sides follow the height alone, so a wider image does not stretch the picture. A 100 x
    // 50 picture at 200, 100 on a 1280 x 960 image has scale 2 and becomes 200 x 100; its centre
    // 250, 125 maps to 500, 250, which puts its top-left at 400, 200.
    const double scale = static_cast<double>(pictureHeight) / kOverlayReferenceHeight;
    // However small the camera picture, a picture keeps at least one pixel.
    const int32_t width = std::max(1, RoundHalfEven(placed.picture.width * scale));
    const int32_t height = std::max(1, RoundHalfEven(placed.picture.height * scale));
    // The centre as the composer's texts give theirs: left + width div 2.
    const OverlayPoint centre =
        ScaleOverlayCentre(ToInt32(int64_t{placed.left} + placed.picture.width / 2),
                           ToInt32(int64_t{placed.top} + placed.picture.height / 2), pictureWidth, pictureHeight);
    const OverlayPoint origin = OverlayTextOrigin(centre, width, height);
    return {origin.x, origin.y, width, height};
}

void OverlayPictureLayer::SetBlock(std::span<const uint8_t> block) {
    const std::optional<uint32_t> sequence = PictureBlockSequence(block);
    if (sequence == m_sequence) return;
    Clear();
    try {
        m_pictures = ParsePictureBlock(block);
        // Set only after parsing succeeded: Clear has emptied the sequence, so after a throw the
        // same block still counts as new.
        m_sequence = sequence;
    } catch (...) {
        m_pictures.clear();  // no memory for them: none drawn, tried again with the next block
    }
}

void OverlayPictureLayer::Clear() {
    m_sequence.reset();
    m_pictures.clear();
    m_scaled.clear();
    m_scaledValid = false;
}

void OverlayPictureLayer::Scale(int32_t width, int32_t height) {
    m_scaled.clear();
    m_width = width;
    m_height = height;
    for (const OverlayPicture& placed : m_pictures) {
        const PicturePlace place = PlaceOverlayPicture(placed, width, height);
        // The part of the scaled picture that lies on the image.
        const int64_t left = std::max<int64_t>(place.left, 0);
        const int64_t top = std::max<int64_t>(place.top, 0);
        const int64_t right = std::min<int64_t>(place.left + place.width, width);
        const int64_t bottom = std::min<int64_t>(place.top + place.height, height);
        if (left >= right || top >= bottom) continue;
        // A picture placed at left -30 and 100 wide skips its first 30 columns and gives a window
        // 70 wide at column 0.
        BgraPicture window = ScalePictureWindow(placed.picture, place.width, place.height,
                                                static_cast<int32_t>(left - place.left),
                                                static_cast<int32_t>(top - place.top),
                                                static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top));
        if (window.Valid()) m_scaled.push_back(Scaled{left, top, std::move(window)});
    }
    m_scaledValid = true;
}

void OverlayPictureLayer::Draw(const Bgr24View& image) {
    if (m_pictures.empty() || image.Empty()) return;
    try {
        if (!m_scaledValid || m_width != image.width || m_height != image.height) Scale(image.width, image.height);
    } catch (...) {
        m_scaled.clear();
        // Scale stores the new size before it allocates, so without this a throw could leave a
        // partial list that passes for valid at that size.
        m_scaledValid = false;  // no memory: nothing drawn, tried again next frame
        return;
    }
    for (const Scaled& scaled : m_scaled) BlendOver(image, scaled.window, scaled.left, scaled.top);
}

}  // namespace qv
