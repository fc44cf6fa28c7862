/*
 * Turns stock Windows controls, a colour-filled child window, a painted picture and a timer into
 * components of a form. For the windowed ones, the constructor picks a window class and style bits
 * and the base class creates the window; text, items and selection then stay in that window and
 * are read or changed by messages. Notifications travel the other way: the form receives
 * WM_COMMAND, calls Command with the notification code, and Command runs the handler if one is
 * set. Image has no window and paints when the form asks it to, while Timer borrows an id from the
 * form and runs on the form's WM_TIMER.
 */
#include "ui/controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdlib>

#include "platform/win/dc.h"

namespace qv::ui {

// --- Label -------------------------------------------------------------------

Label::Label(Form& owner, std::wstring name, POINT place, const std::wstring& caption, Alignment alignment, HFONT font)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kLabel, L"STATIC",
                      SS_NOTIFY | SS_NOPREFIX | (alignment == Alignment::kRight ? SS_RIGHT : SS_LEFT), 0,
                      {place.x, place.y, place.x + 1, place.y + 1}, caption),
      m_place(place),
      m_labelFont(font ? font : owner.Font()),
      m_alignment(alignment) {
    // The base constructor has already given the window the form's font. The label's own font must
    // replace it, because FitToText measures with m_labelFont and the window has to draw with the
    // same one. The handle is only stored, so the font must outlive the label.
    SetFont(m_labelFont);
    FitToText();
}

// Hides nothing of the base method but adds the refit, so a caption set through the translation
// interface resizes the label too.
void Label::SetText(const std::wstring& text) {
    WindowedControl::SetText(text);
    FitToText();
}

// Measures the text and resizes the window to it. For a right-aligned label the first run fixes
// m_right, and later runs move the left edge instead: placed at x 100 with a text 40 wide, m_right
// becomes 140, and a later text 60 wide starts at x 80.
void Label::FitToText() {
    win::WindowDc dc(m_window);
    win::SelectScope font(dc.Get(), m_labelFont);
    const std::wstring text = Text();
    RECT extent{0, 0, 0, 0};
    // DT_CALCRECT fills the extent without drawing. An empty text is measured as one space so that
    // the label keeps the height of a line, and DT_NOPREFIX matches SS_NOPREFIX, so an ampersand
    // is measured as it is drawn.
    DrawTextW(dc.Get(), text.empty() ? L" " : text.c_str(), -1, &extent, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    if (m_alignment == Alignment::kRight) {
        if (m_right < 0) m_right = m_place.x + extent.right;
        m_place.x = m_right - extent.right;
    }
    SetWindowPos(m_window, nullptr, m_place.x, m_place.y, extent.right, extent.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The label's background is a copy of what the form shows beneath it, so a label that moved or
    // changed size has to be painted again as a whole.
    InvalidateRect(m_window, nullptr, TRUE);
}

// A static sends STN_CLICKED only with the SS_NOTIFY style set in the constructor.
void Label::Command(WORD code) {
    if (code == STN_CLICKED && OnClick) OnClick();
}

// --- CheckBox ----------------------------------------------------------------

CheckBox::CheckBox(Form& owner, std::wstring name, RECT bounds, const std::wstring& caption)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl, L"BUTTON",
                      BS_AUTOCHECKBOX | WS_TABSTOP, 0, bounds, caption) {}

// BS_AUTOCHECKBOX flips the mark before BN_CLICKED is sent, so an OnClick handler reads the new
// state here.
bool CheckBox::Checked() const { return SendMessageW(m_window, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK sends no BN_CLICKED, so a change made from code does not run OnClick.
void CheckBox::SetChecked(bool checked) {
    SendMessageW(m_window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::Command(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

// --- PushButton --------------------------------------------------------------

PushButton::PushButton(Form& owner, std::wstring name, RECT bounds, const std::wstring& caption, bool isDefault)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kPushButton, L"BUTTON",
                      (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0, bounds, caption) {}

void PushButton::Command(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

// --- ColourPanel -------------------------------------------------------------

namespace {

// One source for the class name, shared by the lookup, the registration and the creation of the
// window.
const wchar_t* PanelClass() {
    static const wchar_t* const kName = L"QvColourPanel";
    return kName;
}

}  // namespace

ColourPanel::ColourPanel(Form& owner, std::wstring name, RECT bounds, COLORREF colour)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl,
                      [] {
                          // Runs while the base constructor's arguments are evaluated, so the
                          // class exists before the window is created. The first panel registers
                          // it and later ones find it registered.
                          WNDCLASSEXW info{};
                          info.cbSize = sizeof(info);
                          if (!GetClassInfoExW(GetModuleHandleW(nullptr), PanelClass(), &info)) {
                              // Without CS_DBLCLKS a double click made directly on the panel would
                              // arrive as two plain presses.
                              info.style = CS_DBLCLKS;
                              info.lpfnWndProc = &ColourPanel::PanelProc;
                              info.hInstance = GetModuleHandleW(nullptr);
                              info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
                              info.lpszClassName = PanelClass();
                              RegisterClassExW(&info);
                          }
                          return PanelClass();
                      }(),
                      0, 0, bounds) {
    // The colour lives in the window's user data, where the static procedure can read it without
    // the object. User data starts at zero, which reads as black, so it is set before the first
    // erase.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
}

LRESULT CALLBACK ColourPanel::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The class has no background brush, so the fill happens here; returning 1 tells Windows that
    // the background is done.
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(window, &client);
        win::UniqueBrush brush(CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA))));
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush.Get());
        return 1;
    }
    case WM_LBUTTONDOWN: {
        // Presses passed on by a video window whose class takes no double
        // clicks arrive as two presses: the second one, soon and near
        // enough, is the double click.
        static HWND lastWindow = nullptr;
        static LONG lastTime = 0;
        static POINT lastPoint{};
        const LONG time = GetMessageTime();
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A press counts as the second when it hits the same window within the double-click time
        // and within half the double-click size on either side. With a system width of 4, a shift
        // of 2 pixels still counts and one of 3 does not.
        const bool second = lastWindow == window && static_cast<UINT>(time - lastTime) <= GetDoubleClickTime() &&
                            std::abs(point.x - lastPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                            std::abs(point.y - lastPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A finished pair forgets its window, so a third quick press starts a new pair instead of
        // making another double click with the second.
        lastWindow = second ? nullptr : window;
        lastTime = time;
        lastPoint = point;
        if (!second) break;
        [[fallthrough]];
    }
    // Reached from the system's own double click and by falling through from a pair of presses.
    // The form finds the panel by the control id in the low word and hands STN_DBLCLK to its
    // Command.
    case WM_LBUTTONDBLCLK:
        // The parent learns of it as a command, like a static's notification.
        SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), STN_DBLCLK),
                     reinterpret_cast<LPARAM>(window));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- ComboBox ----------------------------------------------------------------

