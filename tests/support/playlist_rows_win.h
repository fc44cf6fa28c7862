// The program's playlist as the user sees it, read from another process:
// the colour each row's text is drawn in.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace qv::test {

// The rows as drawn in `window`'s list, top down: 'w' for white text, 'r'
// for red (an entry that could not be played), '?' for neither. The rows'
// height is the list's height over the rows it shows.
inline std::string PlaylistRowColours(HWND window) {
    HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    RECT client{};
    GetClientRect(list, &client);
    if (count <= 0 || perPage <= 0) return {};
    const double height = static_cast<double>(client.bottom) / perPage;
    POINT origin{0, 0};
    MapWindowPoints(list, window, &origin, 1);
    HDC dc = GetDC(window);
    std::string rows;
    for (int row = 0; row < count && row < perPage; ++row) {
        char seen = '?';
        const int top = origin.y + static_cast<int>(row * height);
        for (int y = top + 2; y < top + static_cast<int>(height) - 2 && seen != 'r'; ++y)
            for (int x = origin.x + 2; x < origin.x + client.right - 2 && seen != 'r'; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
                if (r > 200 && g < 150 && b < 150) seen = 'r';
                else if (r > 200 && g > 200 && b > 200) seen = 'w';
            }
        rows += seen;
    }
    ReleaseDC(window, dc);
    return rows;
}

}  // namespace qv::test
