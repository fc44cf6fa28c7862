// Any bytes as "playlist.txt": the entries before any damage are read, and
// written back they read the same; a region entry's text, when it reads as
// a region, is written back as the same region.
#include <cstdlib>

#include "core/playback/screen_region.h"
#include "core/playlist/playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<qv::PlaylistEntry> entries = qv::DecodePlaylist(std::span(data, size));
    if (qv::DecodePlaylist(qv::EncodePlaylist(entries)) != entries) std::abort();
    for (const qv::PlaylistEntry& entry : entries) {
        const qv::RegionTextResult read = qv::ParseRegionText(entry.Filename);
        if (read.region && qv::ParseRegionText(qv::RegionText(*read.region)).region != read.region) std::abort();
    }
    return 0;
}
