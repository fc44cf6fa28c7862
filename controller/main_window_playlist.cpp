// The playlist of TForm1: the list view with its context menu, adding files
// by dialog, key or drop, deleting and clearing, dragging rows to reorder,
// the repeat items, and "playlist.txt" in the data store.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <string>
#include <vector>

#include "controller/main_window.h"
#include "controller/webcam_chooser.h"
#include "controller/main_window_playback.h"
#include "core/playlist/playlist_file.h"
#include "core/playlist/playlist_rules.h"
#include "core/lang/translation.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {

namespace {

// HookListView stores the form's pointer on the list's window under this name. ListViewWndProc is
// static and gets no `this`, so it reads the pointer back from here.
constexpr wchar_t kFormProperty[] = L"QuorvellineForm";
constexpr char kPlaylistEntry[] = "playlist.txt";

// Both conversions copy unit by unit. A Windows wchar_t is a UTF-16 unit, so surrogate pairs pass
// through unchanged.
std::u16string ToU16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Reads a cell of any length. The list view cuts a text to the buffer without saying so, hence the
// loop with a growing buffer.
std::wstring ItemText(HWND list, int row, int column) {
    std::wstring text(512, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                             reinterpret_cast<LPARAM>(&item)));
        // Only a result with room to spare is known to be whole. With 512 units, a returned length
        // of 511 may be a cut-off text, so the cell is read again with 1024.
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

}  // namespace

// Makes both state objects, which the playlist and playback methods use without a null check, so
// it has to run before them. The position bar is handed the address of a member of PlaybackState,
// which must therefore outlive the bar's use of it.
void TForm1::CreatePlaylistComponents() {
    m_playback = std::make_unique<PlaybackState>();
    m_playlist = std::make_unique<PlaylistState>();
    m_amBar1->SetFilterGraph(&m_playback->Position);
    // Wraps a member function as a menu event. The inner lambda holds copies of the form pointer
    // and the handler, because it is called long after this function has returned.
    auto on = [this](void (TForm1::*handler)()) -> ui::NotifyEvent { return [this, handler] { (this->*handler)(); }; };
    using ui::kMenuAutoCheck;
    using ui::kMenuDisabled;
    m_popupMenu1 = &Make<ui::Menu>(
        L"PopupMenu1",
        std::vector<ui::MenuRow>{
            {0, L"Addfile1", L"Add file\tIns", kMenuDisabled, 0, on(&TForm1::Addfile1Click)},
            {0, L"Addwebcam1", L"Add webcamera", kMenuDisabled, 0, on(&TForm1::Addwebcam1Click)},
            {0, L"Addwindow1", L"Add window", kMenuDisabled, 0, on(&TForm1::Addwindow1Click)},
            {0, L"Addfullscreen1", L"Add entire screen", kMenuDisabled, 0, on(&TForm1::Addfullscreen1Click)},
            {0, L"Addscreenregion1", L"Add screen region", kMenuDisabled, 0, on(&TForm1::Addscreenregion1Click)},
            {0, L"Deletefile1", L"Delete\tDel", kMenuDisabled, 0, on(&TForm1::Deletefile1Click)},
            {0, L"N2", L"-", ui::kMenuSeparator},
            {0, L"Repeatfile1", L"Repeat file", kMenuAutoCheck, 0, on(&TForm1::Repeatfile1Click)},
            {0, L"Repeatplaylist1", L"Repeat playlist", kMenuAutoCheck, 0, on(&TForm1::Repeatplaylist1Click)},
            {0, L"N3", L"-", ui::kMenuSeparator},
            {0, L"Clearlist1", L"Clear list", kMenuDisabled, 0, on(&TForm1::Clearlist1Click)},
        });
    // "Add window" is not offered: it was never made.
    if (HMENU menu = m_popupMenu1->Handle()) {
        // This takes the item out of the Win32 menu only; nothing here destroys the component, and
        // UpdatePlaylistMenu still refers to it by name.
        if (auto* item = Find<ui::MenuItem>(L"Addwindow1")) RemoveMenu(menu, static_cast<UINT>(item->Command()), MF_BYCOMMAND);
    }
}

// Subclasses the list view to see its drops, mouse and keys first. The property is set before the
// procedure is exchanged, so the new procedure can find the form from its first message.
void TForm1::HookListView() {
    HWND list = m_listView1->Handle();
    DragAcceptFiles(list, TRUE);
    SetPropW(list, kFormProperty, this);
    m_playlist->PreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::ListViewWndProc)));
}

