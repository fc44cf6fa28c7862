// The update check apart from the network: which version texts count, which
// one is newer, and which addresses may be requested or opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "core/version.h"

namespace qv {

// The program's own version.
inline constexpr std::string_view kOwnVersion = QV_VERSION_TEXT;

// A version file holds a few bytes; a longer reply is not one.
inline constexpr size_t kMaxVersionReply = 64;

// The numbers of a version text such as "0.9.10" or "1.0", after surrounding
// white space (and a UTF-8 byte-order mark) is dropped; nothing for anything
// else: empty, words, HTML, signs, empty parts, or more than kMaxVersionReply bytes.
std::optional<std::vector<uint32_t>> ParseVersion(std::string_view text);

// True only when `remote` is a version and a later one than `own`, compared
// part by part as numbers; missing parts count as 0, so "1.0" equals "1".
bool IsNewerVersion(std::string_view own, std::string_view remote);

// True for an "http://" or "https://" address (any letter case) with a host
// and no control characters or spaces: the only kind the check requests or
// hands to the shell, so a setting can never name a program or a file.
bool IsWebAddress(std::u16string_view address);

}  // namespace qv