namespace {
// The height of the closed box and its open list of lines together.
constexpr int kDropDownHeight = 200;
}  // namespace

ComboBox::ComboBox(Form& owner, std::wstring name, POINT place, int width)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl, WC_COMBOBOXW,
                      CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0,
                      {place.x, place.y, place.x + width, place.y + kDropDownHeight}) {}

void ComboBox::Clear() { SendMessageW(m_window, CB_RESETCONTENT, 0, 0); }

// Without CBS_SORT the new line goes to the end, so indexes follow the order of adding. On failure
// the result is negative and no data is attached.
int ComboBox::Add(const std::wstring& text, LPARAM data) {
    const auto index = static_cast<int>(SendMessageW(m_window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    if (index >= 0) SendMessageW(m_window, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    return index;
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(m_window, CB_GETCOUNT, 0, 0)); }

int ComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(m_window, CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the choice. CB_SETCURSEL sends no CBN_SELCHANGE, so OnChange does not run
// for changes made from code.
void ComboBox::SetItemIndex(int index) { SendMessageW(m_window, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// An index outside the list yields an empty string. The reported length leaves out the terminator,
// hence the extra character, and it may exceed the real length, so the text is cut at the
// terminator afterwards.
std::wstring ComboBox::ItemText(int index) const {
    const auto length = SendMessageW(m_window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(m_window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

// A bad index gives CB_ERR, which is -1 and cannot be told from a stored -1.
LPARAM ComboBox::ItemData(int index) const {
    return static_cast<LPARAM>(SendMessageW(m_window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void ComboBox::Command(WORD code) {
    if (code == CBN_SELCHANGE && OnChange) OnChange();
}

// --- ListBox -----------------------------------------------------------------

ListBox::ListBox(Form& owner, std::wstring name, RECT bounds)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl, L"LISTBOX",
                      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds) {}

void ListBox::Clear() { SendMessageW(m_window, LB_RESETCONTENT, 0, 0); }

// Appends, since the style has no LBS_SORT; a negative result means the line was not added.
int ListBox::Add(const std::wstring& text) {
    return static_cast<int>(SendMessageW(m_window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int ListBox::Count() const { return static_cast<int>(SendMessageW(m_window, LB_GETCOUNT, 0, 0)); }

int ListBox::ItemIndex() const { return static_cast<int>(SendMessageW(m_window, LB_GETCURSEL, 0, 0)); }

// Passing -1 removes the selection. As with the combo box, no notification follows, so OnClick
// stays quiet.
void ListBox::SetItemIndex(int index) { SendMessageW(m_window, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::wstring ListBox::ItemText(int index) const {
    const auto length = SendMessageW(m_window, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(m_window, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

// Compares whole texts with letter case, and the first of several equal lines wins. Each step
// copies a line out of the window, so the cost grows with the list.
int ListBox::IndexOf(const std::wstring& text) const {
    // The list's own search ignores letter case and matches prefixes.
    for (int i = 0, count = Count(); i < count; ++i)
        if (ItemText(i) == text) return i;
    return -1;
}

void ListBox::Command(WORD code) {
    if (code == LBN_SELCHANGE && OnClick) OnClick();
}

// --- Memo --------------------------------------------------------------------

Memo::Memo(Form& owner, std::wstring name, RECT bounds)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl, L"EDIT",
                      ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds) {
    // Only typed and pasted text passes through the filter; text set with SetText goes in
    // unchanged.
    SetWindowSubclass(m_window, &Memo::MemoProc, 0, 0);
}

// Runs before the base destructor destroys the window. The procedure and the id 0 together name
// the subclass, so they must match those given in the constructor.
Memo::~Memo() {
    if (m_window) RemoveWindowSubclass(m_window, &Memo::MemoProc, 0);
}

LRESULT CALLBACK Memo::MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Enter arrives as a CR and Ctrl+Enter as an LF; both are swallowed before the edit control
    // sees them.
    if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;
    if (message == WM_PASTE) {
        std::wstring text;
        if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(window)) {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                    // The size of the memory block limits the search for the terminator, so a
                    // block without one is not read past its end. The clipboard keeps owning the
                    // block, which is therefore unlocked but not freed.
                    text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
                    GlobalUnlock(data);
                }
            }
            CloseClipboard();
        }
        // A CR LF pair becomes one space, a lone break one space as well.
        std::wstring line;
        // The CR of a pair is skipped and its LF turns into the space: "a", CR LF, "b", CR, "c"
        // becomes "a b c", while two LFs in a row give two spaces.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
            line += text[i] == L'\r' || text[i] == L'\n' ? L' ' : text[i];
        }
        // Replaces the selection as an ordinary paste does, and TRUE lets the user undo it.
        SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// --- ListView ----------------------------------------------------------------

ListView::ListView(Form& owner, std::wstring name, RECT bounds, DWORD style)
    : WindowedControl(owner, std::move(name), lang::ComponentKind::kOtherControl, WC_LISTVIEWW,
                      style | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds) {}

// A negative width asks for automatic sizing. The column is then created with width 0 and sized to
// its title afterwards; being the last one at that moment, it also takes the width left over in
// the list.
void ListView::AddColumn(const std::wstring& title, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    std::wstring text = title;
    column.pszText = text.data();
    column.cx = width < 0 ? 0 : width;
    // The present count is the index just past the last column, so the new one is appended.
    const int index = ColumnCount();
    SendMessageW(m_window, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
    if (width < 0) SendMessageW(m_window, LVM_SETCOLUMNWIDTH, index, LVSCW_AUTOSIZE_USEHEADER);
}

// A list without a header window counts as having no columns.
int ListView::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(m_window, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// --- Image -------------------------------------------------------------------

Image::Image(Form& owner, std::wstring name, RECT bounds)
    : GraphicControl(owner, std::move(name), lang::ComponentKind::kOtherControl, bounds) {}

// A null bitmap brings back the empty frame.
void Image::SetBitmap(HBITMAP bitmap) {
    m_bitmap.Reset(bitmap);
    Invalidate();
}

// The form has already moved the origin to the control's corner and clipped to its size, so
// drawing starts at 0, 0. The bitmap is stretched to both sides without keeping its proportions.
void Image::Paint(HDC dc) {
    const RECT all{0, 0, Width(), Height()};
    if (m_bitmap) {
        BITMAP info{};
        GetObjectW(m_bitmap.Get(), sizeof(info), &info);
        win::UniqueMemoryDc memory(dc);
        // Declared after the memory DC, so the bitmap is deselected before that DC goes away.
        win::SelectScope selected(memory.Get(), m_bitmap.Get());
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, Width(), Height(), memory.Get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        return;
    }
    win::UniqueBrush fill(CreateSolidBrush(RGB(48, 52, 60)));
    FillRect(dc, &all, fill.Get());
    win::UniqueBrush edge(CreateSolidBrush(RGB(125, 125, 125)));
    FrameRect(dc, &all, edge.Get());
}

// --- Timer -------------------------------------------------------------------

Timer::Timer(Form& owner, std::wstring name, UINT interval, bool enabled)
    : Component(owner, std::move(name), lang::ComponentKind::kNonVisual), m_interval(interval), m_enabled(enabled) {
    // The handler looks up OnTimer at each tick, so it may be set after construction. It captures
    // this object, which is why the destructor has to give the id back.
    m_id = owner.NewTimerId([this] {
        if (OnTimer) OnTimer();
    });
    Restart();
}

Timer::~Timer() { Owner().ReleaseTimerId(m_id); }

// Restarts the wait even when the value is unchanged, as SetInterval does.
void Timer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    Restart();
}

void Timer::SetInterval(UINT interval) {
    m_interval = interval;
    Restart();
}

// Stops the running timer first, so disabling it or setting an interval of 0 leaves it stopped.
// The form's window must exist by now, since the timer belongs to it.
void Timer::Restart() {
    KillTimer(Owner().Handle(), m_id);
    if (m_enabled && m_interval > 0) SetTimer(Owner().Handle(), m_id, m_interval, nullptr);
}

}  // namespace qv::ui