// Undoes HookListView in reverse order: the old procedure is back before the property it does not
// need goes. Clearing PreviousProc makes a second call do nothing.
void TForm1::UnhookListView() {
    if (!m_playlist || !m_playlist->PreviousProc) return;
    HWND list = m_listView1->Handle();
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_playlist->PreviousProc));
    RemovePropW(list, kFormProperty);
    m_playlist->PreviousProc = nullptr;
}

// Most messages reach the list's own procedure, and the form's handler runs after it, so it sees
// the selection already updated. Drops and the context menu are answered here alone, with result
// 0. The previous procedure is copied to a local first, so it stays usable should a handler unhook
// the list.
LRESULT CALLBACK TForm1::ListViewWndProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = static_cast<TForm1*>(GetPropW(list, kFormProperty));
    if (!form || !form->m_playlist->PreviousProc) return DefWindowProcW(list, message, wParam, lParam);
    const WNDPROC previous = form->m_playlist->PreviousProc;
    LRESULT result = 0;
    ui::Application::Instance().Guarded([&] {
        // Decoded for every message but meaningful only for the mouse ones. The macros keep the
        // sign, as coordinates can be negative while the mouse is captured.
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        switch (message) {
        case WM_DROPFILES:
            form->DropFiles(reinterpret_cast<HDROP>(wParam));
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // The list selects the row under the pointer first; its own drag
            // detection may swallow the release, which then ends the drag here.
            result = CallWindowProcW(previous, list, message, wParam, lParam);
            form->ListView1MouseDown(message == WM_LBUTTONDOWN ? VK_LBUTTON : VK_RBUTTON, point.x, point.y);
            if (message == WM_LBUTTONDOWN && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) form->ListView1MouseUp();
            return;
        case WM_MOUSEMOVE:
            result = CallWindowProcW(previous, list, message, wParam, lParam);
            // A release outside the list never reaches it: a move without the
            // left button ends the drag before it could move a row.
            if ((wParam & MK_LBUTTON) == 0) form->ListView1MouseUp();
            form->ListView1MouseMove(point.x, point.y);
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            result = CallWindowProcW(previous, list, message, wParam, lParam);
            form->ListView1MouseUp();
            return;
        case WM_LBUTTONDBLCLK:
            result = CallWindowProcW(previous, list, message, wParam, lParam);
            form->ListView1DblClick();
            return;
        case WM_KEYUP:
            result = CallWindowProcW(previous, list, message, wParam, lParam);
            form->ListView1KeyUp(static_cast<WORD>(wParam));
            return;
        case WM_CONTEXTMENU:
            form->ListView1ContextPopup();
            return;
        default:
            result = CallWindowProcW(previous, list, message, wParam, lParam);
        }
    });
    return result;
}

// Adds every dropped file with a video extension at the end of the list and passes over the
// others. The index 0xFFFFFFFF asks for the number of files instead of a name.
void TForm1::DropFiles(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The whole path, however long: a cut-off path would name another file.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length excludes the terminator, which the call still writes. For an 8-character path
        // the buffer has 9 units, and the resize below brings it back to 8.
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        const std::u16string path16 = ToU16(path);
        if (HasVideoExtension(path16)) AddPlaylistEntry(ToWide(FileNamePart(path16)), L"File", path);
    }
    // Frees the memory the shell allocated for the drop; the handle is invalid from here on.
    DragFinish(drop);
}

// ---- rows ------------------------------------------------------------------

int TForm1::PlaylistCount() const { return ListView_GetItemCount(m_listView1->Handle()); }

// The search starts before the first row and gives the first selected one, or -1 when nothing is
// selected.
int TForm1::SelectedRow() const { return ListView_GetNextItem(m_listView1->Handle(), -1, LVNI_SELECTED); }

// Index -1 addresses all rows, so the old selection goes before the new one is set. A negative row
// just clears the selection.
void TForm1::SelectRow(int row) {
    HWND list = m_listView1->Handle();
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0) {
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list, row, FALSE);
    }
}

// Gives the number kept in the row's lParam, or kNone when there is no such row. Indexes shift as
// rows come and go; this number does not.
LPARAM TForm1::RowId(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!ListView_GetItem(m_listView1->Handle(), &item)) return PlaylistState::kNone;
    return item.lParam;
}

// Real ids start at 1, so kBlank (0) and kNone (-1) are turned away without a search. The start
// value -1 includes row 0, and an id whose row is gone also gives -1.
int TForm1::RowOfId(LPARAM id) const {
    if (id <= 0) return -1;
    LVFINDINFOW find{};
    find.flags = LVFI_PARAM;
    find.lParam = id;
    return static_cast<int>(SendMessageW(m_listView1->Handle(), LVM_FINDITEMW, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(&find)));
}

