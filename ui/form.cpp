/*
 * Gives a form its native window and runs what is placed on it. Messages enter at StaticWndProc,
 * which finds the Form in the window's user data, then pass through the added handlers, newest
 * first, down to WndProc. From there commands and timers are routed by id, and mouse input by
 * position, to controls without windows of their own. Those are kept in m_graphics from back to
 * front, an order that painting and hit testing both rely on. Components register with their form
 * as they are constructed and reach back to it when destroyed, so the form's window and tables
 * must still be there at that time.
 */
#include "ui/form.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/win/dc.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::ui {

namespace {

// Rectangles that merely touch do not count: 0 to 10 and 10 to 20 share no pixel.
bool Intersects(const RECT& a, const RECT& b) {
    RECT unused;
    return IntersectRect(&unused, &a, &b) != FALSE;
}

// The first call for a class name decides its icon and procedure; later calls leave the class as
// it is. CS_DBLCLKS is needed for the double clicks MouseButton handles, and there is no
// background brush because the form paints its whole area itself.
void RegisterFormClass(const wchar_t* className, HICON icon, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &existing)) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

// A tool that keeps a hint keeps its place and gets the new text: taken out
// and put back, it would take down the tip the pointer rests under, and the
// tip would not come again until the pointer moved.
void ChangeTool(HWND tips, TOOLINFOW& tool, bool had, const std::wstring& hint) {
    // The structure wants a writable pointer, so a copy is handed over; it lives until the message
    // has been handled.
    std::wstring text = hint;
    tool.lpszText = text.data();
    // An empty hint removes the tool, a new text for a known tool updates it, and a first text
    // adds it. The callers leave early when the hint is unchanged, so an empty one gets here only
    // if a tool exists.
    if (hint.empty()) {
        SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(tips, had ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

}  // namespace

// --- Component ---------------------------------------------------------------

Component::Component(Form& owner, std::wstring name, lang::ComponentKind kind)
    : m_owner(owner), m_name(std::move(name)), m_kind(kind) {
    // The derived part is not built yet at this point, so the form may store the pointer but must
    // not call overridden methods through it.
    owner.RegisterComponent(this);
}

// Translation works in UTF-8 and the windows in UTF-16, so these four convert. The setters go
// through SetText and SetHintText, so a control's own version runs, such as the one that refits a
// label.
std::string Component::Caption() const { return Utf8(Text()); }
void Component::SetCaption(const std::string& caption) { SetText(WideFromUtf8(caption)); }
std::string Component::Hint() const { return Utf8(HintText()); }
void Component::SetHint(const std::string& hint) { SetHintText(WideFromUtf8(hint)); }

// --- Form --------------------------------------------------------------------

Form::Form(const FormStyle& style) {
    RegisterFormClass(style.className, style.icon, &Form::StaticWndProc);
    // Works out the outer size from the wanted client size. A frame of 8 pixels with a top of 31
    // turns 400 by 300 into the rectangle -8, -31, 408, 308, so the window is 416 by 339.
    RECT frame{0, 0, style.clientWidth, style.clientHeight};
    AdjustWindowRectEx(&frame, style.style, FALSE, style.exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = style.left;
    int top = style.top;
    if (style.centred) {
        RECT work{};
        // The work area leaves out the task bar. On one 1920 wide, a window of 416 starts at 752.
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        left = work.left + (work.right - work.left - width) / 2;
        top = work.top + (work.bottom - work.top - height) / 2;
    }
    {
        win::WindowDc screen(nullptr);
        // Turns points into pixels: 9 points at 96 dots per inch are 12. The minus sign asks for
        // the height of the characters rather than of the whole line cell.
        m_font.Reset(CreateFontW(-MulDiv(style.fontPoints, GetDeviceCaps(screen.Get(), LOGPIXELSY), 72), 0, 0, 0,
                                 FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, style.fontFace));
    }
    // The font exists here but the window does not, so this callback must not use the handle.
    if (style.beforeWindow) style.beforeWindow(*this);
    // The last argument reaches StaticWndProc with WM_NCCREATE. Messages already arrive during
    // this call, while a derived form is not yet constructed, so they get the base class's
    // WndProc.
    m_window = CreateWindowExW(style.exStyle, style.className, style.caption.c_str(), style.style, left, top, width,
                               height, style.owner, nullptr, GetModuleHandleW(nullptr), this);
}

// Owned components go first, last made first, while the window and the tables still exist: a timer
// gives back its id and a graphic control leaves the drawing list.
Form::~Form() {
    m_hover = nullptr;
    m_captured = nullptr;
    while (!m_owned.empty()) m_owned.pop_back();
    if (m_window) {
        // Cuts the link before the window is destroyed, so the closing messages go to the default
        // procedure and not to a form that is half gone.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

Form* Form::FromHandle(HWND window) {
    if (!window) return nullptr;
    WNDPROC procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Tool tips subclass our windows, so the procedure alone does not tell;
    // the class's own procedure does.
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), className, &info)) return nullptr;
    if (info.lpfnWndProc != &Form::StaticWndProc && procedure != &Form::StaticWndProc) return nullptr;
    // Read only after the class is known, because other windows keep other things in this slot;
    // ColourPanel stores a colour there. The result is null for a form whose destructor has
    // already cut the link.
    return reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Form::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the handle here so that code run during creation can use it before CreateWindowExW
    // returns. The few messages that come earlier find no form and take the default path.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(create->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    // Cleared only at the end of the guarded block, so a handler that breaks off makes the window
    // answer 0 instead of an unfinished result.
    bool failed = true;
    Application::Instance().Guarded([&] {
        auto entries = form->m_messageHandlers.find(message);
        if (entries == form->m_messageHandlers.end()) {
            result = form->WndProc(message, wParam, lParam);
        } else {
            // A handler may add or remove handlers while it runs: the ones
            // in force when the message came handle it.
            std::vector<MessageHandler> handlers;
            for (const HandlerEntry& entry : entries->second) handlers.push_back(entry.handler);
            result = form->Dispatch(message, wParam, lParam, handlers, handlers.size());
        }
        failed = false;
    });
    return failed ? 0 : result;
}

std::vector<lang::TranslatableComponent*> Form::TranslatableComponents() const {
    return {m_components.begin(), m_components.end()};
}

// The first registered component wins if two share a name; the result is null if none matches.
Component* Form::FindComponent(const std::wstring& name) const {
    for (Component* component : m_components)
        if (component->Name() == name) return component;
    return nullptr;
}

// A caption longer than 511 characters is cut.
std::wstring Form::CaptionText() const {
    wchar_t text[512] = {};
    GetWindowTextW(m_window, text, 512);
    return text;
}

void Form::SetCaptionText(const std::wstring& caption) { SetWindowTextW(m_window, caption.c_str()); }

// A client rectangle starts at 0, 0, so its right edge is the width.
int Form::ClientWidth() const {
    RECT client{};
    GetClientRect(m_window, &client);
    return client.right;
}

int Form::ClientHeight() const {
    RECT client{};
    GetClientRect(m_window, &client);
    return client.bottom;
}

void Form::Show() {
    ShowWindow(m_window, SW_SHOW);
    // Paints at once instead of waiting for the queue to run empty.
    UpdateWindow(m_window);
}

void Form::Hide() { ShowWindow(m_window, SW_HIDE); }

bool Form::Visible() const { return IsWindowVisible(m_window) != FALSE; }

// Blocks the owner and handles messages here until a result is set or the application stops the
// loop. The form is only hidden at the end, so it can be shown again.
int Form::ShowModal() {
    HWND owner = GetWindow(m_window, GW_OWNER);
    if (owner) EnableWindow(owner, FALSE);
    m_modalResult = 0;
    m_inModal = true;
    Show();
    SetForegroundWindow(m_window);
    while (m_modalResult == 0 && Application::Instance().HandleMessage()) {
    }
    m_inModal = false;
    // The owner is enabled before the form hides. A disabled window cannot be activated, so the
    // other order would let Windows bring another program to the front.
    if (owner) EnableWindow(owner, TRUE);
    Hide();
    if (owner) SetActiveWindow(owner);
    // If the loop ended with no result set, the caller sees a cancel.
    return m_modalResult ? m_modalResult : IDCANCEL;
}

// OnClose runs first and cannot stop the closing. The main form ends the application; another form
// is hidden, and its modal loop ends with IDCANCEL unless a result was already set, for example by
// OnClose.
void Form::Close() {
    if (OnClose) OnClose();
    if (Application::Instance().MainForm() == this) {
        Application::Instance().Terminate();
        return;
    }
    if (m_inModal && m_modalResult == 0) m_modalResult = IDCANCEL;
    Hide();
}

void Form::RegisterComponent(Component* component) { m_components.push_back(component); }

// For a component the form does not own, only the list entry goes and the object stays with its
// owner. An owned one is moved out of m_owned first and destroyed when this method returns.
void Form::Free(Component* component) {
    std::erase(m_components, component);
    // Erased before it is destroyed: its destructor may still reach the form.
    const auto owned = std::find_if(m_owned.begin(), m_owned.end(),
                                    [component](const auto& made) { return made.get() == component; });
    if (owned == m_owned.end()) return;
    std::unique_ptr<Component> freed = std::move(*owned);
    m_owned.erase(owned);
}

// Added at the end, which puts the control in front of those before it.
void Form::RegisterGraphic(GraphicControl* control) { m_graphics.push_back(control); }

// Clearing the hover and capture pointers keeps later mouse messages from reaching a control that
// is gone; MouseButton also relies on it to notice that a handler freed the control.
void Form::UnregisterGraphic(GraphicControl* control) {
    std::erase(m_graphics, control);
    if (m_hover == control) m_hover = nullptr;
    if (m_captured == control) m_captured = nullptr;
}

// Places the control directly in front of `below`: with A, B, C from back to front, moving C with
// A as `below` gives A, C, B. If `below` is not in the list, the control goes to the very back.
void Form::SendBehind(GraphicControl* control, GraphicControl* below) {
    std::erase(m_graphics, control);
    const auto at = std::find(m_graphics.begin(), m_graphics.end(), below);
    m_graphics.insert(at == m_graphics.end() ? m_graphics.begin() : at + 1, control);
    control->Invalidate();
}

// The id is what WM_COMMAND carries to name the sender.
void Form::RegisterWindowed(WindowedControl* control) { m_windowed[control->Id()] = control; }

// For commands without a control window, such as menu items; WndProc looks the handler up when
// lParam is zero.
int Form::NewCommandId(std::function<void()> handler) {
    const int id = m_nextCommandId++;
    m_commands[id] = std::move(handler);
    return id;
}

// Numbers are handed out upwards and not used again, so a late WM_TIMER of a released timer cannot
// reach a newer one.
UINT_PTR Form::NewTimerId(std::function<void()> handler) {
    const UINT_PTR id = m_nextTimerId++;
    m_timers[id] = std::move(handler);
    return id;
}

// KillTimer leaves messages that are already queued, so the handler is dropped as well; WndProc
// then finds nothing to call.
void Form::ReleaseTimerId(UINT_PTR id) {
    KillTimer(m_window, id);
    m_timers.erase(id);
}

// The returned id is what RemoveMessageHandler needs. A handler added later runs earlier.
int Form::HandleMessage(UINT message, MessageHandler handler) {
    const int id = m_nextHandlerId++;
    m_messageHandlers[message].push_back({id, std::move(handler)});
    return id;
}

void Form::RemoveMessageHandler(int id) {
    for (auto entries = m_messageHandlers.begin(); entries != m_messageHandlers.end(); ++entries) {
        auto& list = entries->second;
        for (auto entry = list.begin(); entry != list.end(); ++entry)
            if (entry->id == id) {
                list.erase(entry);
                // An empty list is dropped so that the message goes straight to WndProc again. The
                // search must end here, since the erased entries leave its iterators and `list`
                // invalid.
                if (list.empty()) m_messageHandlers.erase(entries);
                return;
            }
    }
}

// Runs the newest handler and gives it a way to call the rest. With handlers A and B, B runs
// first, its `inherited` calls A, and that of A calls WndProc. A handler that does not call it
// ends the message there, and it may pass on changed parameters.
LRESULT Form::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, const std::vector<MessageHandler>& handlers,
                       size_t count) {
    if (count == 0) return WndProc(message, wParam, lParam);
    // Refers to the locals of this call, so a handler may use it while it runs but must not keep
    // it.
    const InheritedMessage inherited = [&](WPARAM w, LPARAM l) {
        return Dispatch(message, w, l, handlers, count - 1);
    };
    return handlers[count - 1](wParam, lParam, inherited);
}

// No erasing is asked for, because Paint covers the area in one copy.
void Form::InvalidateArea(const RECT& area) { InvalidateRect(m_window, &area, FALSE); }

// Created on first use and owned by the form's window, so it is destroyed along with it.
HWND Form::ToolTips() {
    if (!m_toolTips) {
        m_toolTips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        // Setting a width lets long hints wrap; without it a tip stays on one line.
        SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, 300);
    }
    return m_toolTips;
}

