#include "controller/overlay_composer.h"

#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "controller/main_window.h"
#include "controller/text_dialog.h"
#include "core/lang/translation.h"
#include "platform/win/dc.h"
#include "platform/win/strings.h"
#include "ui/picture.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

namespace {

constexpr RECT kCanvasBounds{8, 8, 8 + kCanvasWidth, 8 + kCanvasHeight};
// Stored positions and text boxes beyond this are far outside the canvas
// anyway; keeping them here keeps every sum of them inside an int.
constexpr int kFarOutside = 1 << 20;

ui::FormStyle ComposerStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TForm4";
    style.caption = L"Overlay";
    style.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    style.clientWidth = 658;
    style.clientHeight = 525;
    style.owner = owner;
    style.icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    return style;
}


int FarOutsideAtMost(int value) { return std::clamp(value, -kFarOutside, kFarOutside); }

// The black canvas.
class Canvas : public ui::GraphicControl {
public:
    Canvas(ui::Form& owner, std::wstring name, RECT bounds)
        : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds) {}
    void Paint(HDC dc) override {
        const RECT all{0, 0, Width(), Height()};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
};

// A picture item: a picture file at its own size.
class TOverlayImage : public ui::GraphicControl {
public:
    TOverlayImage(ui::Form& owner, RECT canvas, ui::Picture picture, int left, int top)
        : GraphicControl(owner, L"", lang::ComponentKind::kOtherControl,
                         RECT{canvas.left + left, canvas.top + top, canvas.left + left + picture.Width(),
                              canvas.top + top + picture.Height()}),
          m_canvas(canvas),
          m_picture(std::move(picture)) {}
    void Paint(HDC dc) override {
        const RECT bounds = Bounds();
        IntersectClipRect(dc, m_canvas.left - bounds.left, m_canvas.top - bounds.top, m_canvas.right - bounds.left,
                          m_canvas.bottom - bounds.top);
        m_picture.Draw(dc, 0, 0);
    }
    bool Contains(POINT point) const override {
        return GraphicControl::Contains(point) && PtInRect(&m_canvas, point);
    }

private:
    RECT m_canvas;
    ui::Picture m_picture;
};

}  // namespace

// --- TOverlayLabel -----------------------------------------------------------

TOverlayLabel::TOverlayLabel(ui::Form& owner, RECT canvas, const std::wstring& text, const TextFont& font, int left,
                             int top)
    : GraphicControl(owner, L"", lang::ComponentKind::kOtherControl, RECT{}),
      m_canvas(canvas),
      m_left(FarOutsideAtMost(left)),
      m_top(FarOutsideAtMost(top)) {
    m_text = text;
    // The designer's first size, until the text is measured.
    Fit(80, 80);
    SetItemFont(font);
}

void TOverlayLabel::SetText(const std::wstring& text) {
    m_text = text;
    SetItemFont(m_font);
}

void TOverlayLabel::SetItemFont(const TextFont& font) {
    m_font = font;
    m_handle.Reset(CreateItemFont(font));
    win::WindowDc screen(nullptr);
    SIZE extent{};
    {
        win::SelectScope selected(screen.Get(), m_handle.Get());
        GetTextExtentPoint32W(screen.Get(), m_text.c_str(), static_cast<int>(std::min<size_t>(m_text.size(), INT_MAX)),
                              &extent);
    }
    Fit(std::min<int>(extent.cx, kFarOutside), std::min<int>(extent.cy, kFarOutside));
}

void TOverlayLabel::MoveTo(int left, int top) {
    m_left = FarOutsideAtMost(left);
    m_top = FarOutsideAtMost(top);
    Fit(Width(), Height());
}

void TOverlayLabel::Fit(int width, int height) {
    const int x = m_canvas.left + m_left, y = m_canvas.top + m_top;
    SetBounds(RECT{x, y, x + width, y + height});
}

OverlayTextBox TOverlayLabel::Box() const {
    return {win::U16(m_text), win::U16(m_font.face), m_font.size, m_font.color, m_left, m_top, Width(), Height()};
}

void TOverlayLabel::Paint(HDC dc) {
    const RECT bounds = Bounds();
    IntersectClipRect(dc, m_canvas.left - bounds.left, m_canvas.top - bounds.top, m_canvas.right - bounds.left,
                      m_canvas.bottom - bounds.top);
    win::SelectScope font(dc, m_handle.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ItemColour(m_font.color));
    TextOutW(dc, 0, 0, m_text.c_str(), static_cast<int>(std::min<size_t>(m_text.size(), INT_MAX)));
}

bool TOverlayLabel::Contains(POINT point) const {
    // Only the part on the canvas can be grabbed.
    return GraphicControl::Contains(point) && PtInRect(&m_canvas, point);
}

// --- TForm4 ------------------------------------------------------------------

TForm4::TForm4(TForm1& form1) : ui::Form(ComposerStyle(form1.Handle())), m_form1(form1) {
    m_panel1 = &Make<Canvas>(L"Panel1", kCanvasBounds);
    auto& insertText = Make<ui::PushButton>(L"Button1", RECT{8, 494, 8 + 75, 494 + 25}, L"Insert text");
    insertText.OnClick = [this] { Button1Click(); };
    auto& insertImage = Make<ui::PushButton>(L"Button4", RECT{89, 494, 89 + 75, 494 + 25}, L"Insert image");
    insertImage.OnClick = [this] { Button4Click(); };
    EnableWindow(insertImage.Handle(), FALSE);
    auto& clear = Make<ui::PushButton>(L"Button3", RECT{492, 494, 492 + 75, 494 + 25}, L"Clear");
    clear.OnClick = [this] { Button3Click(); };
    auto& close = Make<ui::PushButton>(L"Button2", RECT{573, 494, 573 + 75, 494 + 25}, L"Close");
    close.OnClick = [this] { Button2Click(); };
    OnClose = [this] { FormClose(); };
    FormCreate();
}

