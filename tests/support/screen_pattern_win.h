// What a window shows on the screen, as a user sees it: its client area's
// pixels read back from the screen at the probe points, classified.
#pragma once

#include <windows.h>

#include "tests/support/frame_patterns.h"

namespace qv::test {

inline char ScreenPattern(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    ProbeSamples samples{};
    for (size_t i = 0; i < kProbeCount; ++i) {
        const COLORREF c = GetPixel(screen, origin.x + client.right * kProbePoints[i].xPercent / 100,
                                    origin.y + client.bottom * kProbePoints[i].yPercent / 100);
        samples[i] = c == CLR_INVALID ? kUnread : Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
    }
    ReleaseDC(nullptr, screen);
    return Classify(samples);
}

}  // namespace qv::test
