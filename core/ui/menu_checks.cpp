/*
 * Sets check marks in a menu's item list; a click is turned into a flip and handed to
 * SetMenuChecked.
 */
#include "core/ui/menu_checks.h"

namespace qv::ui {

void SetMenuChecked(std::vector<MenuCheckState>& items, std::size_t index, bool checked) {
    if (index >= items.size()) return;
    items[index].checked = checked;
    const int group = items[index].radioGroup;
    // Unchecking never touches the siblings, so a group may end up with none checked.
    if (!checked || group < 0) return;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (i != index && items[i].radioGroup == group) items[i].checked = false;
}

void ApplyMenuClick(std::vector<MenuCheckState>& items, std::size_t clicked) {
    if (clicked >= items.size() || !items[clicked].autoCheck) return;
    SetMenuChecked(items, clicked, !items[clicked].checked);
}

}  // namespace qv::ui
