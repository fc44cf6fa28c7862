// The in-memory settings INI: sections of "key=value" lines, names compared
// without regard to ASCII letter case. It keeps whatever it was loaded with,
// sections and keys this program does not know included, and writes them
// back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text_encoding.h"

namespace qv::store {

class SettingsIni {
public:
    SettingsIni() = default;

    // From stored bytes: a UTF-8 or UTF-16 byte-order mark selects that
    // encoding, otherwise `ansi` (the system's ANSI code page) is used.
    static SettingsIni FromBytes(std::span<const uint8_t> bytes, const text::CodePage& ansi);
    static SettingsIni FromText(std::string_view utf8);

    // "[SECTION]", then "key=value" lines, then an empty line, for each
    // section; CR LF line ends; in `ansi`, without a byte-order mark.
    std::string ToBytes(const text::CodePage& ansi) const;
    std::string ToText() const;

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // A value that is missing or not a decimal number gives `fallback`.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    // True when the integer value is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    struct Line {
        std::string key;    // empty for a line that is not an entry
        std::string value;  // the whole line when it is not an entry
        bool isEntry = false;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    const Line* Find(std::string_view section, std::string_view key) const;

    std::vector<Section> m_sections;
};

}  // namespace qv::store