void TForm4::FormCreate() {
    SetCaptionText(Translated("Overlay"));
    lang::TranslateForm(TranslatableComponents());
    if (!m_form1.DataStore().IsOpen()) return;
    const std::vector<uint8_t> stored = m_form1.DataStore().Read(std::string(kTextOverlayEntry));
    // A record that cannot be read is left out; the others load. A damaged
    // entry of any length makes no more items (each with a font of its own)
    // than the cameras draw: the records past that are skipped.
    for (const OverlayItem& item : DrawnOverlayItems(stored))
        AddLabel(win::Wide(item.text), TextFont{win::Wide(item.face), item.size, item.color}, item.x, item.y);
}

void TForm4::FormClose() {
    if (!m_form1.DataStore().IsOpen()) return;
    m_form1.WriteStoreEntry(kTextOverlayEntry, StoredItems());
}

void TForm4::ShowComposer() {
    if (Visible()) {
        SetForegroundWindow(Handle());
        return;
    }
    Show();
    SetForegroundWindow(Handle());
}

TOverlayLabel& TForm4::AddLabel(const std::wstring& text, const TextFont& font, int left, int top) {
    auto& item = Make<TOverlayLabel>(kCanvasBounds, text, font, left, top);
    item.OnMouseDown = [this](int, int x, int y) { ItemMouseDown(x, y); };
    item.OnMouseMove = [this, &item](int x, int y) { ItemMouseMove(item, x, y); };
    item.OnMouseOver = item.OnMouseMove;
    item.OnMouseUp = [this](int, int, int) { ItemMouseUp(); };
    item.OnDoubleClick = [this, &item] { LabelDblClick(item); };
    return item;
}

void TForm4::AddImage(const std::wstring& filename, int left, int top) {
    std::ifstream in(std::filesystem::path(filename), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ui::Picture picture = ui::Picture::FromBytes(bytes);
    // A file that is no picture adds nothing.
    if (picture.Empty()) return;
    auto& item = Make<TOverlayImage>(kCanvasBounds, std::move(picture), left, top);
    SendBehind(&item, m_panel1);
    item.OnMouseDown = [this](int, int x, int y) { ItemMouseDown(x, y); };
    item.OnMouseMove = [this, &item](int x, int y) { ItemMouseMove(item, x, y); };
    item.OnMouseOver = item.OnMouseMove;
    item.OnMouseUp = [this](int, int, int) { ItemMouseUp(); };
}

void TForm4::DeleteLabel(ui::GraphicControl& item) { Free(&item); }

void TForm4::Button1Click() {
    if (TextDialog) TextDialog->AddLabel();
}

void TForm4::Button2Click() {
    m_form1.WriteTextOverlay();
    Close();
}

void TForm4::Button3Click() {
    for (TOverlayLabel* item : TextItems()) DeleteLabel(*item);
    m_form1.WriteTextOverlay();
}

void TForm4::Button4Click() {
    wchar_t file[MAX_PATH * 4] = {};
    const std::wstring title = Translated("Image file");
    std::wstring filter = title + L'\0' + L"*.bmp;*.jpeg;*.jpg" + L'\0' + L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog)) AddImage(file, 0, 0);
}

void TForm4::ItemMouseDown(int x, int y) {
    m_grab = POINT{x, y};
    m_drag = true;
}

void TForm4::ItemMouseMove(ui::GraphicControl& sender, int x, int y) {
    // Moving needs the left button held down at this moment, as the
    // hardware reports it, besides a press on the item.
    if (m_drag && GetAsyncKeyState(VK_LBUTTON) < 0) {
        const RECT bounds = sender.Bounds();
        const int left = bounds.left - kCanvasBounds.left + x - m_grab.x;
        const int top = bounds.top - kCanvasBounds.top + y - m_grab.y;
        if (auto* label = dynamic_cast<TOverlayLabel*>(&sender)) {
            label->MoveTo(left, top);
        } else {
            const int dx = left - (bounds.left - kCanvasBounds.left), dy = top - (bounds.top - kCanvasBounds.top);
            sender.SetBounds(RECT{bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy});
        }
    }
    // The cameras follow every move.
    m_form1.WriteTextOverlay();
}

void TForm4::ItemMouseUp() { m_drag = false; }

void TForm4::LabelDblClick(TOverlayLabel& sender) {
    m_drag = false;
    if (TextDialog) TextDialog->EditLabel(sender);
}

std::vector<TOverlayLabel*> TForm4::TextItems() const {
    std::vector<TOverlayLabel*> items;
    for (ui::Component* component : Components())
        if (auto* item = dynamic_cast<TOverlayLabel*>(component)) items.push_back(item);
    return items;
}

std::vector<OverlayItem> TForm4::OverlayItems() const {
    std::vector<OverlayItem> items;
    for (const TOverlayLabel* item : TextItems()) items.push_back(CentredOverlayItem(item->Box()));
    return items;
}

std::vector<uint8_t> TForm4::StoredItems() const {
    std::vector<OverlayItem> items;
    for (const TOverlayLabel* item : TextItems()) {
        const OverlayTextBox box = item->Box();
        items.push_back(OverlayItem{box.text, box.face, box.size, box.color, box.left, box.top});
    }
    return BuildOverlayStream(items);
}

}  // namespace qv::controller