// The list view itself is the storage of the playlist. Columns 0, 1 and 2 must stay in the order
// of the entry's Name, Type and Filename.
PlaylistEntry TForm1::PlaylistEntryAt(int row) const {
    HWND list = m_listView1->Handle();
    return {ToU16(ItemText(list, row, 0)), ToU16(ItemText(list, row, 1)), ToU16(ItemText(list, row, 2))};
}

std::vector<PlaylistEntry> TForm1::PlaylistEntries() const {
    std::vector<PlaylistEntry> entries;
    for (int row = 0; row < PlaylistCount(); ++row) entries.push_back(PlaylistEntryAt(row));
    return entries;
}

// Inserts a row with a fresh id and returns the index the list really gave it, or a negative value
// on failure. Ids only count up, even after a failed insertion, so a late failure message for a
// deleted row can never hit a new one.
int TForm1::InsertRow(int row, const std::wstring& name, const std::wstring& type, const std::wstring& filename) {
    HWND list = m_listView1->Handle();
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.lParam = m_playlist->NextId++;
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) return at;
    ListView_SetItemText(list, at, 1, const_cast<wchar_t*>(type.c_str()));
    ListView_SetItemText(list, at, 2, const_cast<wchar_t*>(filename.c_str()));
    return at;
}

int TForm1::AddPlaylistEntry(const std::wstring& name, const std::wstring& type, const std::wstring& filename) {
    return InsertRow(PlaylistCount(), name, type, filename);
}

// Separates two cases that both lack a row: the blank entry gives {false, -1}, while no entry, or
// one whose row was deleted, gives {true, -1}. At the end of an entry with "Repeat file" on,
// FilterGraphDSEvent stops at the second but plays a blank entry for the first.
CurrentRow TForm1::CurrentItemRow() const {
    const LPARAM current = m_playlist->CurrentItem;
    if (current == PlaylistState::kNone) return {true, -1};
    if (current == PlaylistState::kBlank) return {false, -1};
    const int row = RowOfId(current);
    return row < 0 ? CurrentRow{true, -1} : CurrentRow{false, row};
}

// Records why an entry failed, or clears its mark when the reason is empty. Clearing an entry that
// has no mark returns early and leaves the hint alone.
void TForm1::MarkFailure(LPARAM entry, std::wstring reason) {
    if (reason.empty()) {
        if (!m_playlist->Failed.erase(entry)) return;
    } else {
        m_playlist->Failed[entry] = std::move(reason);
    }
    // The colour is chosen while drawing, so the row has to be redrawn for a new or cleared mark
    // to show. The row may be gone already, as after a deletion.
    if (const int row = RowOfId(entry); row >= 0) ListView_RedrawItems(m_listView1->Handle(), row, row);
    // The list's hint names the rows that failed and why, the first few of them.
    constexpr int kHintRows = 5;
    std::wstring hint;
    int shown = 0;
    for (int row = 0; row < PlaylistCount() && shown < kHintRows; ++row) {
        const std::wstring failure = RowFailure(row);
        if (failure.empty()) continue;
        // Puts a line break before each line but the first, and counts the line in the same step.
        // With seven failed rows the hint names the upper five.
        if (shown++) hint += L"\r\n";
        hint += ToWide(PlaylistEntryAt(row).Name) + L": " + failure;
    }
    m_listView1->SetHintText(hint);
}

std::wstring TForm1::RowFailure(int row) const {
    const auto failed = m_playlist->Failed.find(RowId(row));
    return failed == m_playlist->Failed.end() ? std::wstring() : failed->second;
}

// A row whose entry could not be played is drawn in red.
LRESULT TForm1::ListView1Notify(WPARAM id, LPARAM header, const ui::InheritedMessage& inherited) {
    const auto* notify = reinterpret_cast<const NMHDR*>(header);
    if (!notify || notify->hwndFrom != m_listView1->Handle()) return inherited(id, header);
    if (notify->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        // Custom drawing asks per row only if this answer requests it; without it the row stage
        // below would never arrive.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
            !RowFailure(static_cast<int>(draw->nmcd.dwItemSpec)).empty()) {
            draw->clrText = kFailedRowColour;
            // Selected too: red on the selection's colour, not the
            // selection's text colour, which would hide the mark.
            if (draw->nmcd.uItemState & CDIS_SELECTED) {
                draw->nmcd.uItemState &= ~CDIS_SELECTED;
                draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
            }
        }
        return CDRF_DODEFAULT;
    }
    return inherited(id, header);
}

