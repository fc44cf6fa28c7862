// Channel frames of every layout a producer may write, read as 24-bit rows.
// The frame header carries the 40-byte bitmap header and one colour word after
// it; the pixel bytes are the ones really present, however many the header
// claims. Nothing a header says is trusted beyond the bytes that exist.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/dib.h"
#include "core/image/pixel_view.h"

namespace qv {

inline constexpr uint32_t kBiBitfields = 3;

// Largest picture a frame header may describe: the channel's pixel area holds
// no more pixels than this at the smallest depth read here (8 bits).
inline constexpr int64_t kMaxFramePixels = 10'000'000;

// The picture of a channel frame. 24- and 32-bit frames whose rows are all
// present are viewed where they lie; every other frame is converted into
// `converted`, which the view then shows:
// - 16 bits, uncompressed: 5-5-5; with bit fields: 5-6-5 or 5-5-5, told apart
//   by the red mask in `colourWord` (the only mask the header has room for);
// - 8 bits: indices into a colour table of which the header holds the first
//   entry, `colourWord` (0x00RRGGBB); colours it does not hold are black;
// - rows the pixel bytes do not reach, and pixels of a row cut short, are black.
// Nothing for a header that describes no picture, another compression, another
// depth, bit fields of another layout, or more than kMaxFramePixels pixels.
std::optional<PixelView> ReadDibFrame(const DibHeader& header, uint32_t colourWord, std::span<const uint8_t> pixels,
                                      Bgr24Bitmap& converted);

}  // namespace qv
