/*
 * Builds a native popup menu from a flat row table and keeps each item's state beside it. The
 * constructor turns row levels into nested submenus, and each item registers a click callback with
 * the form and inserts itself under the command id it gets back. A choice made in Popup is sent to
 * the form as WM_COMMAND with that same id. Later changes of text, check or enabled state are
 * stored in the item first and then written to the native menu.
 */
#include "ui/menu.h"

#include "core/ui/menu_checks.h"

namespace qv::ui {

Menu::Menu(Form& owner, std::wstring name, const std::vector<MenuRow>& rows)
    : Component(owner, std::move(name), lang::ComponentKind::kNonVisual), m_menu(CreatePopupMenu()) {
    struct Level {
        HMENU menu;
        MenuItem* item;
        std::vector<MenuItem*>* items;
    };
    // The stack holds the open menus from the root down, and its top receives the next item. For
    // levels 0, 1, 0 the first row opens a submenu, the second goes into it, and the third pops
    // back to the root because 2 > 0 + 1.
    std::vector<Level> stack{{m_menu, nullptr, &m_items}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const MenuRow& row = rows[i];
        while (static_cast<int>(stack.size()) > row.level + 1) stack.pop_back();
        const bool opens = i + 1 < rows.size() && rows[i + 1].level > row.level;
        MenuItem& item = owner.Make<MenuItem>(row.name, row, stack.back().menu, stack.back().item, opens);
        // Set only after construction, so Siblings() of a top-level item cannot be used inside the
        // MenuItem constructor.
        item.m_rootMenu = this;
        stack.back().items->push_back(&item);
        if (opens) stack.push_back({item.m_submenu, &item, &item.m_items});
    }
}

Menu::~Menu() {
    // Destroys the attached submenus too, so items do not free theirs.
    if (m_menu) DestroyMenu(m_menu);
}

void Menu::Popup(int x, int y) {
    HWND window = Owner().Handle();
    // Without being the foreground window the menu would not close when
    // the user clicks elsewhere.
    SetForegroundWindow(window);
    const UINT command = TrackPopupMenu(m_menu, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0,
                                        window, nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
    // Zero means nothing was chosen. With TPM_RETURNCMD and TPM_NONOTIFY the choice is only
    // returned, so the command has to be sent here.
    if (command) SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

MenuItem::MenuItem(Form& owner, std::wstring name, const MenuRow& row, HMENU parent, MenuItem* parentItem,
                   bool opensSubmenu)
    : Component(owner, std::move(name), lang::ComponentKind::kMenuItem),
      OnClick(row.onClick),
      m_parent(parent),
      m_parentItem(parentItem),
      m_separator((row.flags & kMenuSeparator) != 0),
      m_autoCheck((row.flags & kMenuAutoCheck) != 0),
      m_radio((row.flags & kMenuRadio) != 0),
      m_group(row.group),
      m_checked((row.flags & kMenuChecked) != 0),
      m_enabled((row.flags & kMenuDisabled) == 0) {
    m_text = m_separator ? L"-" : row.caption;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    if (m_separator) {
        info.fType = MFT_SEPARATOR;
        info.fMask = MIIM_FTYPE | MIIM_ID;
    } else {
        info.fType = MFT_STRING | (m_radio ? MFT_RADIOCHECK : 0);
        info.dwTypeData = m_text.data();
    }
    m_command = owner.NewCommandId([this] { Click(); });
    info.wID = static_cast<UINT>(m_command);
    info.fState = (m_checked ? MFS_CHECKED : 0) | (m_enabled ? 0 : MFS_DISABLED);
    if (opensSubmenu) {
        m_submenu = CreatePopupMenu();
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = m_submenu;
    }
    InsertMenuItemW(parent, static_cast<UINT>(GetMenuItemCount(parent)), TRUE, &info);
}

void MenuItem::SetText(const std::wstring& text) {
    m_text = text;
    if (m_separator) return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = m_text.data();
    SetMenuItemInfoW(m_parent, static_cast<UINT>(m_command), FALSE, &info);
}

void MenuItem::ApplyState() {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE;
    info.fState = (m_checked ? MFS_CHECKED : 0) | (m_enabled ? 0 : MFS_DISABLED);
    SetMenuItemInfoW(m_parent, static_cast<UINT>(m_command), FALSE, &info);
}

std::vector<MenuItem*>& MenuItem::Siblings() { return m_parentItem ? m_parentItem->m_items : m_rootMenu->m_items; }

void MenuItem::SetChecked(bool checked) {
    std::vector<MenuItem*>& siblings = Siblings();
    std::vector<MenuCheckState> states;
    size_t self = 0;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == this) self = i;
        // Works on copies in sibling order, with -1 as the group of an item that is not a radio
        // item. Afterwards only siblings whose check changed, and this item, are written to the
        // menu.
        states.push_back({siblings[i]->m_autoCheck, siblings[i]->m_radio ? siblings[i]->m_group : -1,
                          siblings[i]->m_checked});
    }
    SetMenuChecked(states, self, checked);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i]->m_checked != states[i].checked || siblings[i] == this) {
            siblings[i]->m_checked = states[i].checked;
            siblings[i]->ApplyState();
        }
}

void MenuItem::SetEnabled(bool enabled) {
    m_enabled = enabled;
    ApplyState();
}

void MenuItem::Click() {
    if (!m_enabled) return;
    if (m_autoCheck) SetChecked(!m_checked);
    if (OnClick) OnClick();
}

}  // namespace qv::ui
