/*
 * Keeps one icon in the notification area, tied to the owner form's window. Adding, changing and
 * deleting all send the shell a fresh record from Data(), and clicks come back as messages to the
 * owner.
 */
#include "ui/tray_icon.h"

#include <shellapi.h>

#include <algorithm>

namespace qv::ui {

TrayIcon::TrayIcon(Form& owner, std::wstring name, HICON icon, const std::wstring& hint)
    : Component(owner, std::move(name), lang::ComponentKind::kNonVisual), m_icon(icon) {
    // Set before the first Data() call, which copies it into the tip.
    m_hint = hint;
    owner.HandleMessage(kTrayIconMessage, [this](WPARAM, LPARAM lParam, const InheritedMessage&) -> LRESULT {
        const UINT mouse = LOWORD(lParam);
        if (mouse == WM_LBUTTONUP && OnClick) OnClick();
        if (mouse == WM_RBUTTONUP && OnRightClick) OnRightClick();
        return 0;
    });
    // A restarted shell has forgotten every icon; it announces itself to all
    // top-level windows, and the icon is added again.
    if (const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated")) {
        owner.HandleMessage(taskbarCreated, [this](WPARAM, LPARAM, const InheritedMessage&) -> LRESULT {
            NOTIFYICONDATAW data = Data();
            m_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
            return 0;
        });
    }
    NOTIFYICONDATAW data = Data();
    m_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

TrayIcon::~TrayIcon() {
    NOTIFYICONDATAW data = Data();
    Shell_NotifyIconW(NIM_DELETE, &data);
}

NOTIFYICONDATAW TrayIcon::Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Owner().Handle();
    // The shell knows an icon by window and ID together, so later calls must repeat this pair.
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayIconMessage;
    data.hIcon = m_icon;
    // szTip holds 128 characters: a 200-character hint is cut to 127, and the zeroed record
    // supplies the terminator.
    const size_t length = std::min(m_hint.size(), std::size(data.szTip) - 1);
    std::copy_n(m_hint.begin(), length, data.szTip);
    return data;
}

void TrayIcon::SetHintText(const std::wstring& hint) {
    Component::SetHintText(hint);
    NOTIFYICONDATAW data = Data();
    // NIM_MODIFY needs an existing icon, so after a failed add this tries NIM_ADD again.
    Shell_NotifyIconW(m_added ? NIM_MODIFY : NIM_ADD, &data);
    m_added = true;
}

}  // namespace qv::ui
