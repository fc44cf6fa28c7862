// TForm1's bookmark handlers: the slots' events and the "Bookmarks" menu,
// handed to the bookmarks strip, and the Name the bookmarks are kept under.
#include "controller/bookmarks.h"
#include "controller/main_window.h"
#include "core/text/text_encoding.h"

namespace qv::controller {

std::optional<std::string> TForm1::BookmarkOwner() const {
    const CurrentRow current = CurrentItemRow();
    if (current.none) return std::nullopt;
    // The blank entry of a fresh start has an empty Name, which has a folder of its own.
    if (current.row < 0) return std::string();
    return text::Utf16ToUtf8(PlaylistEntryAt(current.row).Name);
}

void TForm1::ReadButtons() { ReadFavImages(); }

void TForm1::ReadFavImages() { m_bookmarks->Load(); }

void TForm1::ClearFavImages() { m_bookmarks->EmptySlots(); }

void TForm1::Image1MouseUp(ui::Image& sender, int button, int x, int y) { m_bookmarks->SlotMouseUp(sender, button, x, y); }

void TForm1::Image1MouseEnter(ui::Image& sender) { m_bookmarks->SlotMouseEnter(sender); }

void TForm1::Image1MouseLeave() { m_bookmarks->SlotMouseLeave(); }

void TForm1::Clearcurrentbookmark1Click() { m_bookmarks->ClearCurrent(); }

void TForm1::Clearallbookmarks1Click() { m_bookmarks->ClearAll(); }

}  // namespace qv::controller
