// The owner of a WinHTTP handle (session, connection or request), shaped like
// UniqueHandle: closes what it holds exactly once.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <utility>

namespace qv::win {

class UniqueInternet {
public:
    UniqueInternet() = default;
    explicit UniqueInternet(HINTERNET handle) : m_handle(handle) {}
    ~UniqueInternet() { Reset(); }
    UniqueInternet(const UniqueInternet&) = delete;
    UniqueInternet& operator=(const UniqueInternet&) = delete;
    UniqueInternet(UniqueInternet&& other) noexcept : m_handle(other.Release()) {}
    UniqueInternet& operator=(UniqueInternet&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    HINTERNET Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HINTERNET Release() { return std::exchange(m_handle, nullptr); }
    void Reset(HINTERNET handle = nullptr) {
        if (m_handle) WinHttpCloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HINTERNET m_handle = nullptr;
};

}  // namespace qv::win
