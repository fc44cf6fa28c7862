// The process's message loop and what runs around it: the application-wide
// message hooks, the routing of key presses to the active form's shortcut
// handler, and the standard error box for an exception a handler let escape.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qv::ui {

class Form;

class Application {
public:
    // A hook sees every message the loop takes before it is dispatched and
    // answers true when it handled it (it is then not dispatched).
    using MessageHook = std::function<bool(MSG&)>;
    using ExceptionSink = std::function<void(const std::wstring&)>;

    static Application& Instance();

    void SetTitle(std::wstring title) { m_title = std::move(title); }
    const std::wstring& Title() const { return m_title; }
    void SetMainForm(Form* form) { m_mainForm = form; }
    Form* MainForm() const { return m_mainForm; }
    // The application's own top-level window: hidden, never minimised, made
    // on first use. Windows that must stay up whatever the main window does
    // (the region frame) are owned by it, which also keeps them off the
    // taskbar.
    HWND Handle();

    void AddMessageHook(MessageHook hook) { m_hooks.push_back(std::move(hook)); }
    void ClearMessageHooks() { m_hooks.clear(); }

    // Runs until Terminate; returns the exit code.
    int Run();
    // Takes and handles one message, waiting for it. False on WM_QUIT, which
    // is posted again so that an outer loop ends as well.
    bool HandleMessage();
    // Handles the messages already waiting, without blocking.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The standard error box (or the test's sink), then the program goes on.
    void ShowException(const std::wstring& message);
    void SetExceptionSink(ExceptionSink sink) { m_exceptionSink = std::move(sink); }

    // Runs `action`, turning an escaping exception into the error box.
    template <typename F>
    void Guarded(F&& action) noexcept {
        try {
            action();
        } catch (const std::exception& e) {
            ShowExceptionNoThrow(e.what());
        } catch (...) {
            ShowExceptionNoThrow("Unknown error");
        }
    }

private:
    Application() = default;
    ~Application();
    void Dispatch(MSG& message);
    void ShowExceptionNoThrow(const char* what) noexcept;

    std::wstring m_title;
    Form* m_mainForm = nullptr;
    std::vector<MessageHook> m_hooks;
    ExceptionSink m_exceptionSink;
    bool m_terminated = false;
    HWND m_window = nullptr;
};

}  // namespace qv::ui
