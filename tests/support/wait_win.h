// Waiting in tests: on a condition, with a time-out, never a fixed sleep.
// The calling thread's messages are dispatched meanwhile, so windows of the
// test's own (and graph events sent to them) keep working.
#pragma once

#include <windows.h>

#include <functional>

namespace qv::test {

inline bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 30000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

}  // namespace qv::test
