// Fields joined by a one-character delimiter, with the quoting convention of
// the stored text formats: a field that begins with a double quote runs to
// the next lone double quote, a doubled quote inside stands for one, and the
// quotes are removed. Only the delimiter separates; spaces belong to fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

template <typename CharT>
std::vector<std::basic_string<CharT>> SplitDelimited(std::basic_string_view<CharT> text, CharT delimiter) {
    constexpr CharT kQuote = CharT('"');
    std::vector<std::basic_string<CharT>> fields;
    size_t pos = 0;
    while (true) {
        std::basic_string<CharT> field;
        if (pos < text.size() && text[pos] == kQuote) {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == kQuote) {
                    if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
                        field.push_back(kQuote);
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.push_back(text[pos++]);
            }
        }
        // Unquoted text, or whatever follows a closing quote, up to the delimiter.
        while (pos < text.size() && text[pos] != delimiter) field.push_back(text[pos++]);
        fields.push_back(std::move(field));
        if (pos >= text.size()) break;
        ++pos;  // the delimiter; a delimiter at the very end leaves an empty last field
    }
    return fields;
}

// Whether a field must be quoted for SplitDelimited to give it back unchanged.
template <typename CharT>
bool NeedsQuoting(std::basic_string_view<CharT> field, CharT delimiter) {
    return field.find(delimiter) != std::basic_string_view<CharT>::npos ||
           (!field.empty() && field.front() == CharT('"'));
}

template <typename CharT>
std::basic_string<CharT> QuoteField(std::basic_string_view<CharT> field) {
    std::basic_string<CharT> out;
    out.reserve(field.size() + 2);
    out.push_back(CharT('"'));
    for (CharT c : field) {
        if (c == CharT('"')) out.push_back(c);
        out.push_back(c);
    }
    out.push_back(CharT('"'));
    return out;
}

// A field as SplitDelimited reads it back: quoted only when needed.
template <typename CharT>
std::basic_string<CharT> EncodeField(std::basic_string_view<CharT> field, CharT delimiter) {
    return NeedsQuoting(field, delimiter) ? QuoteField(field) : std::basic_string<CharT>(field);
}

// A plain decimal integer: an optional minus sign and digits, nothing else,
// within the signed 32-bit range.
template <typename CharT>
std::optional<int32_t> ParseDecimalInt32(std::basic_string_view<CharT> text) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == CharT('-') || text[pos] == CharT('+'))) {
        negative = text[pos] == CharT('-');
        ++pos;
    }
    if (pos == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const CharT c = text[pos];
        if (c < CharT('0') || c > CharT('9')) return std::nullopt;
        value = value * 10 + (c - CharT('0'));
        if (value > int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

template <typename CharT>
std::basic_string<CharT> FormatDecimal(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::basic_string<CharT>(digits.begin(), digits.end());
}

}  // namespace qv
