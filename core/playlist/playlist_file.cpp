/*
 * Converts playlist entries to stored bytes and back in two layers. The record functions join or
 * split the three fields at the delimiter; EncodePlaylist and DecodePlaylist wrap those texts in
 * UTF-16 records, keeping the list order.
 */
#include "core/playlist/playlist_file.h"

#include <algorithm>

#include "core/delimited_text.h"
#include "core/utf16_records.h"

namespace qv {

namespace {

constexpr char16_t kDelimiter = u'|';

std::u16string QuoteWhenItHoldsDelimiterOrQuote(std::u16string_view field) {
    const bool quote = field.find(kDelimiter) != std::u16string_view::npos ||
                       field.find(u'"') != std::u16string_view::npos;
    return quote ? QuoteField(field) : std::u16string(field);
}

}  // namespace

std::u16string FormatPlaylistRecord(const PlaylistEntry& entry) {
    // The Name takes the milder quoting of EncodeField: a double quote in its middle leaves it
    // unquoted, while the same text as Type or Filename would be quoted.
    std::u16string text = EncodeField<char16_t>(entry.Name, kDelimiter);
    text += kDelimiter;
    text += QuoteWhenItHoldsDelimiterOrQuote(entry.Type);
    text += kDelimiter;
    text += QuoteWhenItHoldsDelimiterOrQuote(entry.Filename);
    return text;
}

PlaylistEntry ParsePlaylistRecord(std::u16string_view text) {
    std::vector<std::u16string> fields = SplitDelimited<char16_t>(text, kDelimiter);
    // Pads a short record with empty fields, so the three accesses below stay in range; fields
    // past the third are ignored.
    fields.resize(std::max<size_t>(fields.size(), 3));
    return PlaylistEntry{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

std::vector<uint8_t> EncodePlaylist(std::span<const PlaylistEntry> entries) {
    std::vector<uint8_t> bytes;
    for (const PlaylistEntry& entry : entries) AppendUtf16Record(bytes, FormatPlaylistRecord(entry));
    return bytes;
}

std::vector<PlaylistEntry> DecodePlaylist(std::span<const uint8_t> bytes) {
    std::vector<PlaylistEntry> entries;
    for (const std::optional<std::u16string>& text : ReadUtf16Records(bytes)) {
        if (!text) break;
        entries.push_back(ParsePlaylistRecord(*text));
    }
    return entries;
}

}  // namespace qv
