// Any bytes as the overlay's picture block a camera finds in its shared
// section or the composer in the store: read without harm, every picture it
// gives within the limits, and written back to the same pictures.
#include <cstdlib>

#include "channel/overlay_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<qv::OverlayPicture> pictures = qv::ParsePictureBlock(std::span(data, size));
    if (pictures.size() > qv::kMaxOverlayPictures) std::abort();
    for (const qv::OverlayPicture& placed : pictures)
        if (!placed.picture.Valid() || placed.picture.width > qv::kMaxOverlayPictureWidth ||
            placed.picture.height > qv::kMaxOverlayPictureHeight)
            std::abort();
    const std::vector<qv::OverlayPicture> again = qv::ParsePictureBlock(qv::BuildPictureBlock(pictures, 1));
    if (again.size() != pictures.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].left != pictures[i].left || again[i].top != pictures[i].top ||
            again[i].picture.pixels != pictures[i].picture.pixels)
            std::abort();
    return 0;
}
