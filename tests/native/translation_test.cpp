/*
 * Checks the translation tables and the code that applies them. Small tables written in the tests
 * pin down the text format, and the shipped language files are then read as raw bytes, decoded
 * through a code page and searched by section and key. A Translator answers with the English text
 * until a table is published to it, and TranslateForm rewrites captions and hints through the
 * component interface. The last test uses the free functions LoadTranslation and Translate, which
 * share one table across threads, so what it loads stays in place after it.
 */
#include "core/lang/translation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace qv::lang {
namespace {

// Binary mode keeps line ends and 8-bit characters as they are in the file, because decoding is
// the table's job. A file that cannot be opened is reported with its name, but the function still
// returns, with an empty vector, so lookups in the calling test fail as well.
std::vector<uint8_t> Resource(const char* name) {
    std::ifstream in(std::string(QV_LANG_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(TranslationTable, FormatRules) {
    // The text mixes three line ends on purpose: CR LF on most lines, a bare LF after "Sum=a=b"
    // and a bare CR after "Empty=". The last line has none, which shows that the end of the text
    // closes a line too.
    const TranslationTable table = TranslationTable::Parse(
        "Before=ignored\r\n"
        "  [ Strings ]  \r\n"
        "\tPlay = Abspielen \t\r\n"
        "; Stop=Stopp\r\n"
        "play=second\r\n"
        "Stop\r\n"
        "Long=first line\r\n"
        "second line of the value\r\n"
        "Sum=a=b\n"
        "Empty=\r"
        "Last=no line end");
    // nullopt means that the key was not found, while "" means a key that is present with nothing
    // after its "=". The two must stay distinct, as the "Empty" row shows.
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string_view> value;
    } cases[] = {
        {"Strings", "Before", std::nullopt},        // lines before the first section
        {"strings", "PLAY", "Abspielen"},           // trimmed, case-blind, first occurrence
        {"Strings", "; Stop", std::nullopt},        // a comment
        {"Strings", "Stop", std::nullopt},          // no "=": never matches
        {"Strings", "Long", "first line"},          // a wrapped value ends at its first line
        {"Strings", "second line of the value", std::nullopt},
        {"Strings", "Sum", "a=b"},                  // split at the first "="
        {"Strings", "Empty", ""},
        {"Strings", "Last", "no line end"},
        {"Menu", "Play", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(table.Find(c.section, c.key), c.value) << c.section << "/" << c.key;

    // Only the first section of a name is searched.
    const TranslationTable twice = TranslationTable::Parse("[Menu]\nA=1\n[menu]\nA=2\nB=3\n");
    // "[Menu]" and "[menu]" are the same name once case is ignored. A gives "1" from the first
    // block, and B, which stands only in the second, is not found, so sections of one name are not
    // merged.
    EXPECT_EQ(twice.Find("Menu", "A"), "1");
    EXPECT_EQ(twice.Find("Menu", "B"), std::nullopt);
}

TEST(Translator, WithoutATableEverythingStaysEnglish) {
    Translator translator;
    EXPECT_FALSE(translator.HasTable());
    EXPECT_EQ(translator.Translate("Add webcamera"), "Add webcamera");
    // Publishing the English resource changes HasTable but not the texts: a lookup gives back the
    // English wording with a table just as it did without one.
    translator.Publish(TranslationTable::FromResource(Resource("english.txt"), text::Windows1252()));
    EXPECT_TRUE(translator.HasTable());
    EXPECT_EQ(translator.Translate("Add webcamera"), "Add webcamera");
    EXPECT_EQ(translator.Translate("Scaling method"), "Scaling method");
}

struct FakeComponent final : TranslatableComponent {
    FakeComponent(ComponentKind k, std::string c, std::string h)
        : kind(k), caption(std::move(c)), hint(std::move(h)) {}
    ComponentKind Kind() const override { return kind; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& c) override { caption = c; }
    std::string Hint() const override { return hint; }
    void SetHint(const std::string& h) override { hint = h; }
    ComponentKind kind;
    std::string caption, hint;
};

TEST(Translator, TranslateFormPicksTheSectionByKind) {
    // This text is a lookup key and has to match the one listed under "Hints" in
    // KeysOfBothResources letter for letter, apart from case. Changing the spelling here alone
    // would leave the hint untranslated.
    constexpr const char* kSlotHint =
        "Press left mouse button to jump to saved possition, press right mouse button to save current position.";
    FakeComponent components[] = {
        {ComponentKind::kPushButton, "Delete", "Delete"},            // 0: hint of a button stays
        {ComponentKind::kMenuItem, "Delete", ""},                    // 1
        {ComponentKind::kMenuItem, "Scaling Method", ""},            // 2
        {ComponentKind::kLabel, "Device:", ""},                      // 3: no key
        {ComponentKind::kLabel, "Enable preview", "Enable preview"}, // 4
        {ComponentKind::kOtherControl, "Delete", kSlotHint},         // 5: only the hint
        {ComponentKind::kNonVisual, "Overlay", "Overlay"},           // 6
        {ComponentKind::kMenuItem, "Bilinear", ""},                  // 7: stays English
        {ComponentKind::kMenuItem, "Add file\tIns", ""},             // 8: the shortcut stays
        {ComponentKind::kMenuItem, "Delete\tDel", ""},               // 9
        {ComponentKind::kMenuItem, "Bilinear\tB", ""},               // 10: no key, unchanged
    };
    // The list holds pointers into the array, so TranslateForm changes the components themselves
    // and the checks below can read them by index.
    std::vector<TranslatableComponent*> list;
    for (auto& c : components) list.push_back(&c);

    Translator translator;
    translator.TranslateForm(list);  // no table: nothing changes
    EXPECT_EQ(components[0].caption, "Delete");

    translator.Publish(TranslationTable::FromResource(Resource("deutsch.txt"), text::Windows1252()));
    translator.TranslateForm(list);
    // Row i belongs to components[i]. "Delete" becomes "Löschen" on a button but "Lösche" in a
    // menu, since the kind picks the section. Row 5 keeps its caption and takes the translated
    // hint, row 0 the reverse. For "Add file\tIns" the part before the tab is the key, and "\tIns"
    // is put back behind "Datei hinzufügen".
    const std::pair<const char*, const char*> expected[] = {
        {"Löschen", "Delete"},
        {"Lösche", ""},
        {"Skalierungsmethode", ""},
        {"Device:", ""},
        {"Vorschau aktivieren", "Enable preview"},
        {"Delete", "Linke Maustaste: zur gespeicherten Position springen, rechte Maustaste: aktuelle Position speichern."},
        {"Overlay", "Overlay"},
        {"Bilinear", ""},
        {"Datei hinzufügen\tIns", ""},
        {"Lösche\tDel", ""},
        {"Bilinear\tB", ""},
    };
    // The bound comes from components, so expected needs a row for each of them; a component added
    // above without one would make this loop read past the end.
    for (size_t i = 0; i < std::size(components); ++i) {
        EXPECT_EQ(components[i].caption, expected[i].first) << i;
        EXPECT_EQ(components[i].hint, expected[i].second) << i;
    }
}

// Keys every resource holds per section, from the English texts.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& KeysOfBothResources() {
    // Built on the first call and kept for the whole run, so callers may hold the reference. The
    // views point at string literals, which live as long. Spellings are kept exactly as the
    // program asks for them, because a corrected key would no longer be found.
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> keys = {
        {"Buttons", {"Add file", "Play", "Stop", "Pause", "Delete file", "Clear", "Cancel", "Insert text", "OK",
                     "Delete", "Close", "Insert image"}},
        {"Labels", {"Enable preview", "Send comments, ideas, bug reports", "Please make donation", "Beta version"}},
        {"Menu", {"Main", "Video", "Filter", "Install filter", "Uninstall filter", "Language", "Bookmarks",
                  "Clear current bookmarks", "Clear all bookmarks", "Add file", "Add webcamera", "Delete", "Clear list",
                  "Close", "Keep aspect ratio", "Strech video", "Crop video", "GrayScale", "Overlay",
                  "Add screen region", "Help", "About Quorvelline", "Scaling method", "Output resolution",
                  "Original (Default)", "Aspect ratio", "Add entire screen", "Run minimized", "Repeat playlist",
                  "Repeat file", "Remove"}},
        {"Strings", {"Add webcamera", "Device", "Camera", "Entire screen", "Screen region", "Overlay", "Insert text",
                     "Installation", "Filter Quorvelline.ax installed successful", "Deinstallation",
                     "Filter Quorvelline.ax uninstalled successful, now the program closes",
                     "You you want to install Quorvelline filter", "To use program, install filter",
                     "Filter %s installed successful", "Filter %s uninstalled successful",
                     "Filter %s could not be installed", "Filter %s could not be uninstalled", "New version",
                     "There is new wersion of Quorvelline, whould you like to upgrade now?",
                     "You must restart program before the new settings will take effect", "Video file",
                     "The data store could not be read. It has been kept under the name below, and the program "
                     "starts with empty settings.",
                     "The data store could not be read. The program starts with empty settings and leaves the file "
                     "as it is.",
                     "The data store could not be saved. The program goes on, but changes may be lost.",
                     "The file could not be played: it is missing, or its format is not supported.",
                     "The webcam could not be started: it is missing or in use.",
                     "Playing stopped with an error: the webcam was unplugged or failed, or the file is damaged.",
                     "Image file", "Insert image", "The picture file could not be read.",
                     "The file is not a bitmap, JPEG or PNG picture, or it is damaged.",
                     "The picture is too large: the overlay takes pictures of at most 1920 x 1080 pixels.",
                     "The overlay holds at most 4 pictures. Remove one before inserting another."}},
        {"Hints", {"Press left mouse button to jump to saved possition, press right mouse button to save current "
                   "position."}},
    };
    return keys;
}

TEST(LanguageResources, EveryKeyIsTranslatedInEveryLanguage) {
    for (const char* file : {"deutsch.txt", "polski.txt"}) {
        // The mark makes the bytes read the same whatever the system's code page.
        for (const text::CodePage* systemCodePage : {&text::Windows1252(), &text::Windows1250()}) {
            const auto table = TranslationTable::FromResource(Resource(file), *systemCodePage);
            for (const auto& [section, keys] : KeysOfBothResources()) {
                for (std::string_view key : keys) {
                    const auto value = table.Find(section, key);
                    // ASSERT rather than EXPECT, because the next lines dereference the value. The
                    // first missing key therefore ends the test, and the message names its file,
                    // section and key.
                    ASSERT_TRUE(value) << file << " [" << section << "] " << key;
                    EXPECT_FALSE(value->empty()) << file << " [" << section << "] " << key;
                    // 0xEF is the first byte of a UTF-8 byte-order mark, and no German or Polish
                    // letter is encoded with it, so finding it in a value would mean that the mark
                    // had leaked into the text.
                    EXPECT_EQ(value->find('\xEF'), std::string_view::npos);  // no stray mark
                }
            }
            EXPECT_FALSE(table.Find("Strings", "Enter text here")) << file;
        }
    }
}

TEST(LanguageResources, TellingRows) {
    const auto german = TranslationTable::FromResource(Resource("deutsch.txt"), text::Windows1252());
    const auto polish = TranslationTable::FromResource(Resource("polski.txt"), text::Windows1252());
    // "Delete" stands in two sections: German has a different word in each, Polish the same one.
    // "Scaling Method" is asked for with a capital M although the key list has "Scaling method",
    // so that row also relies on lookups ignoring case.
    const struct {
        const char* section;
        const char* key;
        const char* german;
        const char* polish;
    } rows[] = {
        {"Menu", "Scaling Method", "Skalierungsmethode", "Metoda skalowania"},
        {"Menu", "Delete", "Lösche", "Usuń"},
        {"Buttons", "Delete", "Löschen", "Usuń"},
        {"Menu", "About Quorvelline", "Über Quorvelline", "O programie"},
        {"Strings", "Add webcamera", "Kamera hinzufügen", "Dodaj kamerę"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(german.Find(r.section, r.key), r.german) << r.key;
        EXPECT_EQ(polish.Find(r.section, r.key), r.polish) << r.key;
    }
    // The Polish menu section has rows for language names and the German one lacks "English", so
    // such a key cannot join KeysOfBothResources, which demands its keys from both files.
    EXPECT_TRUE(polish.Find("Menu", "English"));
    EXPECT_TRUE(polish.Find("Menu", "Polski"));
    EXPECT_FALSE(german.Find("Menu", "English"));
}

TEST(LanguageResources, EightBitTextDecodesInItsCodePage) {
    // Without a mark the system's code page decides, as for the old resources.
    const std::string polish = text::Windows1250().Encode("[Strings]\r\nAdd webcamera=Dodaj kamerę\r\n");
    const std::string german = text::Windows1252().Encode("[Menu]\r\nDelete=Lösche\r\n");
    // Views the string's bytes without copying them, so the string has to outlive the span. Both
    // strings here are locals of the test.
    const auto span = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    // Shows that the encoded text really is one byte per character. The line has 39 characters and
    // so 39 UTF-16 units, while in UTF-8 it would take 40 bytes because "ę" needs two.
    EXPECT_EQ(polish.size(), text::Utf8ToUtf16("[Strings]\r\nAdd webcamera=Dodaj kamerę\r\n").size());
    EXPECT_EQ(TranslationTable::FromResource(span(polish), text::Windows1250()).Find("Strings", "Add webcamera"),
              "Dodaj kamerę");
    EXPECT_EQ(TranslationTable::FromResource(span(german), text::Windows1252()).Find("Menu", "Delete"), "Lösche");
}

TEST(LanguageSetting, MatchesAnItemExactly) {
    // Unlike the keys of a table, a language name is neither trimmed nor compared without case:
    // "polski" and "Polski " both match nothing.
    EXPECT_EQ(MatchLanguageItem("Polski"), "Polski");
    EXPECT_EQ(MatchLanguageItem("Deutsch"), "Deutsch");
    EXPECT_EQ(MatchLanguageItem("English"), "English");
    for (const char* value : {"polski", "POLSKI", "Polski ", "", "Francais"}) EXPECT_FALSE(MatchLanguageItem(value)) << value;
}

TEST(ProcessTranslator, LookupsSeeNoTableOrTheWholeTable) {
    // A worker translating while the main thread loads the language.
    const auto bytes = Resource("polski.txt");
    // The counters are atomic because the main thread waits on them while the worker is still
    // adding. The first wait ends only if no language has been loaded in this process before, as
    // the worker must see English first.
    std::atomic<bool> stop{false};
    std::atomic<int> english{0}, polish{0}, other{0};
    // Each lookup sees one whole table: English until the Polish one is
    // published, Polish from then on, never anything else or back again.
    std::thread worker([&] {
        struct Key {
            const char* english;
            const char* polish;
        } keys[] = {{"Add webcamera", "Dodaj kamerę"}, {"New version", "Nowa wersja"}};
        // Once a Polish text has been seen, an English one no longer fits the first branch and is
        // counted in other. This is how a step back to the old state would show.
        bool sawPolish = false;
        for (size_t i = 0; !stop.load(); ++i) {
            const Key& key = keys[i % 2];
            // The result is kept in a string of the worker's own, so the comparisons below do not
            // depend on the table staying the same.
            const std::string text = Translate(key.english);
            if (text == key.english && !sawPolish) {
                ++english;
            } else if (text == key.polish) {
                sawPolish = true;
                ++polish;
            } else {
                ++other;
            }
        }
    });
    while (english.load() == 0) std::this_thread::yield();
    // The load happens while the worker is in the middle of its lookups; the wait above makes sure
    // that at least one has already been answered in English.
    LoadTranslation(bytes, text::Windows1252());
    while (polish.load() == 0) std::this_thread::yield();
    stop = true;
    // The worker uses the locals above by reference, so it has to end before they go out of scope.
    // After the join, other can no longer change either.
    worker.join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(Translate("Video file"), "Plik wideo");
}

}  // namespace
}  // namespace qv::lang
