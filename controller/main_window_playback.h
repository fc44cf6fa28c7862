// What the main window keeps for the playback engine and the playlist: the
// main graph and the preview graph with their builders, the one sink
// renderer, the video input devices found at start, the taskbar list, and
// the playlist's references to rows.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <shobjidl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller/capture_graph.h"
#include "controller/update_check.h"
#include "platform/win/com_ptr.h"

namespace qv::controller {

// A start that failed reaches the window as this message: the
// TForm1::EntryFailure as WPARAM, the entry's row id as LPARAM.
inline constexpr UINT kEntryFailedMessage = WM_APP + 103;
// The main window's own messages are told apart by their numbers alone.
static_assert(kEntryFailedMessage != kGraphNotifyMessage && kEntryFailedMessage != kUpdateFoundMessage &&
              kGraphNotifyMessage != kUpdateFoundMessage);

// The text colour of a playlist row whose entry could not be played.
inline constexpr COLORREF kFailedRowColour = RGB(255, 80, 80);

// The main window's preview of the virtual camera.
inline constexpr int kPreviewWidth = 320;
inline constexpr int kPreviewHeight = 240;

struct PlaybackState {
    CaptureGraph FilterGraph;
    CaptureGraph PreviewGraph;
    GraphPosition Position{FilterGraph};
    win::ComPtr<IBaseFilter> Filter;         // the webcam of a "Cam" entry
    win::ComPtr<IBaseFilter> PreviewFilter;  // the virtual camera of the preview
    win::ComPtr<IBaseFilter> VideoWindow;    // the preview's renderer
    win::ComPtr<IBaseFilter> NullRenderer;   // the one sink renderer instance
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
