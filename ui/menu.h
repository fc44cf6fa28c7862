// Menus as components, built from tables. Check items flip their own check
// on a click before the handler runs; radio items in one group of one
// submenu uncheck each other, and a click on the checked one leaves the
// group empty. Every item is addressed by its command identifier, never by
// its position, so an item taken out of its menu cannot shift the captions
// and states of the others.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/form.h"

namespace qv::ui {

enum MenuFlag : unsigned {
    kMenuSeparator = 1u << 0,
    kMenuAutoCheck = 1u << 1,
    kMenuRadio = 1u << 2,
    kMenuDisabled = 1u << 3,
    kMenuChecked = 1u << 4,
};

// One row of a menu table. An item followed by rows of a deeper level opens
// a submenu holding them.
struct MenuRow {
    MenuRow(int level_, std::wstring name_, std::wstring caption_, unsigned flags_ = 0, int group_ = 0,
            NotifyEvent onClick_ = {})
        : level(level_),
          name(std::move(name_)),
          caption(std::move(caption_)),
          flags(flags_),
          group(group_),
          onClick(std::move(onClick_)) {}
    int level = 0;
    std::wstring name;
    std::wstring caption;
    unsigned flags = 0;
    int group = 0;  // radio group within the submenu
    NotifyEvent onClick;
};

class MenuItem;

class Menu : public Component {
public:
    Menu(Form& owner, std::wstring name, const std::vector<MenuRow>& rows);
    ~Menu() override;

    HMENU Handle() const { return m_menu; }
    const std::vector<MenuItem*>& Items() const { return m_items; }
    // Opens the menu at a screen point, tracked with the left button; the
    // chosen item's click runs before this returns.
    void Popup(int x, int y);

private:
    friend class MenuItem;
    HMENU m_menu = nullptr;
    std::vector<MenuItem*> m_items;
};

class MenuItem : public Component {
public:
    MenuItem(Form& owner, std::wstring name, const MenuRow& row, HMENU parent, MenuItem* parentItem, bool opensSubmenu);

    std::wstring Text() const override { return m_text; }
    void SetText(const std::wstring& text) override;
    bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool AutoCheck() const { return m_autoCheck; }
    bool RadioItem() const { return m_radio; }
    int GroupIndex() const { return m_group; }
    bool IsSeparator() const { return m_separator; }
    int Command() const { return m_command; }
    HMENU Submenu() const { return m_submenu; }
    const std::vector<MenuItem*>& Items() const { return m_items; }
    // What a click does: the automatic check, then the handler.
    void Click();

    NotifyEvent OnClick;

private:
    friend class Menu;
    std::vector<MenuItem*>& Siblings();
    void ApplyState();

    HMENU m_parent;
    MenuItem* m_parentItem;
    Menu* m_rootMenu = nullptr;
    HMENU m_submenu = nullptr;
    std::vector<MenuItem*> m_items;
    int m_command = 0;
    bool m_separator;
    bool m_autoCheck;
    bool m_radio;
    int m_group;
    bool m_checked;
    bool m_enabled;
};

}  // namespace qv::ui
