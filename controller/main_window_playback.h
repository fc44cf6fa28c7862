// What the main window keeps for the playback engine and the playlist: the
// two players (a DirectShow graph, Media Foundation's reader) and which of
// them plays, the preview graph, the video input devices found at start, the
// taskbar list, and the playlist's references to rows.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <shobjidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/capture_graph.h"
#include "controller/graph_player.h"
#include "controller/player.h"
#include "controller/reader_player.h"
#include "controller/update_check.h"
#include "platform/win/com_ptr.h"

namespace qv::controller {

// A start that failed reaches the window as this message: the
// TForm1::EntryFailure as WPARAM, the entry's row id as LPARAM.
inline constexpr UINT kEntryFailedMessage = WM_APP + 103;
// The main window's own messages are told apart by their numbers alone.
static_assert(kEntryFailedMessage != kPlayerNotifyMessage && kEntryFailedMessage != kUpdateFoundMessage &&
              kPlayerNotifyMessage != kUpdateFoundMessage);

// The text colour of a playlist row whose entry could not be played.
inline constexpr COLORREF kFailedRowColour = RGB(255, 80, 80);

// The main window's preview of the virtual camera.
inline constexpr int kPreviewWidth = 320;
inline constexpr int kPreviewHeight = 240;

// The position bar's and the bookmarks' view of the player of the entry
// started last, whichever engine that is.
class ActivePosition final : public ui::PlaybackPosition {
public:
    void Set(Player* player) { m_player = player; }
    int64_t PositionMs() override { return m_player ? m_player->PositionMs() : 0; }
    int64_t DurationMs() override { return m_player ? m_player->DurationMs() : 0; }
    bool IsPaused() override { return m_player && m_player->IsPaused(); }
    void SetPositionMs(int64_t position) override {
        if (m_player) m_player->SetPositionMs(position);
    }

private:
    Player* m_player = nullptr;
};

struct PlaybackState {
    std::unique_ptr<GraphPlayer> Graph;    // files DirectShow opens, and webcams
    std::unique_ptr<ReaderPlayer> Reader;  // files through Media Foundation
    Player* Active = nullptr;              // the player of the entry started last
    ActivePosition Position;
    CaptureGraph PreviewGraph;
    win::ComPtr<IBaseFilter> PreviewFilter;  // the virtual camera of the preview
    win::ComPtr<IBaseFilter> VideoWindow;    // the preview's renderer
    // Video input devices as the enumerator listed them last (at start and
    // at every webcam entry).
    std::vector<win::ComPtr<IMoniker>> Devices;
    win::ComPtr<ITaskbarList3> Taskbar;
};

// Rows of the list are referred to by a number kept in the row itself, so a
// reference follows its row wherever the row moves and dies with it.
struct PlaylistState {
    static constexpr LPARAM kBlank = 0;   // the blank entry of a fresh start: in no list
    static constexpr LPARAM kNone = -1;
    LPARAM CurrentItem = kBlank;
    LPARAM DragItem = kNone;
    LPARAM NextId = 1;
    // Entries that could not be played, with the reason shown to the user.
    std::map<LPARAM, std::wstring> Failed;
    WNDPROC PreviousProc = nullptr;
};

}  // namespace qv::controller