// A graphic control has no window, so its tool is a rectangle of the form, named by the control's
// address. TTF_SUBCLASS lets the tip see the form's mouse messages.
void Form::SetToolHint(GraphicControl* control, bool had, const std::wstring& hint) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.rect = control->Bounds();
    ChangeTool(ToolTips(), tool, had, hint);
}

// Here the id is the control's window handle, as TTF_IDISHWND says, so no rectangle is needed and
// the tip follows the window when it moves.
void Form::SetToolHint(HWND control, bool had, const std::wstring& hint) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    ChangeTool(ToolTips(), tool, had, hint);
}

// Reads the control's present bounds, so it has to be called after they change. Without a tip
// window there is nothing to update.
void Form::UpdateToolRect(GraphicControl* control) {
    if (!m_toolTips) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.rect = control->Bounds();
    SendMessageW(m_toolTips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Draws the part of the form inside `area`, given in client coordinates, from back to front. Paint
// and ChildBackground both use it, so a child's background matches the form exactly.
void Form::RenderGraphics(HDC dc, const RECT& area) {
    win::SavedDcState outer(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    POINT origin{};
    // The caller may have shifted the origin, and the control's place is added to it: with an
    // origin of -40, -10 a control at 50, 20 draws from 10, 10.
    GetViewportOrgEx(dc, &origin);
    for (GraphicControl* control : m_graphics) {
        if (!control->IsVisible() || !Intersects(control->Bounds(), area)) continue;
        // Restored after each control, so its clipping and origin do not carry over to the next.
        win::SavedDcState inner(dc);
        SetViewportOrgEx(dc, origin.x + control->Bounds().left, origin.y + control->Bounds().top, nullptr);
        IntersectClipRect(dc, 0, 0, control->Width(), control->Height());
        control->Paint(dc);
    }
}

void Form::Paint() {
    // Begun before the early return below, since WM_PAINT keeps coming until the update area has
    // been validated.
    win::PaintScope paint(m_window);
    RECT client{};
    GetClientRect(m_window, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    // The buffer is kept between paints and remade only when the client size changes. Parts
    // outside the update area may be stale, but they are not copied to the window.
    if (!m_backBuffer || m_backBufferSize.cx != client.right || m_backBufferSize.cy != client.bottom) {
        m_backBuffer.Reset(CreateCompatibleBitmap(paint.Get(), client.right, client.bottom));
        m_backBufferSize = {client.right, client.bottom};
    }
    win::UniqueMemoryDc memory(paint.Get());
    win::SelectScope selected(memory.Get(), m_backBuffer.Get());
    const RECT area = paint.Area();
    RenderGraphics(memory.Get(), area);
    // The finished picture reaches the window in one step, so no half-drawn state is seen.
    BitBlt(paint.Get(), area.left, area.top, area.right - area.left, area.bottom - area.top, memory.Get(), area.left,
           area.top, SRCCOPY);
}

HBRUSH Form::ChildBackground(HWND child, HDC dc) {
    // Labels and check boxes stand on the form's pictures: their background
    // is what the form paints beneath them.
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&bounds), 2);
    // At least one pixel each way, because a size of zero would yield a monochrome bitmap.
    const int width = std::max<int>(1, bounds.right - bounds.left);
    const int height = std::max<int>(1, bounds.bottom - bounds.top);
    win::UniqueBitmap picture(CreateCompatibleBitmap(dc, width, height));
    {
        win::UniqueMemoryDc memory(dc);
        win::SelectScope selected(memory.Get(), picture.Get());
        // Shifts the form so that the child's corner falls on the bitmap's: for a child at 40, 10
        // the form's pixel 40, 10 lands at 0, 0.
        SetViewportOrgEx(memory.Get(), -bounds.left, -bounds.top, nullptr);
        RenderGraphics(memory.Get(), bounds);
    }
    // The child paints with the brush after this method returns, so it is kept per window until
    // the next request. The bitmap may go, since a pattern brush does not depend on it, but it
    // must be deselected first, which the block above ensures.
    win::UniqueBrush& brush = m_childBrushes[child];
    brush.Reset(CreatePatternBrush(picture.Get()));
    // Otherwise the text would be drawn on a solid box over the picture.
    SetBkMode(dc, TRANSPARENT);
    return brush.Get();
}

// Searches from the front, so the control seen at the point is the one found; hidden ones are
// passed over.
GraphicControl* Form::GraphicAt(POINT point) const {
    for (auto it = m_graphics.rbegin(); it != m_graphics.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->Contains(point)) return *it;
    return nullptr;
}

void Form::MouseMove(POINT point) {
    // Windows reports a leave once per request, so WM_MOUSELEAVE clears the flag and the next move
    // asks again.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_window, 0};
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    // A pressed control gets the moves even outside its bounds, with coordinates that may be
    // negative. Without a press the control under the pointer gets MouseOver instead.
    if (GraphicControl* captured = m_captured)
        captured->MouseMove(point.x - captured->Bounds().left, point.y - captured->Bounds().top);
    else if (GraphicControl* under = GraphicAt(point))
        under->MouseOver(point.x - under->Bounds().left, point.y - under->Bounds().top);
    // Looked up again, because the handler just called may have moved, hidden or freed a control.
    GraphicControl* now = GraphicAt(point);
    if (now == m_hover) return;
    GraphicControl* before = m_hover;
    m_hover = now;
    if (before) before->MouseLeave();
    if (now) now->MouseEnter();
}

void Form::MouseButton(UINT message, POINT point) {
    int button = VK_LBUTTON;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) button = VK_RBUTTON;
    if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) button = VK_MBUTTON;
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                      message == WM_LBUTTONDBLCLK;
    if (down) {
        GraphicControl* control = GraphicAt(point);
        if (!control) return;
        m_captured = control;
        SetCapture(m_window);
        // The pressed control now receives moves and the release wherever the pointer goes. If its
        // handler frees it, UnregisterGraphic clears m_captured, and the test below then skips the
        // double click.
        control->MouseDown(button, point.x - control->Bounds().left, point.y - control->Bounds().top);
        // The handler may free the control: nothing of it is used afterwards.
        if (message == WM_LBUTTONDBLCLK && m_captured == control) control->DoubleClick();
        return;
    }
    GraphicControl* control = m_captured;
    // Cleared before the capture is released, as that sends WM_CAPTURECHANGED back to this form.
    // The local copy carries the control on.
    m_captured = nullptr;
    if (GetCapture() == m_window) ReleaseCapture();
    if (!control) return;
    // Judged before MouseUp, whose handler may move the control. A click needs the left button
    // released over the control where it was pressed.
    const bool inside = PtInRect(&control->Bounds(), point) != FALSE;
    control->MouseUp(button, point.x - control->Bounds().left, point.y - control->Bounds().top);
    if (inside && button == VK_LBUTTON) control->Click();
}

