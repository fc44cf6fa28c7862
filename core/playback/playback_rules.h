// Playback arithmetic apart from the graphs: the time label, the video menu's
// mapping onto the settings record, and which systems show taskbar progress.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qv {

// "hh:mm:ss/hh:mm:ss": position and duration as times of the day, so a
// length of a day or more wraps around as the clock would.
std::string FormatTimeLabel(int64_t positionMs, int64_t durationMs);

// The aspect items in menu order: keep, stretch, crop. Stretch wins over
// keep, keep over crop; nothing checked is stretch (0).
int32_t AspectFromMenu(bool keepAspect, bool stretch, bool crop);
// The eight scaling items in menu order; the first checked one counts, and
// nothing checked is "Default" (0).
int32_t ScalingMethodFromMenu(std::span<const bool> checked);

// The taskbar list's progress exists from Windows 7 (6.1) on.
bool TaskbarProgressAvailable(uint32_t major, uint32_t minor);

// The extension that takes the named-pin path of a file start: ".wmv",
// whatever the letter case.
bool TakesRawVideoPin(std::u16string_view path);

// The two ways a file is played: a DirectShow graph ending in the sink, or
// Media Foundation's source reader with the system's own decoders.
enum class FileEngine { kGraph, kReader };
// The engines to try for a file, the first first: the formats DirectShow
// has always opened (.avi .mpeg .mpg .wmv .mkv) take the graph first, every
// other file the reader; the second is tried when the first cannot open or
// decode the file.
std::array<FileEngine, 2> FileEngines(std::u16string_view path);

}  // namespace qv
