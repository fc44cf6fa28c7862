// Straight to premultiplied alpha for 32-bit pixels in B, G, R, A byte
// order, as the platform's per-pixel alpha blending expects them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::ui {

// `stride` is the distance in bytes between the starts of two rows.
void PremultiplyAlpha(uint8_t* pixels, int width, int height, std::ptrdiff_t stride);

}  // namespace qv::ui
