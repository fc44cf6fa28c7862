// Any bytes as a language resource: parsed and looked up without harm.
#include "core/lang/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv::lang;
    // Nothing is asserted here; a crash is the failure, so the lookups' results are dropped.
    const TranslationTable table = TranslationTable::FromResource(std::span(data, size), qv::text::Windows1252());
    for (const char* section : {"Buttons", "Labels", "Menu", "Hints", "Strings"}) {
        (void)table.Find(section, "Delete");
        (void)table.Find(section, "");
    }
    // The same bytes are then read under a second code page, and looked up through a published
    // table.
    Translator translator;
    translator.Publish(TranslationTable::FromResource(std::span(data, size), qv::text::Windows1250()));
    (void)translator.Translate("Add webcamera");
    return 0;
}
