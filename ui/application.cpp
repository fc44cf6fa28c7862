/*
 * Takes messages from the queue and offers each to the hooks, then to the active form's shortcut
 * handler, and dispatches it if none of them handled it. The loops can nest: an inner one that
 * meets WM_QUIT posts it again for the one outside. Exceptions from hooks and shortcut handlers
 * end in the error box, or in the sink if one is set.
 */
#include "ui/application.h"

#include "ui/form.h"
#include "ui/text.h"

namespace qv::ui {

Application& Application::Instance() {
    static Application instance;
    return instance;
}

Application::~Application() {
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
}

HWND Application::Handle() {
    // The stored handle may name a window that has since been destroyed; a new one is then made.
    if (m_window && IsWindow(m_window)) return m_window;
    constexpr const wchar_t* kClassName = L"TApplication";
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A window class stays registered after its window is gone, so a second creation must not
    // register it again.
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &existing)) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
    }
    // A popup that is never shown: no taskbar button, and nothing the user
    // does to the other windows minimises or hides it.
    m_window = CreateWindowExW(0, kClassName, m_title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    return m_window;
}

void Application::Dispatch(MSG& message) {
    bool handled = false;
    // If a hook throws, handled is still false and the message is dispatched as usual after the
    // error box.
    Guarded([&] {
        for (MessageHook& hook : m_hooks)
            if (hook(message)) {
                // The first hook to answer true ends the search; later hooks and the shortcut
                // handler do not see the message.
                handled = true;
                return;
            }
        if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
            if (Form* form = Form::FromHandle(root); form && form->OnShortCut && root == GetActiveWindow())
                form->OnShortCut(message.wParam, handled);
        }
    });
    if (handled) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool Application::HandleMessage() {
    MSG message;
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns -1 on failure, which a plain test for zero would take for a message.
    if (result == 0 || result == -1) {
        m_terminated = true;
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    Dispatch(message);
    return true;
}

void Application::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            m_terminated = true;
            // The peek has removed WM_QUIT from the queue. Without posting it again an outer Run
            // would go on waiting.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

int Application::Run() {
    MSG message;
    for (;;) {
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        if (result == 0 || result == -1) break;
        Dispatch(message);
    }
    m_terminated = true;
    return static_cast<int>(message.wParam);
}

void Application::Terminate() {
    m_terminated = true;
    PostQuitMessage(0);
}

void Application::ShowException(const std::wstring& message) {
    if (m_exceptionSink) {
        m_exceptionSink(message);
        return;
    }
    std::wstring text = message;
    if (!text.empty() && text.back() != L'.') text += L'.';
    HWND owner = GetActiveWindow();
    if (!owner && m_mainForm) owner = m_mainForm->Handle();
    MessageBoxW(owner, text.c_str(), m_title.c_str(), MB_OK | MB_ICONERROR);
}

void Application::ShowExceptionNoThrow(const char* what) noexcept {
    try {
        ShowException(WideFromUtf8(what));
    } catch (...) {
        // Nothing more can be said when even the error box fails.
    }
}

}  // namespace qv::ui
