// What "settings.ini" sets in the main window, as plain values: the window
// position, the two radio groups of the Video menu, and the independent
// check items. The main window applies these to its controls and collects
// them back before saving.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/store/settings_ini.h"

namespace qv::store {

inline constexpr std::string_view kSettingsEntry = "settings.ini";
inline constexpr std::string_view kSettingsSection = "SETTINGS";

enum class AspectMode { kKeepAspectRatio, kStrechvideo, kCropvideo };

enum class ScalingMethod {
    kDefault,
    kLowQuality,
    kHighQuality,
    kBilinear,
    kBicubic,
    kNearestNeighbor,
    kHighQualityBilinear,
    kHighQualityBicubic,
};

struct RadioKey {
    std::string_view key;
    bool fallback;
};

// Keys of the two groups in the order they are loaded and saved.
inline constexpr std::array<RadioKey, 3> kAspectKeys = {{
    {"KeepAspectRatio", true},
    {"Strechvideo", false},
    {"Cropvideo", false},
}};
inline constexpr std::array<RadioKey, 8> kScalingKeys = {{
    {"Default", false},
    {"LowQuality", false},
    {"HighQuality", false},
    {"Bilinear", false},
    {"Bicubic", false},
    {"NearestNeighbor", true},
    {"HighQualityBilinear", false},
    {"HighQualityBicubic", false},
}};

struct MainWindowSettings {
    int32_t left = 0;
    int32_t top = 0;
    std::optional<AspectMode> aspect;      // none checked when empty
    bool grayScale = false;
    std::optional<ScalingMethod> scaling;  // none checked when empty
    bool preview = true;
    bool minimized = false;
    bool repeatFile = false;
    bool repeatPlaylist = false;
};

// Reads the section "SETTINGS". `currentLeft` and `currentTop` are the
// window's position now, the defaults of "Left" and "Top".
MainWindowSettings LoadSettings(const SettingsIni& ini, int32_t currentLeft, int32_t currentTop);

// Writes "Left", "Top", then every Boolean key from "KeepAspectRatio" to
// "RepeatPlaylist" in that order. "LANGUAGE" is the language's own business.
void SaveSettings(SettingsIni& ini, const MainWindowSettings& settings);

}  // namespace qv::store
