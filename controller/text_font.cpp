#include "controller/text_font.h"

#include <algorithm>

#include "channel/overlay_colour_win.h"
#include "platform/win/dc.h"

namespace qv::controller {

namespace {

// The largest font height in pixels an item is made with, as the cameras
// draw it: a stored size of any number cannot make the font engine allocate
// without bound.
constexpr int kMaxFontPixels = 4096;

}  // namespace

HFONT CreateItemFont(const TextFont& font) {
    win::WindowDc screen(nullptr);
    const int pixels = MulDiv(font.size, GetDeviceCaps(screen.Get(), LOGPIXELSY), 72);
    return CreateFontW(-std::clamp(pixels, 0, kMaxFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       font.face.substr(0, LF_FACESIZE - 1).c_str());
}

COLORREF ItemColour(int32_t color) { return OverlayColourRef(color); }

}  // namespace qv::controller
