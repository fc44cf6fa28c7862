// Any bytes as a stored bookmark: as its thumbnail, a picture is given only
// when its rows lie inside the bytes, and written again it reads the same;
// as its position, a value is 0 or what the digits say.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/bookmarks/bookmark_entries.h"
#include "core/image/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto picture = qv::DecodeBmpFile(bytes)) {
        if (picture->bits.data() < data || picture->bits.data() + picture->bits.size() > data + size) std::abort();
        const std::vector<uint8_t> written = qv::EncodeBmpFile(picture->header, picture->bits);
        const auto again = qv::DecodeBmpFile(written);
        if (!again || !std::equal(again->bits.begin(), again->bits.end(), picture->bits.begin(), picture->bits.end()))
            std::abort();
    }
    const int32_t position = qv::ParseBookmarkPosition(bytes);
    if (position < 0 || (position > 0 && qv::FormatBookmarkPosition(position).size() > size)) std::abort();
    return 0;
}
