// Registering the filter module that the controller carries inside itself.
#pragma once

#include <string>

namespace qv::controller {

// The embedded module: the executable's raw-data resource "Resource_1".
inline constexpr const wchar_t* kModuleResource = L"Resource_1";
inline constexpr const wchar_t* kModuleFileName = L"Quorvelline.ax";

// Loads the module at `path`, calls its DllRegisterServer (or
// DllUnregisterServer) and unloads it; true only when the entry point was
// there and answered S_OK.
bool RegisterModule(const std::wstring& path, bool doRegister);

}  // namespace qv::controller
