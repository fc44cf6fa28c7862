// Real mouse input for tests that drive windows of their own process.
#pragma once

#include <windows.h>

#include <cstdlib>

#include "ui/application.h"

namespace qv::test {

// Real mouse input at a point of the screen, with a button change or none;
// returns once the test's windows have seen it, as they would between a
// user's movements: the pointer stands there, the button is as asked, and
// no input is left in this thread's queue.
inline bool MouseAt(POINT screen, DWORD button = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
    SendInput(1, &input, sizeof(input));
    const auto buttonIs = [](int key, bool down) { return ((GetAsyncKeyState(key) & 0x8000) != 0) == down; };
    const auto arrived = [&] {
        POINT at{};
        GetCursorPos(&at);
        if (std::abs(at.x - screen.x) > 1 || std::abs(at.y - screen.y) > 1) return false;
        if ((button & MOUSEEVENTF_LEFTDOWN) && !buttonIs(VK_LBUTTON, true)) return false;
        if ((button & MOUSEEVENTF_LEFTUP) && !buttonIs(VK_LBUTTON, false)) return false;
        if ((button & MOUSEEVENTF_RIGHTDOWN) && !buttonIs(VK_RBUTTON, true)) return false;
        if ((button & MOUSEEVENTF_RIGHTUP) && !buttonIs(VK_RBUTTON, false)) return false;
        return HIWORD(GetQueueStatus(QS_INPUT)) == 0;
    };
    const ULONGLONG end = GetTickCount64() + 10000;
    for (;;) {
        ui::Application::Instance().ProcessMessages();
        if (arrived()) return true;
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace qv::test
