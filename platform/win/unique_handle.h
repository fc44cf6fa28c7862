// One owner for every kernel handle and mapped view: move-only wrappers that
// close what they hold exactly once.
#pragma once

#include <windows.h>

#include <utility>

namespace qv::win {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(Valid(handle) ? handle : nullptr) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    void Reset(HANDLE handle = nullptr) {
        if (m_handle) CloseHandle(m_handle);
        m_handle = Valid(handle) ? handle : nullptr;
    }

private:
    static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE m_handle = nullptr;
};

class MappedView {
public:
    MappedView() = default;
    MappedView(void* address, size_t size) : m_address(address), m_size(address ? size : 0) {}
    ~MappedView() { Reset(); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    MappedView(MappedView&& other) noexcept
        : m_address(std::exchange(other.m_address, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    MappedView& operator=(MappedView&& other) noexcept {
        if (this != &other) {
            Reset();
            m_address = std::exchange(other.m_address, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    // Maps the whole section; the size is what the section really holds,
    // which may be less than the caller asked for when another process
    // created it first. Only committed memory counts: a section created
    // with SEC_RESERVE faults on every page not yet committed, so the view
    // covers the committed pages at its start, and there is no view when
    // there are none.
    static MappedView Map(HANDLE section, DWORD access) {
        void* address = MapViewOfFile(section, access, 0, 0, 0);
        if (!address) return {};
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(address, &info, sizeof(info)) != sizeof(info) || info.State != MEM_COMMIT) {
            UnmapViewOfFile(address);
            return {};
        }
        return MappedView(address, info.RegionSize);
    }

    uint8_t* Data() const { return static_cast<uint8_t*>(m_address); }
    size_t Size() const { return m_size; }
    explicit operator bool() const { return m_address != nullptr; }
    void Reset() {
        if (m_address) UnmapViewOfFile(m_address);
        m_address = nullptr;
        m_size = 0;
    }

private:
    void* m_address = nullptr;
    size_t m_size = 0;
};

}  // namespace qv::win
