/*
 * Stateless helpers that turn playback numbers, menu checks and file paths into a label, a
 * settings value or an engine order. The choices made by path compare the result of
 * LowerExtension, so the literals here must be in small letters and include the dot.
 */
#include "core/playback/playback_rules.h"

#include <cstdio>

#include "core/playlist/playlist_rules.h"

namespace qv {

namespace {

std::string TimeOfDay(int64_t ms) {
    constexpr int64_t kDayMs = 86'400'000;
    // The remainder takes the sign of ms, so a negative time needs a day added: -1000 gives -1000
    // here, then 86,399,000, shown as 23:59:59.
    int64_t inDay = ms % kDayMs;
    if (inDay < 0) inDay += kDayMs;
    const int64_t seconds = inDay / 1000;
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

}  // namespace

std::string FormatTimeLabel(int64_t positionMs, int64_t durationMs) {
    return TimeOfDay(positionMs) + "/" + TimeOfDay(durationMs);
}

int32_t AspectFromMenu(bool keepAspect, bool stretch, bool crop) {
    if (stretch) return 0;
    if (keepAspect) return 1;
    if (crop) return 2;
    return 0;
}

int32_t ScalingMethodFromMenu(std::span<const bool> checked) {
    for (size_t i = 0; i < checked.size(); ++i)
        if (checked[i]) return static_cast<int32_t>(i);
    return 0;
}

bool TaskbarProgressAvailable(uint32_t major, uint32_t minor) { return major > 6 || (major == 6 && minor >= 1); }

bool TakesRawVideoPin(std::u16string_view path) { return LowerExtension(path) == u".wmv"; }

std::array<FileEngine, 2> FileEngines(std::u16string_view path) {
    const std::u16string extension = LowerExtension(path);
    for (std::u16string_view graphFirst : {u".avi", u".mpeg", u".mpg", u".wmv", u".mkv"})
        if (extension == graphFirst) return {FileEngine::kGraph, FileEngine::kReader};
    return {FileEngine::kReader, FileEngine::kGraph};
}

}  // namespace qv
