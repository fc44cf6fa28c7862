// Translations of the user interface. A language resource is INI-style text
// with the sections [Buttons], [Labels], [Menu], [Hints] and [Strings]; the
// English text is the key, so anything without a translation stays English.
//
// One table serves the process. It is built whole and only then published,
// so a lookup on another thread (the update check) sees no table or the
// complete one, and reads it without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text_encoding.h"

namespace qv::lang {

class TranslationTable {
public:
    // Line by line: trimmed; empty and ";" lines skipped; "[name]" opens a
    // section; inside one, "key=value" is an entry split at the first "=".
    // Lines before the first section, and lines without "=" (such as the
    // rest of a wrapped value), match nothing.
    static TranslationTable Parse(std::string_view utf8);
    // Resource bytes: a byte-order mark selects UTF-8 or UTF-16, otherwise
    // `fallback`, the system's 8-bit code page, is used.
    static TranslationTable FromResource(std::span<const uint8_t> bytes, const text::CodePage& fallback);

    // Names and keys match without regard to case; only the first section of
    // a name is searched, and the first entry of a key in it is found.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    size_t SectionCount() const { return m_sections.size(); }

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> m_sections;
};

enum class ComponentKind {
    kPushButton,    // its class or one derived from it
    kLabel,
    kMenuItem,
    kOtherControl,  // any other visual control: its hint is translated
    kNonVisual,     // timers, dialogs, graphs, menus themselves: untouched
};

// One component a form owns, as the forms layer presents it.
class TranslatableComponent {
public:
    virtual ~TranslatableComponent() = default;
    virtual ComponentKind Kind() const = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string Hint() const = 0;
    virtual void SetHint(const std::string& hint) = 0;
};

// The lookups against one published table.
class Translator {
public:
    Translator() = default;
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Publishes the table; lookups see it from now on.
    void Publish(TranslationTable table);
    bool HasTable() const { return m_table.load(std::memory_order_acquire) != nullptr; }

    // The [Strings] value for the text, or the text itself.
    std::string Translate(std::string_view text) const;
    // Captions of buttons, labels and menu items, and hints of other
    // controls, in the components' order; untouched without a table.
    void TranslateForm(std::span<TranslatableComponent* const> components) const;

private:
    std::atomic<const TranslationTable*> m_table{nullptr};
    // Published tables live as long as the translator: a reader may still
    // hold an older one while a newer one is published.
    std::mutex m_publishing;
    std::vector<std::unique_ptr<const TranslationTable>> m_owned;
};

// The process's translator and its lookups.
Translator& ProcessTranslator();
void LoadTranslation(std::span<const uint8_t> resourceBytes, const text::CodePage& fallback);
std::string Translate(std::string_view text);
void TranslateForm(std::span<TranslatableComponent* const> components);

// The language items of the main menu; their names are the setting's values
// and the resources' names.
inline constexpr std::string_view kLanguageItems[] = {"English", "Polski", "Deutsch"};
inline constexpr std::string_view kLanguageKey = "LANGUAGE";
inline constexpr std::string_view kDefaultLanguage = "English";

// The item the setting names, compared exactly (letter case included);
// nullopt when it names none.
std::optional<std::string_view> MatchLanguageItem(std::string_view setting);

}  // namespace qv::lang
