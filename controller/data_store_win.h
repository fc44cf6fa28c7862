// The Windows side of the data store and the languages: the system's ANSI
// code page for the portable text code, the program's folder, and the
// program's raw-data resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/text/text_encoding.h"

namespace qv::controller {

// The system's ANSI code page, through the platform's own conversion.
const text::CodePage& AnsiCodePage();

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// A raw-data (RT_RCDATA) resource of the executable; empty when there is none.
std::span<const uint8_t> RawResource(const wchar_t* name);
bool HasRawResource(const wchar_t* name);

}  // namespace qv::controller
