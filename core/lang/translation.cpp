/*
 * Parses translation text made of bracketed sections with key=value lines, and swaps captions,
 * hints and strings for the values found there. LoadTranslation decodes and parses a resource,
 * then publishes the table to one process-wide Translator. Lookups read the current table through
 * an atomic pointer and take no lock; Publish keeps earlier tables, so a reader still holding one
 * is not cut off. With no table or no matching entry, the text stays as it was.
 */
#include "core/lang/translation.h"

namespace qv::lang {

using text::EqualsIgnoringCase;
using text::TrimBlanks;

TranslationTable TranslationTable::Parse(std::string_view utf8) {
    TranslationTable table;
    size_t pos = 0;
    while (pos < utf8.size()) {
        // Either character ends a line, so CR LF yields an extra empty line, which is skipped
        // below.
        size_t end = utf8.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string_view line = TrimBlanks(utf8.substr(pos, end - pos));
        pos = end + 1;

        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            table.m_sections.push_back(Section{std::string(TrimBlanks(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // Entries ahead of the first section header have no section to belong to and are dropped.
        if (table.m_sections.empty()) continue;
        // The first equals sign splits the line: "a=b=c" gives key "a" and value "b=c", so a value
        // may contain the sign but a key can't.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        table.m_sections.back().entries.push_back(
            Entry{std::string(TrimBlanks(line.substr(0, equals))), std::string(TrimBlanks(line.substr(equals + 1)))});
    }
    return table;
}

TranslationTable TranslationTable::FromResource(std::span<const uint8_t> bytes, const text::CodePage& fallback) {
    return Parse(text::DecodeText(bytes, fallback));
}

std::optional<std::string_view> TranslationTable::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : m_sections) {
        if (!EqualsIgnoringCase(s.name, section)) continue;
        for (const Entry& e : s.entries) {
            if (EqualsIgnoringCase(e.key, key)) return std::string_view(e.value);
        }
        // The search ends with the first section of that name. A later section with the same name
        // is not consulted, and among duplicate keys the first wins.
        return std::nullopt;
    }
    return std::nullopt;
}

void Translator::Publish(TranslationTable table) {
    auto owned = std::make_unique<const TranslationTable>(std::move(table));
    const std::lock_guard lock(m_publishing);
    // The release store pairs with the acquire loads in the lookups, so a reader that sees the
    // pointer also sees the finished table. The mutex only orders publishers among themselves.
    m_table.store(owned.get(), std::memory_order_release);
    m_owned.push_back(std::move(owned));
}

std::string Translator::Translate(std::string_view text) const {
    const TranslationTable* table = m_table.load(std::memory_order_acquire);
    if (table == nullptr) return std::string(text);
    return std::string(table->Find("Strings", text).value_or(text));
}

void Translator::TranslateForm(std::span<TranslatableComponent* const> components) const {
    // Loaded once, so the whole form is translated from one table even if another is published
    // meanwhile.
    const TranslationTable* table = m_table.load(std::memory_order_acquire);
    if (table == nullptr) return;
    for (TranslatableComponent* component : components) {
        std::string_view section;
        bool caption = true;
        switch (component->Kind()) {
            case ComponentKind::kPushButton: section = "Buttons"; break;
            case ComponentKind::kLabel: section = "Labels"; break;
            case ComponentKind::kMenuItem: section = "Menu"; break;
            // These controls have only their hint translated; the caption is left alone.
            case ComponentKind::kOtherControl: section = "Hints", caption = false; break;
            case ComponentKind::kNonVisual: continue;
        }
        if (caption) {
            // A menu caption may carry its shortcut after a tab ("Add file\tIns"):
            // the text before it is translated, the shortcut stays.
            const std::string text = component->Caption();
            // Without a tab this is npos, and the substr below then takes the whole caption as
            // key. For "Add file\tIns" it is 8: the key is "Add file", and "\tIns", tab included,
            // is put back after the translation.
            const size_t tab = text.find('\t');
            const std::string_view key = std::string_view(text).substr(0, tab);
            if (const auto value = table->Find(section, key)) {
                std::string translated(*value);
                if (tab != std::string::npos) translated += text.substr(tab);
                component->SetCaption(translated);
            }
        } else {
            if (const auto value = table->Find(section, component->Hint())) component->SetHint(std::string(*value));
        }
    }
}

Translator& ProcessTranslator() {
    static Translator translator;
    return translator;
}

void LoadTranslation(std::span<const uint8_t> resourceBytes, const text::CodePage& fallback) {
    ProcessTranslator().Publish(TranslationTable::FromResource(resourceBytes, fallback));
}

std::string Translate(std::string_view text) { return ProcessTranslator().Translate(text); }

void TranslateForm(std::span<TranslatableComponent* const> components) {
    ProcessTranslator().TranslateForm(components);
}

std::optional<std::string_view> MatchLanguageItem(std::string_view setting) {
    for (std::string_view item : kLanguageItems) {
        // The match is exact, case included, and the view returned refers to the list's own text,
        // not to the caller's setting.
        if (item == setting) return item;
    }
    return std::nullopt;
}

}  // namespace qv::lang
