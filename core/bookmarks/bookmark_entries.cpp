/*
 * Builds the data-store names for a playlist entry's bookmarks and converts their positions to and
 * from text. Entry names and the delete pattern both start from BookmarkFolder, so they agree on
 * how the owner's name is escaped. The functions keep no state.
 */
#include "core/bookmarks/bookmark_entries.h"

#include <limits>

namespace qv {
namespace {

constexpr std::string_view kFolder = "thumbs";

// Characters that no Windows file name holds, the pattern's star among them,
// and the escape character itself.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::string_view("%*?/\\:\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEscaped(std::string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

// The lone "%" returned for an empty name cannot clash with another name's result, because an
// escaped byte has two hex digits after its "%".
std::string EscapedName(std::string_view name) {
    // Names the store would drop as folder parts.
    if (name.empty()) return "%";
    std::string out;
    out.reserve(name.size());
    // NeedsEscape lets dots through, so these two names are escaped whole: ".." becomes "%2E%2E",
    // while "a..b" stays unchanged.
    const bool onlyDots = name == "." || name == "..";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c) || onlyDots)
            AppendEscaped(out, c);
        else
            out.push_back(ch);
    }
    return out;
}

}  // namespace

std::string BookmarkFolder(std::string_view ownerName) {
    return std::string(kFolder) + "/" + EscapedName(ownerName);
}

std::string BookmarkEntryName(std::string_view ownerName, int slot, std::string_view extension) {
    return BookmarkFolder(ownerName) + "/Image" + std::to_string(slot) + std::string(extension);
}

std::string BookmarkOwnerPattern(std::string_view ownerName) { return BookmarkFolder(ownerName) + "/*"; }

bool IsBookmarkStoreEntry(std::string_view entryName) { return entryName.find(kFolder) != std::string_view::npos; }

std::string FormatBookmarkPosition(int64_t positionMs) {
    return std::to_string(positionMs < 0 ? 0 : positionMs);
}

int32_t ParseBookmarkPosition(std::span<const uint8_t> text) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (text.empty()) return 0;
    int64_t value = 0;
    for (const uint8_t c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value below 21474836480, so text of any length cannot
        // overflow the 64-bit sum; "2147483648" gives 0.
        if (value > kMax) return 0;
    }
    return static_cast<int32_t>(value);
}

}  // namespace qv
