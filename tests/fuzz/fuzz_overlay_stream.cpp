// Any bytes as the overlay stream a camera finds in the shared section: read
// without harm, placed on every picture size without overflow, and written
// back by the composer's writer to the same items.
#include <cstdlib>
#include <iterator>

#include "channel/overlay_stream.h"
#include "core/delimited_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<qv::OverlayItem> items = qv::ParseOverlayStream(std::span(data, size));

    // The camera's sizes, and a few no picture has, with the item's own
    // numbers standing in for measured text sizes.
    constexpr int32_t kSizes[][2] = {{320, 240}, {640, 480}, {1920, 1080}, {1, 1}, {0, 0}, {-5, 7}};
    for (const qv::OverlayItem& item : items) {
        for (const auto& [width, height] : kSizes) {
            (void)qv::ScaleOverlayFontPoints(item.size, height);
            const qv::OverlayPoint centre = qv::ScaleOverlayCentre(item.x, item.y, width, height);
            (void)qv::OverlayTextOrigin(centre, item.size, item.color);
        }
    }

    // Font names never hold the delimiter; every other field reads back as read.
    std::vector<qv::OverlayItem> writable;
    for (const qv::OverlayItem& item : items)
        if (!qv::NeedsQuoting<char16_t>(item.face, qv::kOverlayDelimiter)) writable.push_back(item);
    if (qv::ParseOverlayStream(qv::BuildOverlayStream(writable)) != writable) std::abort();
    return 0;
}
