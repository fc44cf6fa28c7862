// What a process holds that work left undone could pile up: handles, GDI
// and USER objects and threads, counted for this process.
#pragma once

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// The process's open handles. Wine's GetProcessHandleCount answers 0; its
// system-wide handle list (the kernel's SystemHandleInformation) has them.
inline DWORD HandlesOfThisProcess() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    struct Entry {
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        PVOID object;
        ULONG access;
    };
    struct List {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<uint8_t> buffer(1 << 20);
    for (int attempt = 0; query && attempt < 6; ++attempt, buffer.resize(buffer.size() * 2)) {
        ULONG needed = 0;
        constexpr ULONG kSystemHandleInformation = 16;
        if (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) continue;
        const auto* list = reinterpret_cast<const List*>(buffer.data());
        for (ULONG i = 0; i < list->count; ++i)
            if (list->entries[i].ownerPid == GetCurrentProcessId()) ++count;
        return count;
    }
    return 0;
}

// The kinds of this process's handles ("Event", "File", "Key", ...) with
// how many of each, as the system names them.
inline std::map<std::wstring, int> HandleKinds() {
    using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    std::map<std::wstring, int> kinds;
    for (uintptr_t value = 4; value < 0x10000 && query; value += 4) {
        alignas(8) uint8_t buffer[1024];
        ULONG length = 0;
        constexpr ULONG kObjectTypeInformation = 2;
        if (query(reinterpret_cast<HANDLE>(value), kObjectTypeInformation, buffer, sizeof(buffer), &length) != 0)
            continue;
        const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
        ++kinds[std::wstring(name->Buffer, name->Length / sizeof(wchar_t))];
    }
    return kinds;
}

// The kinds Wine's own graph building leaks at every graph it connects: a
// loop of the platform's filters alone, with none of our code, grows them
// the same way (bench/player_loop_bench.cpp "bare"; the design notes).
inline bool PlatformLeaks(const std::wstring& kind) { return kind == L"Key" || kind == L"Event"; }

struct ProcessCounts {
    DWORD handles = 0;   // all but the kinds the platform leaks
    DWORD platform = 0;  // those kinds
    DWORD gdi = 0, user = 0, threads = 0;
};

// GDI and USER objects read 0 where the system does not count them (Wine).
inline ProcessCounts CountsNow() {
    ProcessCounts counts;
    counts.handles = HandlesOfThisProcess();
    for (const auto& [kind, count] : HandleKinds())
        if (PlatformLeaks(kind)) counts.platform += static_cast<DWORD>(count);
    counts.handles -= std::min(counts.handles, counts.platform);
    counts.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    counts.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++counts.threads;
    CloseHandle(snapshot);
    return counts;
}

}  // namespace qv::test
