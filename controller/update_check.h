// The update check: once per start a worker thread asks the maker's server
// for the newest version text; when it names a later version than ours the
// main window learns of it by kUpdateFoundMessage and asks the user.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win/unique_handle.h"

namespace qv::controller {

inline constexpr UINT kUpdateFoundMessage = WM_APP + 102;

// The settings keys (section "SETTINGS" of "settings.ini") that name the two
// addresses instead of the build's.
inline constexpr const char* kUpdateVersionUrlKey = "UpdateVersionURL";
inline constexpr const char* kUpdateDownloadUrlKey = "UpdateDownloadURL";

// The worker thread, IdThreadComponent1. It runs at most once and keeps no
// one waiting: Stop cancels a request under way and does not wait for the
// server.
class UpdateCheck {
public:
    UpdateCheck() = default;
    ~UpdateCheck() { Stop(); }
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // GETs `versionUrl` on a thread of its own; posts kUpdateFoundMessage to
    // `notify` when the reply names a newer version. Nothing happens for an
    // address that is not an http or https one.
    void Start(HWND notify, const std::wstring& versionUrl);
    void Stop();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    win::UniqueHandle m_thread;
};

}  // namespace qv::controller
