/*
 * Converts text between bytes, UTF-8 and UTF-16 with its own tables and bit arithmetic, calling no
 * system conversion. DecodeText chooses the path from the leading bytes: marked input is turned
 * into UTF-16 units and then UTF-8, and everything else goes to the caller's code page. NextUtf8
 * is the checking reader and AppendUtf8 the checking writer, and between them damage comes out as
 * U+FFFD. The case and trimming helpers work on the UTF-8 bytes directly. No state changes between
 * calls, so their order does not matter.
 */
#include "core/text/text_encoding.h"

#include <array>

namespace qv::text {
namespace {

// The upper halves of the two code pages. Bytes the code page leaves
// undefined map to the C1 control of the same value, as the system does, so
// that they survive a round trip.
constexpr std::array<char16_t, 128> kUpper1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// A byte's value minus 0x80 is its index, so an entry's place matters as much as its value. Byte
// 0x8C is the fifth entry of the row marked 88 and gives U+015A.
constexpr std::array<char16_t, 128> kUpper1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// One class serves both code pages, since they agree below 0x80 and differ only in the table for
// the upper half.
class TableCodePage final : public CodePage {
public:
    // Only a reference is kept, so the table must outlive the object; the two used here have
    // static storage.
    explicit constexpr TableCodePage(const std::array<char16_t, 128>& upper) : m_upper(upper) {}

    std::string Decode(std::span<const uint8_t> bytes) const override {
        std::string out;
        out.reserve(bytes.size());
        for (uint8_t b : bytes) {
            if (b < 0x80) {
                out.push_back(static_cast<char>(b));
            } else {
                // One byte can become up to three: 0x80 picks entry 0, U+20AC, so the reserved
                // size is a starting point and not a limit.
                AppendUtf8(out, m_upper[b - 0x80]);
            }
        }
        return out;
    }

    std::string Encode(std::string_view utf8) const override {
        const std::u16string wide = Utf8ToUtf16(utf8);
        std::string out;
        out.reserve(wide.size());
        for (char16_t c : wide) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
                continue;
            }
            char mapped = '?';
            // The decoding table is searched backwards, from character to index, so no second
            // table has to be kept in step. In Windows-1252, U+0178 is found at index 31 and
            // becomes byte 0x9F.
            for (size_t i = 0; i < m_upper.size(); ++i) {
                if (m_upper[i] == c) {
                    mapped = static_cast<char>(0x80 + i);
                    break;
                }
            }
            out.push_back(mapped);
        }
        return out;
    }

private:
    const std::array<char16_t, 128>& m_upper;
};

const TableCodePage kCodePage1252{kUpper1252};
const TableCodePage kCodePage1250{kUpper1250};

constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at `pos`, advancing it; malformed sequences,
// overlong forms and surrogates give U+FFFD and consume one byte.
char32_t NextUtf8(std::string_view s, size_t& pos) {
    // The caller must ensure pos < s.size(). The cast matters because char may be signed, and
    // bytes from 0x80 up would then compare as negative.
    const auto lead = static_cast<uint8_t>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    // The smallest value that really needs this length. It exposes overlong forms: C0 80 decodes
    // to 0, which is below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte with no lead before it, or a byte from 0xF8 up, which starts no
        // sequence.
        ++pos;
        return kReplacement;
    }
    // The sequence is cut off by the end of the input; testing this first keeps the loop below
    // inside the view.
    if (s.size() - pos < length) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(s[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is consumed, so the byte that broke the sequence is read afresh: C3 41
            // gives U+FFFD and then "A".
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

std::string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Testing i + 1 stops before an odd last byte and also copes with empty input, where size() -
    // 1 would wrap.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = bigEndian ? bytes[i + 1] : bytes[i];
        const auto hi = bigEndian ? bytes[i] : bytes[i + 1];
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    std::string out = Utf16ToUtf8(units);
    // An odd trailing byte is half a character.
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
    return out;
}

}  // namespace

const CodePage& Windows1252() { return kCodePage1252; }
const CodePage& Windows1250() { return kCodePage1250; }

void AppendUtf8(std::string& out, char32_t c) {
    // This check is what keeps the output well formed, whatever value a caller passes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 splits into 0, 0x1F, 0x18 and 0, giving F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: a sequence of up to three bytes, or one malformed byte, gives one
    // unit, and four bytes give two.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = NextUtf8(utf8, pos);
        if (c >= 0x10000) {
            // The 20 bits above 0x10000 are halved: U+1F600 leaves 0xF600, whose top ten bits give
            // 0xD83D and low ten 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            // The low half is already used; read again, it would count as a lone surrogate and add
            // a U+FFFD.
            ++i;
        } else {
            AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

std::string DecodeText(std::span<const uint8_t> bytes, const CodePage& fallback) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        const std::string_view raw(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
        // Re-encoding drops malformed sequences in favour of U+FFFD, so later
        // code only ever sees well-formed UTF-8.
        return Utf16ToUtf8(Utf8ToUtf16(raw));
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return DecodeUtf16(bytes.subspan(2), false);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return DecodeUtf16(bytes.subspan(2), true);
    // Unmarked bytes are not tested for being UTF-8, so such text without its mark is read as code
    // page characters.
    return fallback.Decode(bytes);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Folding ASCII letters never changes the length, so different sizes settle the answer. Bytes
    // from 0x80 up must match exactly.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

namespace {

// The lower-case partner of a letter whose UTF-8 form takes two bytes
// (U+0080 to U+07FF); all partners there keep that length.
char32_t LowerOfTwoByteLetter(char32_t c) {
    // Latin-1, Greek and basic Cyrillic capitals lie 0x20 below their partners. U+00D7 is the
    // multiplication sign and U+03A2 is unassigned, so both are left out.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Latin Extended-A pairs its letters upper then lower, on even or odd
    // code points by block; U+0130 and U+0131 have no partner in this block.
    if (((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0)
        return c + 1;
    // Here capitals have odd code points, so U+0141 gives U+0142.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) return c + 1;
    // This capital's partner lies back in Latin-1, outside the pairing.
    if (c == 0x178) return 0xFF;
    return c;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
    std::string out(utf8);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<uint8_t>(out[i]);
        if (byte >= 'A' && byte <= 'Z') {
            out[i] = static_cast<char>(byte - 'A' + 'a');
        } else if (byte >= 0xC2 && byte <= 0xDF && i + 1 < out.size() &&
                   (static_cast<uint8_t>(out[i + 1]) & 0xC0) == 0x80) {
            // U+00C9 is stored as C3 89: 3 and 9 combine to 0xC9, the partner is 0xE9, and C3 A9
            // is written over the same two bytes.
            const char32_t c = (char32_t(byte & 0x1F) << 6) | (static_cast<uint8_t>(out[i + 1]) & 0x3F);
            const char32_t lower = LowerOfTwoByteLetter(c);
            out[i] = static_cast<char>(0xC0 | (lower >> 6));
            out[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
            ++i;
        }
    }
    return out;
}

// The result points into the caller's text and lives no longer than it; all-blank input gives an
// empty view. Without the unsigned casts, bytes from 0x80 up could count as negative and be
// trimmed.
std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<uint8_t>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<uint8_t>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

}  // namespace qv::text
