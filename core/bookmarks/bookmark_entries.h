// Where the bookmarks of a playlist entry live in the data store, and how
// their two entries read and write: for the owner's Name and slot N,
// "thumbs/<Name>/ImageN.bmp" (the thumbnail) and "thumbs/<Name>/ImageN.txt"
// (the position in milliseconds, plain decimal digits).
//
// The Name is a playlist entry's caption, usually a file name. It becomes a
// folder of entry names and part of delete patterns, so the few characters
// that mean something there ("*" in a pattern, "/" and "\" between folders,
// a whole name of "." or "..", the empty name) and those that no file name
// holds are written as "%XX" (their UTF-8 bytes in hex); "%" itself is
// written "%25" so that the folder always gives its Name back. Every other
// file name, spaces, brackets and letters of any script included, stays as
// it is. The store compares names ignoring letter case, as Windows compares
// file names, so Names differing only in case share their bookmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr int kBookmarkSlots = 6;

// The folder of one owner's entries: "thumbs/" and the escaped Name.
std::string BookmarkFolder(std::string_view ownerName);
// "thumbs/<Name>/ImageN" followed by `extension` (".bmp", ".txt", or "*"
// for the pattern of both).
std::string BookmarkEntryName(std::string_view ownerName, int slot, std::string_view extension);
// The pattern of every entry of the owner.
std::string BookmarkOwnerPattern(std::string_view ownerName);
// What "Clear all bookmarks" removes: every name holding "thumbs", in that case.
bool IsBookmarkStoreEntry(std::string_view entryName);

// The saved position as stored: decimal digits, no sign, no terminator.
std::string FormatBookmarkPosition(int64_t positionMs);
// The position a stored text gives; 0 (an empty slot) unless it is nothing
// but decimal digits whose value fits a slot (0 to 2147483647).
int32_t ParseBookmarkPosition(std::span<const uint8_t> text);

}  // namespace qv
