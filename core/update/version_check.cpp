/*
 * Judges version texts and web addresses by their characters alone. IsNewerVersion parses both
 * texts with ParseVersion and compares the numbers, and a text that does not parse on either side
 * means not newer. IsWebAddress stands apart from these and works on UTF-16.
 */
#include "core/update/version_check.h"

#include <string>

namespace qv {

namespace {

constexpr size_t kMaxPartDigits = 9;  // fits uint32_t
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trimmed(std::string_view text) {
    // The mark is dropped only at the very start; behind a space it would stay and fail the digit
    // test.
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::vector<uint32_t>> ParseVersion(std::string_view text) {
    // Measured before trimming, so surrounding white space counts towards the limit.
    if (text.size() > kMaxVersionReply) return std::nullopt;
    text = Trimmed(text);
    if (text.empty()) return std::nullopt;
    std::vector<uint32_t> parts;
    size_t start = 0;
    // One part per round. After a trailing dot, as in "1.", start equals the text's size, which
    // substr still accepts; the part is then empty and the text is refused.
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || part.size() > kMaxPartDigits) return std::nullopt;
        uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            // Nine digits reach at most 999999999, so this cannot wrap.
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool IsNewerVersion(std::string_view own, std::string_view remote) {
    const auto mine = ParseVersion(own);
    const auto theirs = ParseVersion(remote);
    if (!mine || !theirs) return false;
    const size_t count = mine->size() > theirs->size() ? mine->size() : theirs->size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = i < mine->size() ? (*mine)[i] : 0;
        const uint32_t b = i < theirs->size() ? (*theirs)[i] : 0;
        // The first differing part decides: 0.10 is later than 0.9 because 10 > 9.
        if (a != b) return b > a;
    }
    return false;
}

bool IsWebAddress(std::u16string_view address) {
    // Only the address is folded, and only A to Z, so the prefix must be given in lower case.
    auto startsWithFolded = [&](std::u16string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = address[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    size_t rest = 0;
    if (startsWithFolded(u"https://")) {
        rest = 8;
    } else if (startsWithFolded(u"http://")) {
        rest = 7;
    } else {
        return false;
    }
    // Covers the whole address, so a space or line break after the host is refused too.
    for (char16_t c : address)
        if (c <= u' ' || c == 0x7F) return false;
    // A host comes first: not empty, and not a path.
    return rest < address.size() && address[rest] != u'/' && address[rest] != u'\\' && address[rest] != u'?' &&
           address[rest] != u'#';
}

}  // namespace qv
