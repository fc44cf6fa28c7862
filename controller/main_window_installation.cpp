// TForm1's filter installation: the module files beside the executable (this
// program's bitness and, on a 64-bit Windows, the other one) kept current
// from the embedded copies, their registration checked at every start, and
// the Filter menu's install and removal.
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <optional>
#include <system_error>

#include "controller/data_store_win.h"
#include "controller/installation.h"
#include "controller/main_window.h"
#include "core/lang/translation.h"
#include "platform/win/com_ptr.h"
#include "platform/win/unique_handle.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

namespace {

// The camera source's class ID; its registration names the module file.
constexpr CLSID kCameraClassId = {0x7B7A12D3, 0x3B9E, 0x4208, {0x93, 0x59, 0x8B, 0x67, 0xA0, 0x89, 0x06, 0x05}};
constexpr const wchar_t* kCameraServerKey = L"CLSID\\{7B7A12D3-3B9E-4208-9359-8B67A0890605}\\InProcServer32";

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

// The registry view in which the other bitness's COM classes are registered.
constexpr REGSAM kOtherBitnessView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// The registered module path in this program's registry view (or `view`),
// or nothing when the value cannot be read into 256 characters.
std::optional<std::wstring> RegisteredModulePath(REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCameraServerKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return {};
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

// A module file is current when it has the size of the embedded copy,
// whatever its content.
bool ModuleFileCurrent(const std::wstring& path, const wchar_t* resource) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return false;
    const uint64_t size = (uint64_t{attributes.nFileSizeHigh} << 32) | attributes.nFileSizeLow;
    return size == RawResource(resource).size();
}

// "Filter %s ..." for one module file.
std::wstring FilterLine(std::string_view english, const wchar_t* file) {
    std::wstring line = Translated(english);
    if (const size_t at = line.find(L"%s"); at != std::wstring::npos) line.replace(at, 2, file);
    return line;
}

}  // namespace

std::wstring TForm1::ModulePath() const { return (m_programFolder / kModuleFileName).wstring(); }

std::wstring TForm1::OtherModulePath() const { return (m_programFolder / kOtherModuleFileName).wstring(); }

bool TForm1::ExtractFilter() { return WriteModuleFile(kModuleResource, ModulePath()); }

bool TForm1::WriteModuleFile(const wchar_t* resource, const std::wstring& path) {
    const std::span<const uint8_t> module = RawResource(resource);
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
    if (!m_installsCamera) return;
    if (!ModuleFileCurrent(ModulePath(), kModuleResource) && !ExtractFilter()) {
        m_startFailed = true;
        return;
    }
    // The other bitness's module only where Windows runs programs of that
    // bitness. When it cannot be written (the error has been shown), the
    // camera of this bitness still works: the other is left out of this run.
    m_otherModuleUsable = HasRawResource(kOtherModuleResource) && !OtherBitnessRegsvr32().empty();
    if (m_otherModuleUsable && !ModuleFileCurrent(OtherModulePath(), kOtherModuleResource))
        m_otherModuleUsable = WriteModuleFile(kOtherModuleResource, OtherModulePath());
}

void TForm1::InstallFilter(bool install, bool showMessage) {
    InstallModules(install, showMessage, true, m_otherModuleUsable);
}

void TForm1::InstallModules(bool install, bool showMessage, bool own, bool other) {
    const bool ownOk = own && RegisterModule(ModulePath(), install);
    const bool otherOk = other && RegisterOtherBitnessModule(OtherModulePath(), install);
    // Nothing done: no message, and the menu stays as it was.
    if (!ownOk && !otherOk) return;
    if (ownOk) m_moduleRegistered = install;
    if (otherOk) m_otherModuleRegistered = install;
    UpdateFilterMenu();

    // One line per module tried, so that a module that failed beside one
    // that worked is told; the removal's closing line comes last.
    const bool failed = (own && !ownOk) || (other && !otherOk);
    if (showMessage) {
        std::wstring ownLine, otherLine;
        if (install) {
            ownLine = ownOk ? Translated("Filter Quorvelline.ax installed successful")
                            : FilterLine("Filter %s could not be installed", kModuleFileName);
            otherLine = FilterLine(otherOk ? "Filter %s installed successful" : "Filter %s could not be installed",
                                   kOtherModuleFileName);
        } else {
            ownLine = ownOk ? Translated("Filter Quorvelline.ax uninstalled successful, now the program closes")
                            : FilterLine("Filter %s could not be uninstalled", kModuleFileName);
            otherLine = FilterLine(otherOk ? "Filter %s uninstalled successful" : "Filter %s could not be uninstalled",
                                   kOtherModuleFileName);
        }
        std::wstring text;
        if (install && own) text = ownLine;
        if (other) text += (text.empty() ? L"" : L"\r\n") + otherLine;
        if (!install && own) text += (text.empty() ? L"" : L"\r\n") + ownLine;
        MessageBoxW(Handle(), text.c_str(), Translated(install ? "Installation" : "Deinstallation").c_str(),
                    MB_OK | (failed ? MB_ICONWARNING : MB_ICONINFORMATION));
    }
    // The program cannot work without its filters; it ends by its close path.
    if (!install && ownOk) Close();
}

void TForm1::UpdateFilterMenu() {
    const bool otherMissing = m_otherModuleUsable && !m_otherModuleRegistered;
    const bool otherThere = m_otherModuleUsable && m_otherModuleRegistered;
    if (auto* item = Find<ui::MenuItem>(L"Installfilter1")) item->SetEnabled(!m_moduleRegistered || otherMissing);
    if (auto* item = Find<ui::MenuItem>(L"Uninstallfilter1")) item->SetEnabled(m_moduleRegistered || otherThere);
}

void TForm1::CheckFilter() {
    if (!m_installsCamera) return;
    m_otherModuleRegistered = m_otherModuleUsable && RegisteredModulePath(kOtherBitnessView) == OtherModulePath();
    bool otherDue = m_otherModuleUsable && !m_otherModuleRegistered;
    bool registered = false;
    if (const std::optional<std::wstring> registeredPath = RegisteredModulePath()) {
        if (*registeredPath != ModulePath()) {
            InstallModules(true, false, true, otherDue);
            otherDue = false;
        }
        registered = CameraCreatable();
    }
    m_moduleRegistered = registered;
    if (registered) {
        // The user installed the filter once: the other bitness's
        // registration follows this one silently, as this one's does.
        if (otherDue) InstallModules(true, false, false, true);
        UpdateFilterMenu();
        return;
    }
    UpdateFilterMenu();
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
