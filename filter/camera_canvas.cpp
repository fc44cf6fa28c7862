#include "filter/camera_canvas.h"

#include <algorithm>
#include <string>

#include "core/dib.h"

namespace qv {

namespace {

// Text far taller than any output picture shows nothing more, while a font
// of the height a hostile overlay record may ask for would make the font
// engine allocate without bound.
constexpr int kMaxFontPixels = 4096;
// Likewise for the length of one text: an overlay record may be a megabyte
// long, and GDI's text calls take an int count.
constexpr size_t kMaxTextUnits = 32768;

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

const wchar_t* WidePointer(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }
int TextUnits(std::u16string_view text) { return static_cast<int>(std::min(text.size(), kMaxTextUnits)); }

}  // namespace

COLORREF OverlayColorToRgb(int32_t color) {
    const auto value = static_cast<uint32_t>(color);
    if ((value >> 24) == 0xFF) return GetSysColor(static_cast<int>(value & 0xFF));
    return value & 0x00FFFFFF;
}

TCameraCanvas::~TCameraCanvas() { Clear(); }

void TCameraCanvas::Clear() {
    if (m_dc) {
        if (m_previousFont) SelectObject(m_dc, m_previousFont);
        if (m_previousBitmap) SelectObject(m_dc, m_previousBitmap);
        DeleteDC(m_dc);
    }
    m_dc = nullptr;
    m_previousBitmap = nullptr;
    m_previousFont = nullptr;
    m_font.Reset();
    m_bitmap.Reset();
    m_bits = nullptr;
    m_width = 0;
    m_height = 0;
}

bool TCameraCanvas::Resize(int32_t width, int32_t height) {
    if (m_bitmap && width == m_width && height == m_height) return true;
    Clear();
    if (width <= 0 || height <= 0 || DibStride(width, 24) == 0 || height > (1 << 16)) return false;
    m_pixelsPerInch = ScreenPixelsPerInch();

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, the layout of a sample
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    m_dc = dc;
    m_previousBitmap = SelectObject(m_dc, bitmap.Get());
    SetBkMode(m_dc, TRANSPARENT);
    m_bitmap = std::move(bitmap);
    m_bits = static_cast<uint8_t*>(bits);
    m_width = width;
    m_height = height;
    return true;
}

Bgr24View TCameraCanvas::View() {
    if (!m_bits) return {};
    GdiFlush();
    const auto stride = static_cast<ptrdiff_t>(DibStride(m_width, 24));
    return Bgr24View{m_bits + (m_height - 1) * stride, -stride, m_width, m_height};
}

void TCameraCanvas::SetFont(std::u16string_view face, int32_t points, COLORREF color) {
    if (!m_dc) return;
    LOGFONTW logFont{};
    const int pixels = MulDiv(points, m_pixelsPerInch, 72);
    logFont.lfHeight = -std::clamp(pixels, 0, kMaxFontPixels);
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    const size_t length = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::copy_n(face.begin(), length, logFont.lfFaceName);
    win::UniqueFont font(CreateFontIndirectW(&logFont));
    if (!font) return;
    const HGDIOBJ previous = SelectObject(m_dc, font.Get());
    if (!m_previousFont) m_previousFont = previous;
    m_font = std::move(font);  // the font it replaces is no longer selected
    SetTextColor(m_dc, color);
    SetBkMode(m_dc, TRANSPARENT);
}

SIZE TCameraCanvas::Measure(std::u16string_view text) {
    SIZE size{};
    if (m_dc && !text.empty()) GetTextExtentPoint32W(m_dc, WidePointer(text), TextUnits(text), &size);
    return size;
}

void TCameraCanvas::DrawText(int32_t x, int32_t y, std::u16string_view text) {
    if (m_dc && !text.empty()) TextOutW(m_dc, x, y, WidePointer(text), TextUnits(text));
}

}  // namespace qv
