// Stored and shared text records: a signed 32-bit little-endian byte length,
// then that many bytes of UTF-16LE text, one record after another with
// nothing around them. The overlay stream and the stored playlist use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"

namespace qv {

inline void AppendUtf16Record(std::vector<uint8_t>& out, std::u16string_view text) {
    const auto length = static_cast<uint32_t>(text.size() * 2);
    AppendLe32(out, length);
    for (char16_t c : text) AppendLe16(out, c);
}

// The records of `bytes` in order. A record of odd length reads as nothing
// (its bytes are passed over); a negative length, a length that runs past the
// end or a truncated length field ends the list, since nothing after it can
// be found again. At most `maxRecords` records are read.
inline std::vector<std::optional<std::u16string>> ReadUtf16Records(std::span<const uint8_t> bytes,
                                                                    size_t maxRecords = SIZE_MAX) {
    std::vector<std::optional<std::u16string>> records;
    size_t pos = 0;
    while (bytes.size() - pos >= 4 && records.size() < maxRecords) {
        const auto length = static_cast<int32_t>(ReadLe32(bytes, pos));
        pos += 4;
        if (length < 0 || static_cast<size_t>(length) > bytes.size() - pos) break;
        const size_t start = pos;
        pos += static_cast<size_t>(length);
        if (length % 2 != 0) {
            records.emplace_back(std::nullopt);
            continue;
        }
        std::u16string text(static_cast<size_t>(length) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(ReadLe16(bytes, start + 2 * i));
        records.emplace_back(std::move(text));
    }
    return records;
}

}  // namespace qv
