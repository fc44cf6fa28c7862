// Any bytes as "playlist.txt": the entries before any damage are read, and
// written back they read the same.
#include <cstdlib>

#include "core/playlist/playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<qv::PlaylistEntry> entries = qv::DecodePlaylist(std::span(data, size));
    if (qv::DecodePlaylist(qv::EncodePlaylist(entries)) != entries) std::abort();
    return 0;
}
