#include "controller/overlay_composer.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>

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

// The refusal messages name the limits as numbers of their own.
static_assert(kMaxOverlayPictures == 4 && kMaxOverlayPictureWidth == 1920 && kMaxOverlayPictureHeight == 1080);

// A picture file's bytes, read only when it is no larger than
// kMaxPictureFileBytes; a larger file gives kTooLarge without being read.
PictureRefusal ReadPictureFile(const std::wstring& filename, std::vector<uint8_t>& bytes) {
    const std::filesystem::path path(filename);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return PictureRefusal::kUnreadable;
    if (size > kMaxPictureFileBytes) return PictureRefusal::kTooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return PictureRefusal::kUnreadable;
    // Room for one byte more than its size tells a file that grew since,
    // which is not taken.
    bytes.resize(static_cast<size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return PictureRefusal::kUnreadable;
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes.size() > size ? PictureRefusal::kUnreadable : PictureRefusal::kNone;
}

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

// --- TOverlayImage -----------------------------------------------------------

TOverlayImage::TOverlayImage(ui::Form& owner, RECT canvas, BgraPicture picture, int left, int top)
    : GraphicControl(owner, L"", lang::ComponentKind::kOtherControl, RECT{}),
      m_canvas(canvas),
      m_pixels(std::move(picture)),
      m_shown(ui::Picture::FromBgra(m_pixels)),
      m_left(0),
      m_top(0) {
    MoveTo(left, top);
}

void TOverlayImage::MoveTo(int left, int top) {
    m_left = FarOutsideAtMost(left);
    m_top = FarOutsideAtMost(top);
    const int x = m_canvas.left + m_left, y = m_canvas.top + m_top;
    SetBounds(RECT{x, y, x + m_shown.Width(), y + m_shown.Height()});
}

void TOverlayImage::Paint(HDC dc) {
    const RECT bounds = Bounds();
    IntersectClipRect(dc, m_canvas.left - bounds.left, m_canvas.top - bounds.top, m_canvas.right - bounds.left,
                      m_canvas.bottom - bounds.top);
    m_shown.Draw(dc, 0, 0);
}

bool TOverlayImage::Contains(POINT point) const {
    return GraphicControl::Contains(point) && PtInRect(&m_canvas, point);
}

// --- TForm4 ------------------------------------------------------------------

TForm4::TForm4(TForm1& form1) : ui::Form(ComposerStyle(form1.Handle())), m_form1(form1) {
    m_panel1 = &Make<Canvas>(L"Panel1", kCanvasBounds);
    auto& insertText = Make<ui::PushButton>(L"Button1", RECT{8, 494, 8 + 75, 494 + 25}, L"Insert text");
    insertText.OnClick = [this] { Button1Click(); };
    auto& insertImage = Make<ui::PushButton>(L"Button4", RECT{89, 494, 89 + 75, 494 + 25}, L"Insert image");
    insertImage.OnClick = [this] { Button4Click(); };
    auto& clear = Make<ui::PushButton>(L"Button3", RECT{492, 494, 492 + 75, 494 + 25}, L"Clear");
    clear.OnClick = [this] { Button3Click(); };
    auto& close = Make<ui::PushButton>(L"Button2", RECT{573, 494, 573 + 75, 494 + 25}, L"Close");
    close.OnClick = [this] { Button2Click(); };
    m_popupMenu1 = &Make<ui::Menu>(L"PopupMenu1", std::vector<ui::MenuRow>{
        {0, L"Remove1", L"Remove", 0, 0, [this] { Remove1Click(); }},
    });
    // The menu opens once the right button is up and the item has let the
    // mouse go, outside every handler of the item it may remove.
    HandleMessage(WM_RBUTTONUP, [this](WPARAM wParam, LPARAM lParam, const ui::InheritedMessage& inherited) {
        const LRESULT result = inherited(wParam, lParam);
        ImageContextPopup(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return result;
    });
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
    // A store without the entry, or with a damaged one, gives the pictures
    // that hold up: none, or some.
    const std::vector<uint8_t> pictures = m_form1.DataStore().Read(std::string(kPictureOverlayEntry));
    for (const OverlayPicture& placed : ParsePictureBlock(pictures)) AddPicture(placed);
    if (!pictures.empty()) m_pictureBlockStored = Pictures();
}

void TForm4::FormClose() {
    if (!m_form1.DataStore().IsOpen()) return;
    m_form1.WriteStoreEntry(kTextOverlayEntry, StoredItems());
    // Without pictures a block of none is stored, so that pictures removed
    // do not come back from an earlier save.
    PictureState now = Pictures();
    if (m_pictureBlockStored == now) return;
    if (m_form1.WriteStoreEntry(kPictureOverlayEntry, PictureBlock())) m_pictureBlockStored = std::move(now);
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

PictureRefusal TForm4::AddImage(const std::wstring& filename, int left, int top) {
    if (ItemsOf<TOverlayImage>().size() >= kMaxOverlayPictures) return PictureRefusal::kTooMany;
    std::vector<uint8_t> bytes;
    if (const PictureRefusal refusal = ReadPictureFile(filename, bytes); refusal != PictureRefusal::kNone)
        return refusal;
    // The header's size is checked before the decoder sees the file, the
    // decoder's size before the pixels are given memory.
    if (const PictureRefusal refusal = CheckPictureFile(bytes, kMaxOverlayPictureWidth, kMaxOverlayPictureHeight);
        refusal != PictureRefusal::kNone)
        return refusal;
    BgraPicture picture = ui::DecodeBgra(bytes, kMaxOverlayPictureWidth, kMaxOverlayPictureHeight);
    if (!picture.Valid()) return PictureRefusal::kNotAPicture;
    return AddPicture(OverlayPicture{left, top, std::move(picture)}) ? PictureRefusal::kNone : PictureRefusal::kTooMany;
}

TOverlayImage* TForm4::AddPicture(const OverlayPicture& placed) {
    const std::vector<TOverlayImage*> pictures = ItemsOf<TOverlayImage>();
    if (pictures.size() >= kMaxOverlayPictures || !placed.picture.Valid() ||
        placed.picture.width > kMaxOverlayPictureWidth || placed.picture.height > kMaxOverlayPictureHeight)
        return nullptr;
    auto& item = Make<TOverlayImage>(kCanvasBounds, placed.picture, placed.left, placed.top);
    // Above the pictures before it, as the cameras draw them, and behind every text.
    SendBehind(&item, pictures.empty() ? m_panel1 : static_cast<ui::GraphicControl*>(pictures.back()));
    item.OnMouseDown = [this](int, int x, int y) { ItemMouseDown(x, y); };
    item.OnMouseMove = [this, &item](int x, int y) { ItemMouseMove(item, x, y); };
    item.OnMouseOver = item.OnMouseMove;
    item.OnMouseUp = [this](int, int, int) { ItemMouseUp(); };
    PicturesChanged();
    return &item;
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
    for (TOverlayLabel* item : ItemsOf<TOverlayLabel>()) DeleteLabel(*item);
    for (TOverlayImage* item : ItemsOf<TOverlayImage>()) Free(item);
    PicturesChanged();
    m_form1.WriteTextOverlay();
}

void TForm4::Button4Click() {
    wchar_t file[MAX_PATH * 4] = {};
    const std::wstring title = Translated("Image file");
    std::wstring filter = title + L'\0' + L"*.bmp;*.jpeg;*.jpg;*.png" + L'\0' + L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The most pictures already: said before a file is picked in vain.
    if (ItemsOf<TOverlayImage>().size() >= kMaxOverlayPictures) {
        ShowRefusal(PictureRefusal::kTooMany);
        return;
    }
    if (!GetOpenFileNameW(&dialog)) return;
    const PictureRefusal refusal = AddImage(file, 0, 0);
    if (refusal != PictureRefusal::kNone) {
        ShowRefusal(refusal);
        return;
    }
    m_form1.WriteTextOverlay();
}

void TForm4::ShowRefusal(PictureRefusal refusal) {
    const std::wstring text = Translated(PictureRefusalMessage(refusal));
    const std::wstring caption = Translated("Insert image");
    MessageBoxW(Handle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void TForm4::ImageContextPopup(POINT client) {
    // A text over the picture takes the click.
    for (const TOverlayLabel* text : ItemsOf<TOverlayLabel>())
        if (text->IsVisible() && text->Contains(client)) return;
    const std::vector<TOverlayImage*> pictures = ItemsOf<TOverlayImage>();
    for (auto picture = pictures.rbegin(); picture != pictures.rend(); ++picture) {
        if (!(*picture)->Contains(client)) continue;
        m_drag = false;
        m_popupTarget = *picture;
        POINT screen = client;
        ClientToScreen(Handle(), &screen);
        m_popupMenu1->Popup(screen.x, screen.y);
        m_popupTarget = nullptr;
        return;
    }
}

void TForm4::Remove1Click() {
    const std::vector<TOverlayImage*> pictures = ItemsOf<TOverlayImage>();
    if (!m_popupTarget || std::find(pictures.begin(), pictures.end(), m_popupTarget) == pictures.end()) return;
    Free(std::exchange(m_popupTarget, nullptr));
    PicturesChanged();
    m_form1.WriteTextOverlay();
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
        if (auto* label = dynamic_cast<TOverlayLabel*>(&sender)) label->MoveTo(left, top);
        if (auto* picture = dynamic_cast<TOverlayImage*>(&sender)) picture->MoveTo(left, top);
    }
    // The cameras follow every move.
    m_form1.WriteTextOverlay();
}

void TForm4::ItemMouseUp() { m_drag = false; }

void TForm4::LabelDblClick(TOverlayLabel& sender) {
    m_drag = false;
    if (TextDialog) TextDialog->EditLabel(sender);
}

std::vector<OverlayItem> TForm4::OverlayItems() const {
    std::vector<OverlayItem> items;
    for (const TOverlayLabel* item : ItemsOf<TOverlayLabel>()) items.push_back(CentredOverlayItem(item->Box()));
    return items;
}

std::vector<uint8_t> TForm4::StoredItems() const {
    std::vector<OverlayItem> items;
    for (const TOverlayLabel* item : ItemsOf<TOverlayLabel>()) {
        const OverlayTextBox box = item->Box();
        items.push_back(OverlayItem{box.text, box.face, box.size, box.color, box.left, box.top});
    }
    return BuildOverlayStream(items);
}

std::vector<uint8_t> TForm4::PictureBlock() const {
    std::vector<OverlayPicture> pictures;
    for (const TOverlayImage* item : ItemsOf<TOverlayImage>()) pictures.push_back(item->Placed());
    // The channel gives the block a sequence of its own when it stores it.
    return BuildPictureBlock(pictures, 0);
}

TForm4::PictureState TForm4::Pictures() const {
    PictureState state{m_pictureGeneration, {}};
    for (const TOverlayImage* item : ItemsOf<TOverlayImage>()) state.second.emplace_back(item->Left(), item->Top());
    return state;
}

std::optional<std::vector<uint8_t>> TForm4::ChangedPictureBlock() {
    PictureState now = Pictures();
    if (m_pictureBlockGiven == now) return std::nullopt;
    m_pictureBlockGiven = std::move(now);
    return PictureBlock();
}

}  // namespace qv::controller
