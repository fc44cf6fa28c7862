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
// Enough for every overlay text a frame draws and the diagnostic lines, each
// in a font of its own.
constexpr size_t kMaxFonts = 80;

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

TCameraCanvas::~TCameraCanvas() { Clear(); }

void TCameraCanvas::ForgetFonts() {
    // None of them may stay selected when it goes.
    if (m_dc && m_previousFont) SelectObject(m_dc, m_previousFont);
    m_selectedFont = nullptr;
    m_fonts.clear();
}

void TCameraCanvas::Clear() {
    ForgetFonts();
    if (m_dc) {
        if (m_previousBitmap) SelectObject(m_dc, m_previousBitmap);
        DeleteDC(m_dc);
    }
    m_dc = nullptr;
    m_previousBitmap = nullptr;
    m_previousFont = nullptr;
    m_textColor = CLR_INVALID;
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
    const int pixels = std::clamp(MulDiv(points, m_pixelsPerInch, 72), 0, kMaxFontPixels);
    face = face.substr(0, LF_FACESIZE - 1);
    auto made = std::find_if(m_fonts.begin(), m_fonts.end(),
                             [&](const MadeFont& f) { return f.pixels == pixels && f.face == face; });
    if (made == m_fonts.end()) {
        if (m_fonts.size() >= kMaxFonts) ForgetFonts();
        LOGFONTW logFont{};
        logFont.lfHeight = -pixels;
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = DEFAULT_CHARSET;
        logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        logFont.lfQuality = DEFAULT_QUALITY;
        std::copy(face.begin(), face.end(), logFont.lfFaceName);
        win::UniqueFont font(CreateFontIndirectW(&logFont));
        if (!font) return;
        m_fonts.push_back(MadeFont{std::u16string(face), pixels, std::move(font)});
        made = m_fonts.end() - 1;
    }
    // Selecting a font, even the selected one, costs the platform a lookup:
    // texts of one font and colour, the common case, skip it.
    if (made->font.Get() != m_selectedFont) {
        const HGDIOBJ previous = SelectObject(m_dc, made->font.Get());
        if (!m_previousFont) m_previousFont = previous;
        m_selectedFont = made->font.Get();
    }
    if (color != m_textColor) {
        SetTextColor(m_dc, color);
        m_textColor = color;
    }
}

SIZE TCameraCanvas::MeasureLetters(std::u16string_view text, std::vector<int>& rightEdges) {
    SIZE size{};
    const int units = TextUnits(text);
    rightEdges.assign(static_cast<size_t>(units), 0);
    if (m_dc && units > 0 &&
        !GetTextExtentExPointW(m_dc, WidePointer(text), units, 0, nullptr, rightEdges.data(), &size))
        size = SIZE{};
    return size;
}

void TCameraCanvas::DrawText(int32_t x, int32_t y, std::u16string_view text) {
    if (m_dc && !text.empty()) TextOutW(m_dc, x, y, WidePointer(text), TextUnits(text));
}

}  // namespace qv
