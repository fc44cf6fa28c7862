// Text inside the portable code is UTF-8. Stored and embedded texts arrive as
// bytes in one of three forms: UTF-8 or UTF-16 announced by a byte-order mark,
// or 8-bit text in a Windows code page. The code page is the caller's choice,
// because only the Windows side knows the system's own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qv::text {

// An 8-bit code page: bytes to UTF-8 and back. A character the code page
// cannot hold is written as "?", as the system's own conversion does.
class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::string Decode(std::span<const uint8_t> bytes) const = 0;
    virtual std::string Encode(std::string_view utf8) const = 0;
};

// Windows-1252 (Western) and Windows-1250 (Central European), built in so that
// the result does not depend on the machine's locale.
const CodePage& Windows1252();
const CodePage& Windows1250();

// Decodes with byte-order-mark detection: a UTF-8 or UTF-16 (little or big
// endian) mark selects that encoding and is dropped; without one the bytes are
// read in `fallback`.
std::string DecodeText(std::span<const uint8_t> bytes, const CodePage& fallback);

// Malformed input becomes U+FFFD; nothing is read past the input.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendUtf8(std::string& out, char32_t codePoint);

// Letter case folded for ASCII letters only, which is how the stored names
// and keys are compared (they are English).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Letter case folded (to lower case) for the letters of the Latin, Greek and
// Cyrillic alphabets, the way the store's names compare; every other byte,
// malformed UTF-8 included, stays as it is. The result is as long as the input.
std::string FoldCase(std::string_view utf8);

// Drops leading and trailing blanks and control characters (bytes up to 0x20).
std::string_view TrimBlanks(std::string_view text);

}  // namespace qv::text
