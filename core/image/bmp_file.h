// The BMP file format for uncompressed 16-, 24- and 32-bit pictures: a
// 14-byte file header, the 40-byte DIB header, then the rows. Reading trusts
// nothing the headers claim: the picture is only given when its rows lie
// inside the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dib.h"

namespace qv {

// The largest width or height a stored picture may claim.
inline constexpr int32_t kMaxBmpSide = 8192;

// A file of the picture `header` describes, with `bits` as its rows (as many
// bytes as the header's size calls for; missing bytes are written as 0).
std::vector<uint8_t> EncodeBmpFile(const DibHeader& header, std::span<const uint8_t> bits);

struct BmpPicture {
    DibHeader header;               // biSize 40, biClrUsed 0, biSizeImage the rows' bytes
    std::span<const uint8_t> bits;  // exactly the rows, inside the file's bytes
};
std::optional<BmpPicture> DecodeBmpFile(std::span<const uint8_t> file);

}  // namespace qv
