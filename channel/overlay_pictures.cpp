/*
 * Packs overlay pictures into one block of bytes and reads them back out. BuildPictureBlock writes
 * a header, a table of records and then the pixels. On the reading side PictureBlockSequence
 * checks the header, and ValidRecord checks each record against the block's real size before
 * PictureBlockExtent measures it or ParsePictureBlock copies its pixels. Both readers go through
 * the same checks, so the extent covers the pictures the parser accepts.
 */
#include "channel/overlay_pictures.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/little_endian.h"

namespace qv {

namespace {

constexpr uint32_t kMagic = 0x49505651;  // "QVPI" read as a little-endian number
constexpr uint32_t kVersion = 1;

bool WithinLimits(const BgraPicture& picture) {
    return picture.Valid() && picture.width <= kMaxOverlayPictureWidth && picture.height <= kMaxOverlayPictureHeight;
}

}  // namespace

std::vector<uint8_t> BuildPictureBlock(std::span<const OverlayPicture> pictures, uint32_t sequence) {
    // Points into the caller's pictures, so the pixels are copied once, straight into the block. A
    // refused picture takes no record and does not use up the limit.
    std::vector<const OverlayPicture*> kept;
    for (const OverlayPicture& placed : pictures)
        if (kept.size() < kMaxOverlayPictures && WithinLimits(placed.picture)) kept.push_back(&placed);
    size_t bytes = kPictureBlockHeaderBytes;
    for (const OverlayPicture* placed : kept) bytes += placed->picture.pixels.size();
    std::vector<uint8_t> block(bytes, 0);
    WriteLe32(block, 0, kMagic);
    WriteLe32(block, 4, kVersion);
    WriteLe32(block, 8, sequence);
    WriteLe32(block, 12, static_cast<uint32_t>(kept.size()));
    // Pixels start after room for all four records, however few are used, so the first offset is
    // 112. Pictures of 10 x 10 and 20 x 10 take 400 and 800 bytes, lie at 112 and 512, and the
    // block ends at 1312.
    size_t offset = kPictureBlockHeaderBytes;
    for (size_t i = 0; i < kept.size(); ++i) {
        const OverlayPicture& placed = *kept[i];
        const size_t record = 16 + i * 24;
        WriteLe32(block, record, static_cast<uint32_t>(placed.left));
        WriteLe32(block, record + 4, static_cast<uint32_t>(placed.top));
        WriteLe32(block, record + 8, static_cast<uint32_t>(placed.picture.width));
        WriteLe32(block, record + 12, static_cast<uint32_t>(placed.picture.height));
        WriteLe32(block, record + 16, static_cast<uint32_t>(offset));
        WriteLe32(block, record + 20, static_cast<uint32_t>(placed.picture.pixels.size()));
        std::memcpy(block.data() + offset, placed.picture.pixels.data(), placed.picture.pixels.size());
        offset += placed.picture.pixels.size();
    }
    return block;
}

std::optional<uint32_t> PictureBlockSequence(std::span<const uint8_t> block) {
    // The size is tested before anything is read, and it covers the whole record table. Once this
    // returns a sequence, the count and every record slot lie inside the block.
    if (block.size() < kPictureBlockHeaderBytes || ReadLe32(block, 0) != kMagic || ReadLe32(block, 4) != kVersion)
        return std::nullopt;
    return ReadLe32(block, 8);
}

namespace {

// Record `i` of a block whose header holds up, when its numbers do: within
// the limits, its pixels inside the block and past the records.
struct Record {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    size_t offset = 0;
    size_t bytes = 0;
};

std::optional<Record> ValidRecord(std::span<const uint8_t> block, uint32_t i) {
    const size_t at = 16 + size_t{i} * 24;
    const auto width = static_cast<int32_t>(ReadLe32(block, at + 8));
    const auto height = static_cast<int32_t>(ReadLe32(block, at + 12));
    const uint64_t offset = ReadLe32(block, at + 16);
    const uint64_t bytes = ReadLe32(block, at + 20);
    // A stored number too big for a signed 32-bit value has turned negative by now and is refused
    // here as well.
    if (width <= 0 || height <= 0 || width > kMaxOverlayPictureWidth || height > kMaxOverlayPictureHeight)
        return std::nullopt;
    if (bytes != uint64_t(width) * uint64_t(height) * 4) return std::nullopt;
    // The offset is compared with the size before being subtracted from it; otherwise the unsigned
    // difference could wrap to a huge number and let the record through.
    if (offset < kPictureBlockHeaderBytes || offset > block.size() || bytes > block.size() - offset)
        return std::nullopt;
    const auto left = static_cast<int32_t>(ReadLe32(block, at));
    const auto top = static_cast<int32_t>(ReadLe32(block, at + 4));
    return Record{left, top, width, height, static_cast<size_t>(offset), static_cast<size_t>(bytes)};
}

uint32_t RecordCount(std::span<const uint8_t> block) {
    // The stored count may be any number; the cap keeps the record index inside the table that the
    // header check covered.
    return std::min<uint32_t>(ReadLe32(block, 12), kMaxOverlayPictures);
}

}  // namespace

size_t PictureBlockExtent(std::span<const uint8_t> block) {
    if (!PictureBlockSequence(block)) return 0;
    // Takes the furthest end and not a sum, since records may name their pixels in any order or
    // share them. With no valid record the extent is the 112 bytes of header and table.
    size_t extent = kPictureBlockHeaderBytes;
    for (uint32_t i = 0; i < RecordCount(block); ++i)
        if (const std::optional<Record> record = ValidRecord(block, i))
            extent = std::max(extent, record->offset + record->bytes);
    return extent;
}

std::vector<OverlayPicture> ParsePictureBlock(std::span<const uint8_t> block) {
    std::vector<OverlayPicture> pictures;
    if (!PictureBlockSequence(block)) return pictures;
    for (uint32_t i = 0; i < RecordCount(block); ++i) {
        const std::optional<Record> record = ValidRecord(block, i);
        // A bad record costs only its own picture; the ones after it have their own offsets and
        // are still read.
        if (!record) continue;
        OverlayPicture placed;
        placed.left = record->left;
        placed.top = record->top;
        placed.picture.width = record->width;
        placed.picture.height = record->height;
        const auto first = block.begin() + static_cast<ptrdiff_t>(record->offset);
        placed.picture.pixels.assign(first, first + static_cast<ptrdiff_t>(record->bytes));
        pictures.push_back(std::move(placed));
    }
    return pictures;
}

void SetPictureBlockSequence(std::span<uint8_t> block, uint32_t sequence) {
    if (!PictureBlockSequence(block)) return;
    // Low byte first, as the header is read: 0x01020304 is stored as 04 03 02 01. The pixels and
    // records stay untouched, so a block can be renumbered in place.
    for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<uint8_t>(sequence >> (8 * i));
}

}  // namespace qv
