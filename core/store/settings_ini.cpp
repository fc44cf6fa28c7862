/*
 * Parses INI text into an ordered list of sections and lines, looks values up in it and turns it
 * back into text. Reading and writing by key settle on the same line: the first section of that
 * name and the first matching entry within it. Integers and Booleans are stored as strings, so
 * ReadInteger, ReadBool and their writing counterparts all go through the string form.
 */
#include "core/store/settings_ini.h"

#include "core/delimited_text.h"

namespace qv::store {

using text::EqualsIgnoringCase;
using text::TrimBlanks;

SettingsIni SettingsIni::FromBytes(std::span<const uint8_t> bytes, const text::CodePage& ansi) {
    return FromText(text::DecodeText(bytes, ansi));
}

SettingsIni SettingsIni::FromText(std::string_view utf8) {
    SettingsIni ini;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = utf8.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string_view line = TrimBlanks(utf8.substr(pos, end - pos));
        pos = end;
        // Takes CR LF as one line end, and a lone CR or LF as one too.
        if (pos < utf8.size() && utf8[pos] == '\r') ++pos;
        if (pos < utf8.size() && utf8[pos] == '\n') ++pos;

        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // A repeated section name gets a section of its own, so its lines are written back
            // where they stood, although lookups stop at the first.
            ini.m_sections.push_back(Section{std::string(TrimBlanks(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // Nothing outside a section can be written back in the INI's form.
        if (ini.m_sections.empty()) continue;
        Line entry;
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && line.front() != ';') {
            // Only the first "=" splits the line: "a = b=c" gives the key "a" and the value "b=c".
            entry.key = TrimBlanks(line.substr(0, equals));
            entry.value = TrimBlanks(line.substr(equals + 1));
            entry.isEntry = true;
        } else {
            entry.value = line;  // comments and stray lines go back as they came
        }
        ini.m_sections.back().lines.push_back(std::move(entry));
    }
    return ini;
}

std::string SettingsIni::ToText() const {
    std::string out;
    for (const Section& section : m_sections) {
        out += "[" + section.name + "]\r\n";
        for (const Line& line : section.lines) {
            out += line.isEntry ? line.key + "=" + line.value : line.value;
            out += "\r\n";
        }
        // Empty lines were dropped on loading, so this one per section is not doubled by each load
        // and save.
        out += "\r\n";
    }
    return out;
}

std::string SettingsIni::ToBytes(const text::CodePage& ansi) const { return ansi.Encode(ToText()); }

const SettingsIni::Line* SettingsIni::Find(std::string_view section, std::string_view key) const {
    // A section or key named twice: the first one is the one read and written.
    for (const Section& s : m_sections) {
        if (!EqualsIgnoringCase(s.name, section)) continue;
        for (const Line& line : s.lines) {
            if (line.isEntry && EqualsIgnoringCase(line.key, key)) return &line;
        }
        // Gives up even if a later section of the same name has the key, because WriteString would
        // add the key here and the two must agree.
        return nullptr;
    }
    return nullptr;
}

bool SettingsIni::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::string SettingsIni::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    const Line* line = Find(section, key);
    return line != nullptr ? line->value : std::string(fallback);
}

int32_t SettingsIni::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    const Line* line = Find(section, key);
    if (line == nullptr) return fallback;
    return ParseDecimalInt32<char>(line->value).value_or(fallback);
}

bool SettingsIni::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // The fallback travels as 1 or 0, so it also answers for a value that is not a number; "2"
    // reads as true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void SettingsIni::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section* target = nullptr;
    for (Section& s : m_sections) {
        if (EqualsIgnoringCase(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (target == nullptr) {
        m_sections.push_back(Section{std::string(section), {}});
        target = &m_sections.back();
    }
    for (Line& line : target->lines) {
        if (line.isEntry && EqualsIgnoringCase(line.key, key)) {
            // Only the value changes; the line keeps its place and the key its spelling.
            line.value = value;
            return;
        }
    }
    // A new key goes after everything already in the section, comments included.
    target->lines.push_back(Line{std::string(key), std::string(value), true});
}

void SettingsIni::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void SettingsIni::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace qv::store
