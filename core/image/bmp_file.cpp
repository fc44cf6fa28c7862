/*
 * Builds the bytes of a BMP file from a DIB header and rows, and takes such a file apart again.
 * Both directions test the header with Supported before RowsBytes computes a size from it, and
 * both rewrite biSize, biClrUsed and biSizeImage in their own copy. Encoding copies the rows,
 * while decoding returns a span into the input, so the file's bytes must outlive the decoded
 * picture.
 */
#include "core/image/bmp_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/little_endian.h"

namespace qv {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"

// RowsBytes relies on these bounds: they keep std::abs away from the lowest 32-bit value, and the
// largest picture, 8192 x 8192 at 32 bits, is 268435456 bytes, which still fits the 32-bit size
// fields.
bool Supported(const DibHeader& h) {
    return h.biCompression == kBiRgb && (h.biBitCount == 16 || h.biBitCount == 24 || h.biBitCount == 32) &&
           h.biWidth >= 1 && h.biWidth <= kMaxBmpSide && h.biHeight != 0 && h.biHeight >= -kMaxBmpSide &&
           h.biHeight <= kMaxBmpSide;
}

// Three pixels at 24 bits take 9 bytes, padded to 12, so a height of -2 gives 24.
size_t RowsBytes(const DibHeader& h) {
    return static_cast<size_t>(DibStride(h.biWidth, h.biBitCount)) * static_cast<size_t>(std::abs(h.biHeight));
}

}  // namespace

std::vector<uint8_t> EncodeBmpFile(const DibHeader& header, std::span<const uint8_t> bits) {
    DibHeader h = header;
    h.biSize = sizeof(DibHeader);
    h.biClrUsed = 0;
    // An unsupported header still yields a file, but one of 54 bytes with no rows.
    const size_t rows = Supported(h) ? RowsBytes(h) : 0;
    h.biSizeImage = static_cast<uint32_t>(rows);
    std::vector<uint8_t> out;
    out.reserve(kFileHeaderSize + sizeof(DibHeader) + rows);
    AppendLe16(out, kBmpMagic);
    AppendLe32(out, static_cast<uint32_t>(kFileHeaderSize + sizeof(DibHeader) + rows));
    AppendLe32(out, 0);  // two reserved words
    AppendLe32(out, static_cast<uint32_t>(kFileHeaderSize + sizeof(DibHeader)));
    const auto* raw = reinterpret_cast<const uint8_t*>(&h);
    out.insert(out.end(), raw, raw + sizeof(DibHeader));
    const size_t present = std::min(rows, bits.size());
    out.insert(out.end(), bits.begin(), bits.begin() + static_cast<ptrdiff_t>(present));
    out.resize(out.size() + (rows - present), 0);
    return out;
}

std::optional<BmpPicture> DecodeBmpFile(std::span<const uint8_t> file) {
    if (file.size() < kFileHeaderSize + sizeof(DibHeader)) return std::nullopt;
    if (ReadLe16(file, 0) != kBmpMagic) return std::nullopt;
    const uint32_t offBits = ReadLe32(file, 10);
    const uint32_t headerSize = ReadLe32(file, kFileHeaderSize);
    // The length test above keeps this subtraction from wrapping. Longer headers are accepted, but
    // only their first 40 bytes are kept.
    if (headerSize < sizeof(DibHeader) || headerSize > file.size() - kFileHeaderSize) return std::nullopt;
    BmpPicture picture{};
    std::memcpy(&picture.header, file.data() + kFileHeaderSize, sizeof(DibHeader));
    DibHeader& h = picture.header;
    if (!Supported(h)) return std::nullopt;
    const size_t rows = RowsBytes(h);
    // The offset is compared with the file size before it is subtracted, so the space left for
    // rows cannot wrap.
    if (offBits < kFileHeaderSize + headerSize || offBits > file.size() || rows > file.size() - offBits)
        return std::nullopt;
    h.biSize = sizeof(DibHeader);
    h.biClrUsed = 0;
    h.biSizeImage = static_cast<uint32_t>(rows);
    picture.bits = file.subspan(offBits, rows);
    return picture;
}

}  // namespace qv
