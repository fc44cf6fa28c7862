// The stored playlist ("playlist.txt" in the data store): one UTF-16 record
// per entry, in list order, each "Name|Type|Filename".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

struct PlaylistEntry {
    std::u16string Name;
    std::u16string Type;      // "File", "Cam", "Screen" or "Region"
    std::u16string Filename;

    bool operator==(const PlaylistEntry&) const = default;
};

// One record's text. Type and Filename are quoted when they hold "|" or a
// double quote; the Name only when it would not read back otherwise (it
// holds "|" or begins with a double quote), so ordinary names stay as older
// lists stored them.
std::u16string FormatPlaylistRecord(const PlaylistEntry& entry);
PlaylistEntry ParsePlaylistRecord(std::u16string_view text);

std::vector<uint8_t> EncodePlaylist(std::span<const PlaylistEntry> entries);

// The entries of a stored playlist. A damaged list (an odd, negative or
// overlong length) keeps the entries before the damage and drops the rest.
std::vector<PlaylistEntry> DecodePlaylist(std::span<const uint8_t> bytes);

}  // namespace qv
