/*
 * Translates between the settings INI and the plain MainWindowSettings values, one key for each
 * independent field. Loading and saving share the section name and the key tables, so what one
 * writes the other finds. A radio group is stored as one Boolean key per item, and a key's index
 * in its table is the numeric value of the enum item it belongs to.
 */
#include "core/store/main_settings.h"

namespace qv::store {
namespace {

// A radio group loaded item by item: checking an item unchecks the others,
// unchecking touches only that item. So a later true key wins, and a group
// whose keys are all false ends with nothing checked.
template <typename Item, size_t N>
std::optional<Item> LoadRadioGroup(const SettingsIni& ini, const std::array<RadioKey, N>& keys) {
    std::optional<Item> checked;
    for (size_t i = 0; i < N; ++i) {
        // The tables and the enums must keep the same order; moving an item in one alone would
        // load a different item.
        const auto item = static_cast<Item>(i);
        // A missing key takes its own fallback: with only "Strechvideo=1" present, item 0 is
        // checked by fallback and item 1 then replaces it.
        if (ini.ReadBool(kSettingsSection, keys[i].key, keys[i].fallback)) {
            checked = item;
        } else if (checked == item) {
            checked.reset();
        }
    }
    return checked;
}

template <typename Item, size_t N>
void SaveRadioGroup(SettingsIni& ini, const std::array<RadioKey, N>& keys, std::optional<Item> checked) {
    // Unchecked items are written as 0 rather than left out, since a missing key could fall back
    // to true on the next load.
    for (size_t i = 0; i < N; ++i) ini.WriteBool(kSettingsSection, keys[i].key, checked == static_cast<Item>(i));
}

}  // namespace

MainWindowSettings LoadSettings(const SettingsIni& ini, int32_t currentLeft, int32_t currentTop) {
    MainWindowSettings s;
    s.left = ini.ReadInteger(kSettingsSection, "Left", currentLeft);
    s.top = ini.ReadInteger(kSettingsSection, "Top", currentTop);
    s.aspect = LoadRadioGroup<AspectMode>(ini, kAspectKeys);
    s.grayScale = ini.ReadBool(kSettingsSection, "GrayScale", false);
    s.scaling = LoadRadioGroup<ScalingMethod>(ini, kScalingKeys);
    s.preview = ini.ReadBool(kSettingsSection, "Preview", true);
    s.minimized = ini.ReadBool(kSettingsSection, "Minimized", false);
    s.repeatFile = ini.ReadBool(kSettingsSection, "RepeatFile", false);
    s.repeatPlaylist = ini.ReadBool(kSettingsSection, "RepeatPlaylist", false);
    return s;
}

void SaveSettings(SettingsIni& ini, const MainWindowSettings& s) {
    ini.WriteInteger(kSettingsSection, "Left", s.left);
    ini.WriteInteger(kSettingsSection, "Top", s.top);
    SaveRadioGroup(ini, kAspectKeys, s.aspect);
    ini.WriteBool(kSettingsSection, "GrayScale", s.grayScale);
    SaveRadioGroup(ini, kScalingKeys, s.scaling);
    ini.WriteBool(kSettingsSection, "Preview", s.preview);
    ini.WriteBool(kSettingsSection, "Minimized", s.minimized);
    ini.WriteBool(kSettingsSection, "RepeatFile", s.repeatFile);
    ini.WriteBool(kSettingsSection, "RepeatPlaylist", s.repeatPlaylist);
}

}  // namespace qv::store
