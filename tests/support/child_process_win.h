// Starts another program of the test tree (found beside the running one) as
// a separate process, and waits for it with a time-out.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win/unique_handle.h"

namespace qv::test {

// Folder of the running executable, with a trailing backslash.
inline std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

class ChildProcess {
public:
    // `program` is a file name beside the running executable; `arguments`
    // are appended after it as they stand.
    ChildProcess(const std::wstring& program, const std::wstring& arguments) {
        const std::wstring path = ExecutableFolder() + program;
        std::wstring commandLine = L"\"" + path + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            m_process.Reset(info.hProcess);
            CloseHandle(info.hThread);
        } else {
            m_startError = GetLastError();
        }
    }

    bool Started() const { return static_cast<bool>(m_process); }
    // Why the process could not be started (the system's error code), 0 when it was.
    DWORD StartError() const { return m_startError; }

    // The exit code, or -1 when the process did not end within the time-out.
    long Wait(DWORD timeoutMs = 20000) {
        if (!m_process || WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        return static_cast<long>(code);
    }

    // Ends the process at once, wherever it is, and waits until it is gone.
    void Kill() {
        if (!m_process) return;
        TerminateProcess(m_process.Get(), 99);
        WaitForSingleObject(m_process.Get(), 20000);
    }

    HANDLE Handle() const { return m_process.Get(); }

    ~ChildProcess() {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.Get(), 99);
    }

private:
    win::UniqueHandle m_process;
    DWORD m_startError = 0;
};

}  // namespace qv::test