// Keeps the row's id rather than its index, so rows added or removed above it do not change which
// entry is current. With nothing selected there is no current entry.
void TForm1::SetCurrentItemToSelected() {
    const int row = SelectedRow();
    m_playlist->CurrentItem = row >= 0 ? RowId(row) : PlaylistState::kNone;
}

// CurrentItem is not set here: the file and webcam starts behind Play take it from the selected
// row.
void TForm1::PlayRow(int row) {
    const PlaylistEntry entry = PlaylistEntryAt(row);
    Play(ToWide(entry.Type), ToWide(entry.Filename));
}

// An item that does not exist counts as unchecked, so a true result also proves that Find will
// return it.
bool TForm1::Checked(const wchar_t* itemName) const {
    auto* item = Find<ui::MenuItem>(itemName);
    return item && item->Checked();
}

void TForm1::SetEnabled(const wchar_t* itemName, bool enabled) {
    if (auto* item = Find<ui::MenuItem>(itemName)) item->SetEnabled(enabled);
}

// ---- handlers --------------------------------------------------------------

void TForm1::Addfile1Click() {
    // The dialog wants its filter parts separated by null characters and the list closed by two.
    // "a|b" becomes a, null, b, null, and c_str() supplies the last null.
    std::wstring filter = ToWide(VideoFilesFilter());
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.push_back(L'\0');
    // Room for 1040 units. The leading null means that the dialog opens without a suggested name.
    std::wstring path(MAX_PATH * 4, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Handle();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // False covers cancelling as well as errors such as a path too long for the buffer; nothing is
    // added then. Afterwards the path is cut at its terminator, or it would carry the rest of the
    // buffer along.
    if (!GetOpenFileNameW(&dialog)) return;
    path.resize(wcslen(path.c_str()));
    AddPlaylistEntry(ToWide(FileNamePart(ToU16(path))), L"File", path);
}

void TForm1::Addwebcam1Click() {
    if (WebcamChooser) WebcamChooser->ShowChooser();
}

void TForm1::Addwindow1Click() {
    const std::wstring text = ui::Translated("Not implemented");
    MessageBoxW(Handle(), text.c_str(), ui::Application::Instance().Title().c_str(), MB_OK);
}

// The id is read while the row still exists, and the mark is cleared after the row is gone, so the
// rebuilt hint no longer sees it. Deleting the current entry does not stop the player; it only
// leaves no current row to go on from.
void TForm1::Deletefile1Click() {
    const int row = SelectedRow();
    if (row < 0) return;
    const LPARAM entry = RowId(row);
    if (entry == m_playlist->CurrentItem) m_playlist->CurrentItem = PlaylistState::kNone;
    ListView_DeleteItem(m_listView1->Handle(), row);
    MarkFailure(entry, {});
}

// Marks and hint are dropped in one go instead of row by row. NextId is not reset, so old ids stay
// unused.
void TForm1::Clearlist1Click() {
    ListView_DeleteAllItems(m_listView1->Handle());
    m_playlist->CurrentItem = PlaylistState::kNone;
    m_playlist->Failed.clear();
    m_listView1->SetHintText({});
}

// The two repeat modes exclude each other, though both may be off. The Checked test also guards
// the pointer that Find returns.
void TForm1::Repeatfile1Click() {
    if (Checked(L"Repeatplaylist1")) Find<ui::MenuItem>(L"Repeatplaylist1")->SetChecked(false);
}

void TForm1::Repeatplaylist1Click() {
    if (Checked(L"Repeatfile1")) Find<ui::MenuItem>(L"Repeatfile1")->SetChecked(false);
}

// Has to run before each popup, since the items follow the selection and the row count. Adding is
// offered with no row selected, deleting with one. From the button, Deletefile1 is only ever
// switched on; Deletefile1Click checks the selection itself, so without one it does nothing.
void TForm1::UpdatePlaylistMenu(bool fromButton) {
    const bool selected = SelectedRow() >= 0;
    for (const wchar_t* name : {L"Addfile1", L"Addwebcam1", L"Addscreenregion1", L"Addfullscreen1"})
        SetEnabled(name, !selected);
    if (!fromButton) {
        SetEnabled(L"Addwindow1", !selected);
        SetEnabled(L"Deletefile1", selected);
    } else if (selected) {
        SetEnabled(L"Deletefile1", true);
    }
    SetEnabled(L"Clearlist1", PlaylistCount() > 0);
}

// The menu opens at the mouse pointer, even when the keyboard asked for it.
void TForm1::ListView1ContextPopup() {
    UpdatePlaylistMenu(false);
    POINT cursor{};
    GetCursorPos(&cursor);
    m_popupMenu1->Popup(cursor.x, cursor.y);
}

void TForm1::AmImageButton6Click() {
    UpdatePlaylistMenu(true);
    POINT cursor{};
    GetCursorPos(&cursor);
    m_popupMenu1->Popup(cursor.x, cursor.y);
}

// The keys call the handlers directly and do not look at the menu's enabled state: Insert adds a
// file even while a row is selected.
void TForm1::ListView1KeyUp(WORD key) {
    if (key == VK_DELETE) Deletefile1Click();
    if (key == VK_RETURN) ListView1DblClick();
    if (key == VK_INSERT) Addfile1Click();
}

// A start by the user begins a new count of failed entries; the count tells EntryFailed whether to
// go on to the next one.
void TForm1::ListView1DblClick() {
    m_failedInARow = 0;
    const int row = SelectedRow();
    if (row >= 0) PlayRow(row);
}

// Takes client coordinates of the list and gives -1 for empty space, so neither a press nor a move
// there touches a row.
int TForm1::RowAt(int x, int y) const {
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    const int row = ListView_HitTest(m_listView1->Handle(), &hit);
    return row >= 0 && (hit.flags & LVHT_ONITEM) ? row : -1;
}

// A left press on a row arms the drag; a press on empty space disarms it.
void TForm1::ListView1MouseDown(int button, int x, int y) {
    if (button != VK_LBUTTON) return;
    const int row = RowAt(x, y);
    m_playlist->DragItem = row >= 0 ? RowId(row) : PlaylistState::kNone;
}

// Reorders during the drag, at each move onto another row, not at the release. A row is moved by
// inserting a copy and deleting the original, so it gets a new id.
void TForm1::ListView1MouseMove(int x, int y) {
    if (m_playlist->DragItem == PlaylistState::kNone) return;
    const int dragged = RowOfId(m_playlist->DragItem);
    const int target = RowAt(x, y);
    if (dragged < 0 || target < 0 || target == dragged) return;
    HWND list = m_listView1->Handle();
    // Hides the moment in which the entry is in the list twice. Every path from here must reach
    // the matching call below, or the list stops repainting.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const PlaylistEntry entry = PlaylistEntryAt(dragged);
    const int inserted =
        InsertRow(DragInsertIndex(dragged, target), ToWide(entry.Name), ToWide(entry.Type), ToWide(entry.Filename));
    const LPARAM newId = RowId(inserted);
    // The current entry must pass to the copy before the original goes, or Next and Previous would
    // lose their place.
    if (m_playlist->DragItem == m_playlist->CurrentItem) m_playlist->CurrentItem = newId;
    // The dragged row goes, wherever the selection is: removing another row
    // would lose an entry.
    ListView_DeleteItem(list, inserted <= dragged ? dragged + 1 : dragged);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // The drag goes on with the copy, so the same press can carry the entry across several rows.
    m_playlist->DragItem = newId;
    SelectRow(RowOfId(newId));
}

void TForm1::ListView1MouseUp() { m_playlist->DragItem = PlaylistState::kNone; }

// ---- stored list -----------------------------------------------------------

std::vector<uint8_t> TForm1::PlaylistBytes() const { return EncodePlaylist(PlaylistEntries()); }

// Appends to whatever the list holds, without looking for duplicates.
void TForm1::AddPlaylistBytes(std::span<const uint8_t> bytes) {
    for (const PlaylistEntry& entry : DecodePlaylist(bytes))
        AddPlaylistEntry(ToWide(entry.Name), ToWide(entry.Type), ToWide(entry.Filename));
}

// Only the three texts of each row are stored. Ids, failure marks and the current entry last no
// longer than the session.
void TForm1::SavePlaylist() {
    if (!DataStore().IsOpen()) return;
    const std::vector<uint8_t> bytes = PlaylistBytes();
    WriteStoreEntry(kPlaylistEntry, bytes);
}

// Does not clear the list first: loading twice would double the entries. Each loaded row gets a
// fresh id from InsertRow.
void TForm1::LoadPlaylist() {
    if (!DataStore().IsOpen()) return;
    AddPlaylistBytes(DataStore().Read(kPlaylistEntry));
}

}  // namespace qv::controller
