// The program's icon in the notification area.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "ui/form.h"

namespace qv::ui {

// The message the shell sends the owner form for the icon's mouse events;
// lParam is the mouse message (WM_LBUTTONUP, WM_RBUTTONUP, ...).
inline constexpr UINT kTrayIconMessage = WM_APP + 1;

class TrayIcon : public Component {
public:
    TrayIcon(Form& owner, std::wstring name, HICON icon, const std::wstring& hint);
    ~TrayIcon() override;
    void SetHintText(const std::wstring& hint) override;

    NotifyEvent OnClick;
    NotifyEvent OnRightClick;

private:
    NOTIFYICONDATAW Data() const;
    HICON m_icon;
    bool m_added = false;
};

}  // namespace qv::ui
