// Registering the filter modules that the controller carries inside itself.
#pragma once

#include <string>

namespace qv::controller {

// The embedded module of this program's bitness: the executable's raw-data
// resource "Resource_1".
inline constexpr const wchar_t* kModuleResource = L"Resource_1";
inline constexpr const wchar_t* kModuleFileName = L"Quorvelline.ax";

// A DirectShow camera is loaded into its client's process, so 32-bit client
// programs only see a 32-bit module and 64-bit ones a 64-bit module. The
// program carries the module of the other bitness as a second resource and
// writes it beside the first under a name that says its bitness.
inline constexpr const wchar_t* kOtherModuleResource = L"Resource_2";
inline constexpr const wchar_t* kOtherModuleFileName =
    sizeof(void*) == 8 ? L"Quorvelline32.ax" : L"Quorvelline64.ax";

// Loads the module at `path`, calls its DllRegisterServer (or
// DllUnregisterServer) and unloads it; true only when the entry point was
// there and answered S_OK.
bool RegisterModule(const std::wstring& path, bool doRegister);

// A module of the other bitness cannot be loaded here: the regsvr32 of that
// bitness registers (or unregisters) it. True when it reported success.
bool RegisterOtherBitnessModule(const std::wstring& path, bool doRegister);

// The regsvr32 of the other bitness, or empty on a Windows that runs no
// programs of the other bitness (a 32-bit Windows).
std::wstring OtherBitnessRegsvr32();

}  // namespace qv::controller
