#include "controller/update_check.h"

#include <winhttp.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/update/version_check.h"
#include "platform/win/strings.h"
#include "platform/win/unique_internet.h"

namespace qv::controller {

// What the thread and the window share. The thread may outlive its
// UpdateCheck when the server keeps it waiting and the program ends: it then
// holds the last reference, and the process's end takes it down.
struct UpdateCheck::Shared {
    std::mutex lock;
    bool stopped = false;
    // Closed by whoever comes first, the thread when done or Stop; closing
    // them is what cancels a request that waits for the server.
    win::UniqueInternet session, connection, request;

    // Takes `handle` into `slot` and gives it back for the thread's next
    // call; none (and the handle closed) once stopped. The slots are only
    // ever read and written under the lock: Stop resets them from the
    // window's thread at any moment.
    HINTERNET Keep(win::UniqueInternet& slot, HINTERNET handle) {
        std::lock_guard hold(lock);
        slot.Reset(handle);
        if (stopped) slot.Reset();
        return slot.Get();
    }
    void CloseAll() {
        request.Reset();
        connection.Reset();
        session.Reset();
    }
};

namespace {

// Once stopped the thread is given this long to notice before the program
// goes on without it.
constexpr DWORD kStopWaitMs = 250;

struct Job {
    std::shared_ptr<UpdateCheck::Shared> shared;
    std::wstring url;
    HWND notify;
};

// The reply body, when the request succeeded with a 2xx status and the body
// is no longer than a version file can be.
std::optional<std::string> GetVersionFile(UpdateCheck::Shared& shared, const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || !parts.lpszHostName || parts.dwHostNameLength == 0)
        return std::nullopt;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = parts.lpszUrlPath ? std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) : L"";
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    // A handle that Stop closes after it was taken here makes the call that
    // uses it fail at once: that is how a request waiting for the server is
    // cancelled.
    HINTERNET session = shared.Keep(shared.session, WinHttpOpen(L"Quorvelline", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    HINTERNET connection = shared.Keep(shared.connection, WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection) return std::nullopt;
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    HINTERNET request =
        shared.Keep(shared.request, WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                       WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!request) return std::nullopt;
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
        return std::nullopt;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
        status < 200 || status > 299)
        return std::nullopt;
    // One byte more than a version file may hold tells a longer reply apart.
    std::string body;
    char chunk[kMaxVersionReply + 1];
    while (body.size() <= kMaxVersionReply) {
        DWORD read = 0;
        if (!WinHttpReadData(request, chunk, static_cast<DWORD>(kMaxVersionReply + 1 - body.size()), &read))
            return std::nullopt;
        if (read == 0) return body;
        body.append(chunk, read);
    }
    return std::nullopt;
}

DWORD WINAPI ThreadEntry(void* parameter) {
    std::unique_ptr<Job> job(static_cast<Job*>(parameter));
    try {
        // CheckForUpdate: the reply is only ever compared, never shown or run.
        const std::optional<std::string> remote = GetVersionFile(*job->shared, job->url);
        std::lock_guard hold(job->shared->lock);
        if (remote && !job->shared->stopped && IsNewerVersion(kOwnVersion, *remote))
            PostMessageW(job->notify, kUpdateFoundMessage, 0, 0);
        job->shared->CloseAll();
    } catch (...) {
        // Silent on every failure.
    }
    return 0;
}

}  // namespace

void UpdateCheck::Start(HWND notify, const std::wstring& versionUrl) {
    if (m_thread || !IsWebAddress(win::U16(versionUrl))) return;
    m_shared = std::make_shared<Shared>();
    auto job = std::make_unique<Job>(Job{m_shared, versionUrl, notify});
    m_thread.Reset(CreateThread(nullptr, 0, &ThreadEntry, job.get(), 0, nullptr));
    if (m_thread) job.release();
}

void UpdateCheck::Stop() {
    if (!m_shared) return;
    {
        std::lock_guard hold(m_shared->lock);
        m_shared->stopped = true;
        m_shared->CloseAll();
    }
    if (m_thread) WaitForSingleObject(m_thread.Get(), kStopWaitMs);
    m_thread.Reset();
    m_shared.reset();
}

}  // namespace qv::controller
