// Real mouse input for tests that drive windows of their own process.
#pragma once

#include <windows.h>

#include "ui/application.h"

namespace qv::test {

// Real mouse input at a point of the screen, with a button change or none;
// then the test's windows see it, as they would between a user's movements.
inline void MouseAt(POINT screen, DWORD button = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
    SendInput(1, &input, sizeof(input));
    for (int i = 0; i < 5; ++i) {
        ui::Application::Instance().ProcessMessages();
        Sleep(20);
    }
}

}  // namespace qv::test
