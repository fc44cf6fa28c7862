// A thin forms layer over Win32. A form is one top-level window; it owns its
// components in creation order, each with its designed name, and exposes
// them to the translation pass. Windowed controls are child windows;
// windowless ("graphic") controls are painted by the form into one back
// buffer and get their mouse input routed from it.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/lang/translation.h"
#include "platform/win/gdi.h"

namespace qv::ui {

class Form;
class GraphicControl;
class WindowedControl;

using NotifyEvent = std::function<void()>;
// What a message handler passes a message on to when it does not take it
// over alone: the handlers of that message registered before it, then the
// form's own handling.
using InheritedMessage = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;
// A handler of one window message of a form.
using MessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam, const InheritedMessage& inherited)>;

class Component : public lang::TranslatableComponent {
public:
    Component(Form& owner, std::wstring name, lang::ComponentKind kind);
    ~Component() override = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Form& Owner() const { return m_owner; }
    const std::wstring& Name() const { return m_name; }
    lang::ComponentKind Kind() const override { return m_kind; }

    virtual std::wstring Text() const { return m_text; }
    virtual void SetText(const std::wstring& text) { m_text = text; }
    virtual std::wstring HintText() const { return m_hint; }
    virtual void SetHintText(const std::wstring& hint) { m_hint = hint; }

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    std::string Hint() const override;
    void SetHint(const std::string& hint) override;

    int Tag = 0;

protected:
    std::wstring m_text;
    std::wstring m_hint;

private:
    Form& m_owner;
    std::wstring m_name;
    lang::ComponentKind m_kind;
};

struct FormStyle {
    const wchar_t* className = L"TForm";
    std::wstring caption;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD exStyle = 0;
    int clientWidth = 300;
    int clientHeight = 200;
    // Screen position of the outer window; centred on the screen when unset.
    bool centred = true;
    int left = 0, top = 0;
    HWND owner = nullptr;
    HICON icon = nullptr;
    const wchar_t* fontFace = L"Tahoma";
    int fontPoints = 8;
    // Runs in the form's constructor before its window is made: components
    // that must see the window's first messages (WM_CREATE) are made here.
    std::function<void(Form&)> beforeWindow;
};

class Form {
public:
    explicit Form(const FormStyle& style);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    static Form* FromHandle(HWND window);

    HWND Handle() const { return m_window; }
    HFONT Font() const { return m_font.Get(); }

    // Components in creation order.
    const std::vector<Component*>& Components() const { return m_components; }
    std::vector<lang::TranslatableComponent*> TranslatableComponents() const;
    Component* FindComponent(const std::wstring& name) const;
    template <typename T>
    T* Find(const std::wstring& name) const {
        return dynamic_cast<T*>(FindComponent(name));
    }
    // Frees a component made by Make; it leaves the component list.
    void Free(Component* component);
    // Makes a component owned by this form; its constructor registers it.
    template <typename T, typename... Args>
    T& Make(Args&&... args) {
        auto component = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& result = *component;
        m_owned.push_back(std::move(component));
        return result;
    }

    std::wstring CaptionText() const;
    void SetCaptionText(const std::wstring& caption);
    int ClientWidth() const;
    int ClientHeight() const;

    void Show();
    void Hide();
    bool Visible() const;
    // Brings the window up modally over its owner; returns the modal result.
    int ShowModal();
    void SetModalResult(int result) { m_modalResult = result; }
    // The close path: OnClose decides; the application's main form ends the
    // message loop, any other form hides.
    void Close();

    // Events of the form itself.
    NotifyEvent OnClose;
    // Keys pressed while this form is active; set handled to swallow them.
    std::function<void(WPARAM key, bool& handled)> OnShortCut;

    // For components.
    void RegisterComponent(Component* component);
    void RegisterGraphic(GraphicControl* control);
    void UnregisterGraphic(GraphicControl* control);
    // Paints `control` right after `below`, under every control made since.
    void SendBehind(GraphicControl* control, GraphicControl* below);
    void RegisterWindowed(WindowedControl* control);
    int NewControlId() { return m_nextControlId++; }
    int NewCommandId(std::function<void()> handler);
    UINT_PTR NewTimerId(std::function<void()> handler);
    void ReleaseTimerId(UINT_PTR id);
    // The one way for a form, its components and its owners to take part in
    // the form's window messages: the newest handler of a message runs first
    // and decides whether to pass it on. Handlers may be added before the
    // window exists (they see WM_CREATE then). Returns an id for
    // RemoveMessageHandler.
    int HandleMessage(UINT message, MessageHandler handler);
    void RemoveMessageHandler(int id);
    // Repaints part of the client area through the back buffer.
    void InvalidateArea(const RECT& area);
    // Gives a control's tool the hint `hint`; `had` says whether it had one.
    void SetToolHint(GraphicControl* control, bool had, const std::wstring& hint);
    void SetToolHint(HWND control, bool had, const std::wstring& hint);
    void UpdateToolRect(GraphicControl* control);

