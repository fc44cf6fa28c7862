// How check items and radio groups of our menus answer a click: the clicked
// item's own check flips first; an item that became checked unchecks the
// rest of its group. A click on the checked radio item therefore leaves its
// group with nothing checked.
#pragma once

#include <cstddef>
#include <vector>

namespace qv::ui {

struct MenuCheckState {
    bool autoCheck = false;
    int radioGroup = -1;  // -1: not in a radio group
    bool checked = false;
};

// Applies a click on items[clicked]; items of other groups stay untouched.
void ApplyMenuClick(std::vector<MenuCheckState>& items, std::size_t clicked);

// Checks items[index] programmatically, keeping its radio group consistent.
void SetMenuChecked(std::vector<MenuCheckState>& items, std::size_t index, bool checked);

}  // namespace qv::ui
