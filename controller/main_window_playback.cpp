// The playback side of TForm1: which player starts an entry (a file's
// engines in turn, the graph for a webcam), the preview graph that watches
// the virtual camera like any client, the transport buttons, the players'
// events with the repeat rules, the time label and the taskbar progress.
#include <windows.h>
#include <dshow.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "controller/main_window.h"
#include "controller/main_window_playback.h"
#include "controller/webcam_chooser.h"
#include "core/playback/playback_rules.h"
#include "core/playlist/playlist_rules.h"
#include "core/playback/screen_region.h"
#include "controller/region_frame.h"
#include "filter/class_ids.h"
#include "platform/win/device_monikers.h"
#include "platform/win/strings.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace qv::controller {

using win::ComPtr;
using win::FriendlyName;

namespace {

bool ReadInteger(const std::wstring& text, int& value) {
    // As the framework's conversion: optional sign, decimal digits, nothing else.
    if (text.empty()) return false;
    size_t used = 0;
    try {
        const long long parsed = std::stoll(text, &used, 10);
        if (used != text.size() || parsed < INT32_MIN || parsed > INT32_MAX || iswspace(text[0])) return false;
        value = static_cast<int>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ShowNotAnInteger(const std::wstring& text) {
    ui::Application::Instance().ShowException(L"'" + text + L"' is not a valid integer value");
}

bool IsWindows7() {
    // GetVersionEx reports what the manifest admits; the kernel's own call tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    auto get = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!get || get(&info) != 0) return false;
    return TaskbarProgressAvailable(info.dwMajorVersion, info.dwMinorVersion);
}

}  // namespace

void TForm1::CreateNullRenderer() {
    // The graph exists from start-up, so that its events have a window.
    m_playback->Graph = std::make_unique<GraphPlayer>(Handle());
    m_playback->Reader = std::make_unique<ReaderPlayer>(*m_channel, Handle());
    SetActivePlayer(m_playback->Graph.get());
    HandleMessage(kPlayerNotifyMessage, [this](WPARAM, LPARAM, const ui::InheritedMessage&) {
        GraphNotify();
        return LRESULT{0};
    });
    // Told after the start has returned, so that a list of failing entries
    // is walked one message at a time, never by recursion.
    HandleMessage(kEntryFailedMessage, [this](WPARAM reason, LPARAM entry, const ui::InheritedMessage&) {
        EntryFailed(static_cast<EntryFailure>(reason), entry);
        return LRESULT{0};
    });
}

Player& TForm1::ActivePlayer() { return *m_playback->Active; }

void TForm1::SetActivePlayer(Player* player) {
    m_playback->Active = player;
    m_playback->Position.Set(player);
}

void TForm1::ListVideoInputDevices() {
    m_playback->Devices = win::DeviceMonikers();
}

void TForm1::GraphNotify() {
    // Every waiting event first: handling one may start another entry. What
    // the other player still had to say is of an entry that is over.
    PlaybackState& p = *m_playback;
    Player& other = p.Active == p.Graph.get() ? static_cast<Player&>(*p.Reader) : *p.Graph;
    other.TakeEvents();
    for (const Player::Event event : ActivePlayer().TakeEvents()) FilterGraphDSEvent(event);
}

void TForm1::Play(const std::wstring& contentType, const std::wstring& filename) {
    WriteVideoSettings();
    StopPlayback();
    BuildPreview();
    const auto started = [this](bool running, EntryFailure failure) {
        const LPARAM entry = m_playlist->CurrentItem;
        if (!running) {
            PostMessageW(Handle(), kEntryFailedMessage, static_cast<WPARAM>(failure), entry);
        } else {
            MarkFailure(entry, {});
        }
    };
    if (contentType == L"Cam") {
        int index = 0;
        if (!ReadInteger(filename, index)) return ShowNotAnInteger(filename);
        started(StartCam(index), EntryFailure::kWebcam);
    } else if (contentType == L"File") {
        started(StartFile(filename), EntryFailure::kFile);
    } else if (contentType == L"Region") {
        const RegionTextResult bounds = ParseRegionText(win::U16(filename));
        if (!bounds.region) return ShowNotAnInteger(win::Wide(bounds.invalidField));
        StartRegion(bounds.region->left, bounds.region->top, bounds.region->right, bounds.region->bottom);
    } else if (contentType == L"Screen") {
        StartScreen();
    } else {
        SetActivePlayer(m_playback->Graph.get());
    }
}

void TForm1::StopPlayback() {
    if (RegionFrame) RegionFrame->Close();
    SetTaskbarState(0);
    // Grabs run on this thread's timer: none is under way while this runs,
    // and none comes after it.
    m_screenTimer->SetEnabled(false);
    m_playback->Graph->Stop();
    m_playback->Reader->Stop();
    ReleasePreview();
    ClearFavImages();
}

void TForm1::ReleasePreview() {
    PlaybackState& p = *m_playback;
    ReleaseDevicePreview(p.PreviewGraph, p.PreviewFilter, p.VideoWindow);
}

void TForm1::BuildPreview() {
    PlaybackState& p = *m_playback;
    const std::vector<ComPtr<IMoniker>> devices = win::DeviceMonikers();
    size_t index = 0;
    for (size_t i = 0; i < devices.size(); ++i)
        if (FriendlyName(devices[i].Get()) == kCameraFilterName) index = i;
    ReleasePreview();
    m_previewBuilt = true;
    auto* panel = Find<ui::ColourPanel>(L"VideoWindow");
    if (devices.empty() || !panel) return;
    BuildDevicePreview(p.PreviewGraph, devices[index].Get(), panel->Handle(), SIZE{kPreviewWidth, kPreviewHeight},
                       p.PreviewFilter, p.VideoWindow);
    if (m_checkBox1->Checked()) p.PreviewGraph.Run();
}

bool TForm1::StartFile(const std::wstring& filename) {
    PlaybackState& p = *m_playback;
    SetTaskbarState(2);
    bool running = false;
    SetActivePlayer(p.Graph.get());
    for (const FileEngine engine : FileEngines(win::U16(filename))) {
        Player& player = engine == FileEngine::kGraph ? static_cast<Player&>(*p.Graph) : *p.Reader;
        if (!player.OpenFile(filename)) continue;
        SetActivePlayer(&player);
        running = player.Run();
        break;
    }
    SetCurrentItemToSelected();
    ReadButtons();
    return running;
}

bool TForm1::StartCam(int index) {
    PlaybackState& p = *m_playback;
    SetActivePlayer(p.Graph.get());
    // The chooser lets go of the device it may be previewing: a webcam
    // opens for one graph at a time.
    if (WebcamChooser) WebcamChooser->EndPreview();
    // Listed anew: a webcam plugged in (and added) after the start moves
    // the indexes that "Cam" entries are made with.
    ListVideoInputDevices();
    index = DeviceOfEntry(index);
    IMoniker* device = index >= 0 && static_cast<size_t>(index) < p.Devices.size()
                           ? p.Devices[static_cast<size_t>(index)].Get()
                           : nullptr;
    const bool running = p.Graph->OpenDevice(device) && p.Graph->Run();
    // A webcam entry becomes CurrentItem like every other start, so that
    // Next after it moves on instead of starting the webcam again.
    SetCurrentItemToSelected();
    return running;
}

// The entry being started is the selected row. Its index is kept while the
// device there carries the entry's name; a device that moved (another one
// unplugged or added) is found by its name instead.
int TForm1::DeviceOfEntry(int index) const {
    const int row = SelectedRow();
    if (row < 0) return index;
    const PlaylistEntry entry = PlaylistEntryAt(row);
    if (entry.Type != u"Cam") return index;
    std::vector<std::u16string> names;
    for (const ComPtr<IMoniker>& device : m_playback->Devices) names.push_back(win::U16(FriendlyName(device.Get())));
    return CameraDeviceIndex(entry.Name, index, names);
}

void TForm1::PlayNext() {
    const std::optional<int> row = NextRow(CurrentItemRow(), PlaylistCount(), Checked(L"Repeatplaylist1"));
    if (!row) return;
    SelectRow(*row);
    PlayRow(*row);
}

void TForm1::PlayPrevious() {
    const std::optional<int> row = PreviousRow(CurrentItemRow());
    if (!row) return;
    SelectRow(*row);
    PlayRow(*row);
}

void TForm1::FilterGraphDSEvent(Player::Event event) {
    // A source that stops with an error ends its entry as a failed one.
    if (event == Player::Event::kFailed) return EntryFailed(EntryFailure::kLost, m_playlist->CurrentItem);
    m_failedInARow = 0;
    ActivePlayer().Stop();
    SetTaskbarState(0);
    if (Checked(L"Repeatfile1")) {
        const CurrentRow current = CurrentItemRow();
        if (current.none) return;
        if (current.row < 0) {
            Play(L"", L"");  // the blank entry: nothing to play
        } else {
            PlayRow(current.row);
        }
    } else {
        PlayNext();
    }
}

void TForm1::EntryFailed(EntryFailure reason, LPARAM entry) {
    // Another entry was started since (or playback was stopped): that one
    // is what plays now.
    if (entry != m_playlist->CurrentItem || entry == PlaylistState::kBlank) return;
    const char* text = reason == EntryFailure::kFile     ? "The file could not be played: it is missing, or its format is not supported."
                       : reason == EntryFailure::kWebcam ? "The webcam could not be started: it is missing or in use."
                                                         : "Playing stopped with an error: the webcam was unplugged or failed, or the file is damaged.";
    MarkFailure(entry, ui::Translated(text));
    StopPlayback();
    ++m_failedInARow;
    if (GoOnAfterFailedEntry(m_failedInARow, PlaylistCount(), Checked(L"Repeatfile1"))) PlayNext();
}

void TForm1::AmImageButton1Click() {
    Player& player = ActivePlayer();
    if (player.DurationMs() == 0) return;
    if (player.CurrentState() == Player::State::kPaused) {
        player.Run();
        SetTaskbarState(2);
    } else {
        player.Pause();
        SetTaskbarState(8);
    }
    m_amBar1->Invalidate();
}

void TForm1::AmImageButton2Click() {
    m_failedInARow = 0;
    Player& player = ActivePlayer();
    if (player.IsOpen() && player.CurrentState() == Player::State::kPaused) {
        player.Run();
        SetTaskbarState(2);
    } else if (const int row = SelectedRow(); row >= 0) {
        PlayRow(row);
    }
    m_amBar1->Invalidate();
}

void TForm1::AmImageButton3Click() { StopPlayback(); }
void TForm1::AmImageButton4Click() {
    m_failedInARow = 0;
    PlayNext();
}
void TForm1::AmImageButton5Click() {
    m_failedInARow = 0;
    PlayPrevious();
}

void TForm1::AmBar1Timer(ui::TAmBar&) {
    Player& player = ActivePlayer();
    const int64_t duration = player.DurationMs();
    if (duration == 0) return;
    const int64_t position = player.PositionMs();
    const std::string label = FormatTimeLabel(position, duration);
    if (auto* label1 = Find<ui::Label>(L"Label1")) label1->SetText(std::wstring(label.begin(), label.end()));
    SetTaskbarProgress(duration, position);
}

void TForm1::CheckBox1Click() {
    CaptureGraph& preview = m_playback->PreviewGraph;
    if (m_checkBox1->Checked()) {
        preview.Run();
    } else {
        preview.Stop();
    }
}

void TForm1::Label3Click() {
    m_checkBox1->SetChecked(!m_checkBox1->Checked());
    CheckBox1Click();
}

void TForm1::RunPreview(bool run) {
    if (run) {
        m_playback->PreviewGraph.Run();
    } else {
        m_playback->PreviewGraph.Stop();
    }
}

// The taskbar list, made once; nothing before Windows 7 or without a taskbar.
ITaskbarList3* TForm1::TaskbarList() {
    if (!IsWindows7()) return nullptr;
    PlaybackState& p = *m_playback;
    if (!p.Taskbar) {
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    p.Taskbar.PutVoid())))
            return nullptr;
        if (FAILED(p.Taskbar->HrInit())) {
            p.Taskbar.Reset();
            return nullptr;
        }
    }
    return p.Taskbar.Get();
}