    // Renders the windowless controls of `area` into `dc` (client coordinates).
    void RenderGraphics(HDC dc, const RECT& area);

private:
    static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the newest `count` handlers of `message`, then WndProc.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, const std::vector<MessageHandler>& handlers,
                     size_t count);
    // The form's own handling of every message.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    HBRUSH ChildBackground(HWND child, HDC dc);
    GraphicControl* GraphicAt(POINT point) const;
    void MouseMove(POINT point);
    void MouseButton(UINT message, POINT point);
    HWND ToolTips();

    HWND m_window = nullptr;
    win::UniqueFont m_font;
    std::vector<std::unique_ptr<Component>> m_owned;
    std::vector<Component*> m_components;
    std::vector<GraphicControl*> m_graphics;
    std::map<int, WindowedControl*> m_windowed;
    std::map<int, std::function<void()>> m_commands;
    std::map<UINT_PTR, std::function<void()>> m_timers;
    struct HandlerEntry {
        int id;
        MessageHandler handler;
    };
    std::map<UINT, std::vector<HandlerEntry>> m_messageHandlers;
    int m_nextHandlerId = 1;
    std::map<HWND, win::UniqueBrush> m_childBrushes;
    win::UniqueBitmap m_backBuffer;
    SIZE m_backBufferSize{};
    GraphicControl* m_hover = nullptr;
    GraphicControl* m_captured = nullptr;
    bool m_trackingLeave = false;
    HWND m_toolTips = nullptr;
    int m_nextControlId = 1000;
    int m_nextCommandId = 100;
    UINT_PTR m_nextTimerId = 1;
    int m_modalResult = 0;
    bool m_inModal = false;
};

// A control without a window of its own, painted by its form.
class GraphicControl : public Component {
public:
    GraphicControl(Form& owner, std::wstring name, lang::ComponentKind kind, RECT bounds);
    ~GraphicControl() override;

    const RECT& Bounds() const { return m_bounds; }
    void SetBounds(RECT bounds);
    int Width() const { return m_bounds.right - m_bounds.left; }
    int Height() const { return m_bounds.bottom - m_bounds.top; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    void Invalidate();
    void SetHintText(const std::wstring& hint) override;

    NotifyEvent OnClick;
    NotifyEvent OnMouseEnter;
    NotifyEvent OnMouseLeave;
    // Button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) and control-relative point.
    std::function<void(int button, int x, int y)> OnMouseDown;
    std::function<void(int button, int x, int y)> OnMouseUp;
    // Control-relative point while a button pressed on the control is held,
    // also outside it.
    std::function<void(int x, int y)> OnMouseMove;
    // Control-relative point of a move over the control while no control
    // holds the mouse.
    std::function<void(int x, int y)> OnMouseOver;
    // A double click with the left button, after its press.
    NotifyEvent OnDoubleClick;

    // Draws at 0,0 .. Width, Height of `dc`.
    virtual void Paint(HDC dc) = 0;
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(int button, int x, int y);
    virtual void MouseUp(int button, int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void MouseOver(int x, int y);
    virtual void DoubleClick();
    virtual void Click();
    // Whether a point of the form's client area hits the control.
    virtual bool Contains(POINT point) const;

private:
    RECT m_bounds;
    bool m_visible = true;
};

// A child window.
class WindowedControl : public Component {
public:
    WindowedControl(Form& owner, std::wstring name, lang::ComponentKind kind, const wchar_t* windowClass,
                    DWORD style, DWORD exStyle, RECT bounds, const std::wstring& text = {});
    ~WindowedControl() override;

    HWND Handle() const { return m_window; }
    int Id() const { return m_id; }
    std::wstring Text() const override;
    void SetText(const std::wstring& text) override;
    void SetHintText(const std::wstring& hint) override;
    void SetFont(HFONT font);

    // WM_COMMAND notifications from the control.
    virtual void Command(WORD code);
    // Cursor over the control, or nullptr for the class's own.
    HCURSOR Cursor = nullptr;

protected:
    HWND m_window = nullptr;
    int m_id = 0;
};

}  // namespace qv::ui
