// The overlay's pictures (logos, stills) as they travel to every camera and
// as the data store keeps them: one block of bytes, the same in the shared
// section and in the store entry, apart from the overlay stream of texts so
// that older cameras and other writers of that stream are not disturbed.
//
// Layout, all numbers 32-bit little-endian:
//   "QVPI", version 1, sequence, count
//   count records: left, top (the picture's top-left on the 642 x 480
//   composer canvas), width, height, offset, bytes
//   the pixels of each record at its offset from the block's start:
//   width x height x 4 bytes, rows top first, blue, green, red, alpha
//   (straight, not premultiplied).
// A reader trusts nothing: a record whose size, offset or byte count does not
// hold up is skipped, and a block without the right header holds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/image/picture_blend.h"

namespace qv {

// What the composer keeps and every camera draws at most.
inline constexpr size_t kMaxOverlayPictures = 4;
inline constexpr int32_t kMaxOverlayPictureWidth = 1920;
inline constexpr int32_t kMaxOverlayPictureHeight = 1080;
// The block's header and records before the first pixels.
inline constexpr size_t kPictureBlockHeaderBytes = 16 + kMaxOverlayPictures * 24;
// A block of the most pictures of the largest size.
inline constexpr size_t kMaxPictureBlockBytes =
    kPictureBlockHeaderBytes + kMaxOverlayPictures * size_t{kMaxOverlayPictureWidth} * kMaxOverlayPictureHeight * 4;
// The data store entry beside "textoverlay.txt".
inline constexpr std::string_view kPictureOverlayEntry = "overlaypictures.dat";

struct OverlayPicture {
    int32_t left = 0;  // on the composer's canvas
    int32_t top = 0;
    BgraPicture picture;
};

// The block for `pictures` (the first kMaxOverlayPictures valid ones within
// the size limits); `sequence` tells a reader whether the pictures changed.
std::vector<uint8_t> BuildPictureBlock(std::span<const OverlayPicture> pictures, uint32_t sequence);

// The block's sequence, or nothing when it has no valid header.
std::optional<uint32_t> PictureBlockSequence(std::span<const uint8_t> block);

// Every valid picture of a block, in order.
std::vector<OverlayPicture> ParsePictureBlock(std::span<const uint8_t> block);

// The bytes of `block` that hold its header and every valid picture (what a
// reader copies out of a section); 0 when it has no valid header.
size_t PictureBlockExtent(std::span<const uint8_t> block);

// Changes the sequence of a block with a valid header.
void SetPictureBlockSequence(std::span<uint8_t> block, uint32_t sequence);

}  // namespace qv