void TForm1::SetTaskbarState(int state) {
    if (ITaskbarList3* taskbar = TaskbarList()) taskbar->SetProgressState(Handle(), static_cast<TBPFLAG>(state));
}

void TForm1::SetTaskbarProgress(int64_t total, int64_t completed) {
    if (ITaskbarList3* taskbar = TaskbarList())
        taskbar->SetProgressValue(Handle(), static_cast<ULONGLONG>(completed < 0 ? 0 : completed),
                                  static_cast<ULONGLONG>(total < 0 ? 0 : total));
}

int64_t TForm1::MainGraphDurationMs() const { return m_playback->Active->DurationMs(); }
bool TForm1::MainGraphPaused() const { return m_playback->Active->CurrentState() == Player::State::kPaused; }
bool TForm1::MainGraphRunning() const { return m_playback->Active->CurrentState() == Player::State::kRunning; }
bool TForm1::PreviewRunning() const {
    return m_playback->PreviewGraph.Exists() && m_playback->PreviewGraph.State() == State_Running;
}
std::wstring TForm1::PreviewDeviceName() const { return FilterName(m_playback->PreviewFilter.Get()); }
bool TForm1::HasNullRenderer() const { return m_playback->Graph && m_playback->Graph->HasSink(); }

}  // namespace qv::controller