LRESULT Form::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Close();
        return 0;
    // Nothing is erased, because Paint covers the area anyway and erasing first would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_COMMAND:
        // A control sends its window in lParam, its id in the low word and its notification in the
        // high word; menus and accelerators send zero in lParam.
        if (lParam) {
            if (auto control = m_windowed.find(LOWORD(wParam)); control != m_windowed.end())
                control->second->Command(HIWORD(wParam));
        } else if (auto command = m_commands.find(LOWORD(wParam)); command != m_commands.end()) {
            auto handler = command->second;  // the handler may rebuild menus
            handler();
        }
        return 0;
    case WM_TIMER:
        if (auto timer = m_timers.find(wParam); timer != m_timers.end()) {
            // Run from a copy, since the handler may release its own timer and so erase the stored
            // one.
            auto handler = timer->second;
            handler();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(ChildBackground(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            // A child window passes this message up with its own handle in wParam. TRUE ends the
            // handling, so the default arrow does not replace the cursor.
            for (const auto& [id, control] : m_windowed)
                if (control->Handle() == reinterpret_cast<HWND>(wParam) && control->Cursor) {
                    SetCursor(control->Cursor);
                    return TRUE;
                }
        }
        break;
    case WM_MOUSEMOVE:
        MouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        if (GraphicControl* before = std::exchange(m_hover, nullptr)) before->MouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        MouseButton(message, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    // When another window takes the capture, the press is given up without MouseUp or Click.
    case WM_CAPTURECHANGED:
        m_captured = nullptr;
        break;
    case WM_DESTROY:
        // The destructor cuts the link before destroying the window, so this runs when the window
        // goes in another way.
        m_childBrushes.clear();
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

// --- GraphicControl ----------------------------------------------------------

GraphicControl::GraphicControl(Form& owner, std::wstring name, lang::ComponentKind kind, RECT bounds)
    : Component(owner, std::move(name), kind), m_bounds(bounds) {
    owner.RegisterGraphic(this);
}

// Invalidating only marks the area; by the time it is painted the control is off the list.
GraphicControl::~GraphicControl() {
    // What the control covered is drawn again without it.
    if (m_visible) Invalidate();
    Owner().UnregisterGraphic(this);
}

// Marks both the old and the new place. The tool rectangle is read from m_bounds, so it is updated
// after the assignment.
void GraphicControl::SetBounds(RECT bounds) {
    Invalidate();
    m_bounds = bounds;
    Owner().UpdateToolRect(this);
    Invalidate();
}

// Repaints for hiding as well, so that what lies beneath shows again.
void GraphicControl::SetVisible(bool visible) {
    m_visible = visible;
    Invalidate();
}

void GraphicControl::Invalidate() { Owner().InvalidateArea(m_bounds); }

void GraphicControl::SetHintText(const std::wstring& hint) {
    if (hint == HintText()) return;
    // Taken before the new hint is stored, as it decides between adding and updating the tool.
    const bool had = !HintText().empty();
    Component::SetHintText(hint);
    Owner().SetToolHint(this, had, hint);
}

void GraphicControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter();
}
void GraphicControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave();
}
// The form passes coordinates counted from the control's top left corner.
void GraphicControl::MouseDown(int button, int x, int y) {
    if (OnMouseDown) OnMouseDown(button, x, y);
}
void GraphicControl::MouseUp(int button, int x, int y) {
    if (OnMouseUp) OnMouseUp(button, x, y);
}
void GraphicControl::MouseMove(int x, int y) {
    if (OnMouseMove) OnMouseMove(x, y);
}
void GraphicControl::MouseOver(int x, int y) {
    if (OnMouseOver) OnMouseOver(x, y);
}
void GraphicControl::DoubleClick() {
    // A copy runs: the handler may free this control.
    if (NotifyEvent handler = OnDoubleClick) handler();
}
// Takes form coordinates; the right and bottom edges lie outside.
bool GraphicControl::Contains(POINT point) const { return PtInRect(&m_bounds, point) != FALSE; }
void GraphicControl::Click() {
    if (OnClick) OnClick();
}

// --- WindowedControl ---------------------------------------------------------

WindowedControl::WindowedControl(Form& owner, std::wstring name, lang::ComponentKind kind, const wchar_t* windowClass,
                                 DWORD style, DWORD exStyle, RECT bounds, const std::wstring& text)
    : Component(owner, std::move(name), kind) {
    // The id is needed for creation, and the control is registered only afterwards, so
    // notifications sent while the window is being made are ignored. The form's window must exist,
    // since a child needs a parent.
    m_id = owner.NewControlId();
    m_window = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, bounds.left,
                               bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, owner.Handle(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(m_id)), GetModuleHandleW(nullptr), nullptr);
    SetFont(owner.Font());
    owner.RegisterWindowed(this);
}

WindowedControl::~WindowedControl() {
    // The window may already be gone, because destroying the form's window takes its children with
    // it.
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
}

std::wstring WindowedControl::Text() const {
    const int length = GetWindowTextLengthW(m_window);
    // GetWindowTextW counts the terminator in its limit, so the buffer is one longer than the text
    // and cut back afterwards.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(m_window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void WindowedControl::SetText(const std::wstring& text) { SetWindowTextW(m_window, text.c_str()); }

void WindowedControl::SetHintText(const std::wstring& hint) {
    if (hint == HintText()) return;
    const bool had = !HintText().empty();
    Component::SetHintText(hint);
    Owner().SetToolHint(m_window, had, hint);
}

void WindowedControl::SetFont(HFONT font) { SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

// By default notifications are ignored; controls with events override this.
void WindowedControl::Command(WORD) {}

}  // namespace qv::ui
