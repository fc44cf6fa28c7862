// Any bytes as "settings.ini": read, applied, and written back stably.
#include <cstdlib>

#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv::store;
    SettingsIni ini = SettingsIni::FromBytes(std::span(data, size), qv::text::Windows1250());
    SaveSettings(ini, LoadSettings(ini, 0, 0));
    // Once written, the text reads back to the very same text.
    const std::string text = ini.ToText();
    if (SettingsIni::FromText(text).ToText() != text) std::abort();
    (void)ini.ToBytes(qv::text::Windows1252());
    return 0;
}
