// Filter installation: the module file beside the executable kept current
// from the embedded copy, its registration checked at every start, and the
// Filter menu's install and removal.
#include "controller/installation.h"

#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <system_error>

#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "core/lang/translation.h"
#include "platform/win/com_ptr.h"
#include "platform/win/unique_handle.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {
namespace {

// The camera source's class ID; its registration names the module file.
constexpr CLSID kCameraClassId = {0x7B7A12D3, 0x3B9E, 0x4208, {0x93, 0x59, 0x8B, 0x67, 0xA0, 0x89, 0x06, 0x05}};
constexpr const wchar_t* kCameraServerKey = L"CLSID\\{7B7A12D3-3B9E-4208-9359-8B67A0890605}\\InProcServer32";

std::wstring Translated(std::string_view english) { return ui::WideFromUtf8(lang::Translate(english)); }

std::wstring SystemText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"Error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

struct LibraryFree {
    HMODULE module;
    ~LibraryFree() { FreeLibrary(module); }
};

// The registered module path, or nothing when the value cannot be read into
// 256 characters.
std::optional<std::wstring> RegisteredModulePath() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCameraServerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[256] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {};
    const size_t characters = std::min<size_t>(size / sizeof(wchar_t), std::size(buffer));
    std::wstring text(buffer, characters);
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    return text;
}

bool CameraCreatable() {
    win::ComPtr<IBaseFilter> camera;
    return SUCCEEDED(CoCreateInstance(kCameraClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                      IID_IBaseFilter, reinterpret_cast<void**>(camera.Put())));
}

}  // namespace

bool RegisterModule(const std::wstring& path, bool doRegister) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return false;
    const LibraryFree unload{module};
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    return entry && entry() == S_OK;
}

std::wstring TForm1::ModulePath() const { return (m_programFolder / kModuleFileName).wstring(); }

bool TForm1::ExtractFilter() {
    const std::span<const uint8_t> module = RawResource(kModuleResource);
    const std::wstring path = ModulePath();
    win::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD error = file ? ERROR_SUCCESS : GetLastError();
    if (file) {
        DWORD written = 0;
        if (!WriteFile(file.Get(), module.data(), static_cast<DWORD>(module.size()), &written, nullptr) ||
            written != module.size())
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (error == ERROR_SUCCESS) return true;
    const std::wstring text = Translated("Cannot create file") + L" \"" + path + L"\".\r\n" + SystemText(error);
    MessageBoxW(Handle(), text.c_str(), ui::Application::Instance().Title().c_str(), MB_OK | MB_ICONERROR);
    return false;
}

void TForm1::MakeModuleCurrent() {
    // A program without the embedded module (a test host) leaves the
    // installation alone.
    if (m_programFolder.empty() || !HasRawResource(kModuleResource)) return;
    const std::wstring path = ModulePath();
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    bool current = false;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const uint64_t size = (uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
        // The same size counts as current, whatever the content.
        current = size == RawResource(kModuleResource).size();
    }
    if (!current && !ExtractFilter()) m_startFailed = true;
}

void TForm1::InstallFilter(bool install, bool showMessage) {
    if (!RegisterModule(ModulePath(), install)) return;
    if (auto* item = Find<ui::MenuItem>(L"Installfilter1")) item->SetEnabled(!install);
    if (auto* item = Find<ui::MenuItem>(L"Uninstallfilter1")) item->SetEnabled(install);
    if (install) {
        if (showMessage)
            MessageBoxW(Handle(), Translated("Filter Quorvelline.ax installed successful").c_str(),
                        Translated("Installation").c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (showMessage)
        MessageBoxW(Handle(), Translated("Filter Quorvelline.ax uninstalled successful, now the program closes").c_str(),
                    Translated("Deinstallation").c_str(), MB_OK | MB_ICONINFORMATION);
    // The program cannot work without its filters; it ends by its close path.
    Close();
}

void TForm1::CheckFilter() {
    if (m_programFolder.empty() || !HasRawResource(kModuleResource)) return;
    bool registered = false;
    if (const std::optional<std::wstring> registeredPath = RegisteredModulePath()) {
        if (*registeredPath != ModulePath()) InstallFilter(true, false);
        registered = CameraCreatable();
    }
    if (registered) {
        if (auto* item = Find<ui::MenuItem>(L"Uninstallfilter1")) item->SetEnabled(true);
        return;
    }
    if (auto* item = Find<ui::MenuItem>(L"Installfilter1")) item->SetEnabled(true);
    std::error_code ec;
    if (!std::filesystem::exists(m_programFolder / L"Quorvelline.dat", ec)) {
        InstallFilter(true, true);
        return;
    }
    const int answer = MessageBoxW(Handle(), Translated("You you want to install Quorvelline filter").c_str(),
                                   Translated("To use program, install filter").c_str(),
                                   MB_OKCANCEL | MB_ICONINFORMATION);
    if (answer == IDOK) {
        InstallFilter(true, true);
    } else {
        ui::Application::Instance().Terminate();
    }
}

void TForm1::Installfilter1Click() { InstallFilter(true, true); }

void TForm1::Uninstallfilter1Click() { InstallFilter(false, true); }

}  // namespace qv::controller
