// The bookmarks strip of the main window: six saved moments of the playing
// entry, each a thumbnail in a slot beside the preview and a marker on the
// position bar, kept in the data store under the entry's Name
// (core/bookmarks/bookmark_entries.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bookmarks/bookmark_entries.h"
#include "core/store/data_store.h"
#include "core/ui/playback_position.h"
#include "ui/am_bar.h"
#include "ui/controls.h"

namespace qv {
class TSharedBitmap;
}

namespace qv::controller {

class Bookmarks {
public:
    // How the strip reaches the store: it reads from it directly and changes
    // it through the main window, which tells the user of a save that failed.
    struct StoreAccess {
        const store::DataStore& data;
        std::function<bool(std::string_view pattern, const std::vector<store::DataStore::NewEntry>& entries)> replace;
        std::function<bool(std::string_view pattern)> deleteMatching;
        std::function<bool(const std::function<bool(std::string_view name)>& doomed)> deleteIf;
    };
    using Slots = std::array<ui::Image*, kBookmarkSlots>;

    // `owner` names the store folder of the current entry (none without
    // one); `channel` gives the frame channel while there is one; `position`
    // is the playing graph's.
    Bookmarks(Slots slots, ui::TAmBar& bar, StoreAccess store, ui::PlaybackPosition& position,
              std::function<std::optional<std::string>()> owner, std::function<TSharedBitmap*()> channel);

    // Loads the six slots of the current entry and their markers.
    void Load();
    // Empty-slot pictures and no saved positions; the store and the bar stay.
    void EmptySlots();
    // A right click saves the current moment into the slot, any other button jumps to it.
    void SlotMouseUp(ui::Image& slot, int button, int x, int y);
    void SlotMouseEnter(ui::Image& slot);
    void SlotMouseLeave();
    // "Clear current bookmarks" and "Clear all bookmarks".
    void ClearCurrent();
    void ClearAll();

private:
    void Save(ui::Image& image, int slot);
    void ClearMarkers();

    Slots m_slots;
    ui::TAmBar& m_bar;
    StoreAccess m_store;
    ui::PlaybackPosition& m_position;
    std::function<std::optional<std::string>()> m_owner;
    std::function<TSharedBitmap*()> m_channel;
};

}  // namespace qv::controller
