// A DirectShow graph with its capture graph builder, created on demand and
// released as one; a device's preview drawn in a panel; the position bar's
// view of a graph.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/playback_position.h"
#include "platform/win/com_ptr.h"

namespace qv::controller {

// The events of a graph created with a window to notify arrive there as this
// window message.
inline constexpr UINT kGraphNotifyMessage = WM_APP + 101;

// A DirectShow graph with a capture graph builder attached, created on
// demand and released as one.
class CaptureGraph {
public:
    bool Exists() const { return static_cast<bool>(m_graph); }
    // Creates the graph when there is none; false when the system has none.
    bool Create(HWND notifyWindow = nullptr);
    void Release();
    // Stops, disconnects every filter and takes the filters out of the graph.
    void Clear();

    IGraphBuilder* Graph() const { return m_graph.Get(); }
    ICaptureGraphBuilder2* Builder() const { return m_builder.Get(); }
    IMediaControl* Control() const { return m_control.Get(); }
    IMediaSeeking* Seeking() const { return m_seeking.Get(); }
    IMediaEventEx* Events() const { return m_events.Get(); }

    // Milliseconds; 0 without a graph or without a timeline.
    int64_t DurationMs() const;
    int64_t PositionMs() const;
    void SetPositionMs(int64_t position);
    OAFilterState State() const;
    // False when the graph could not be run (or there is none).
    bool Run();
    // Every event waiting in the graph's queue, taken from it: the code and
    // its second parameter.
    std::vector<std::pair<long, LONG_PTR>> TakeEvents();
    void Pause();
    void Stop();

private:
    win::ComPtr<IGraphBuilder> m_graph;
    win::ComPtr<ICaptureGraphBuilder2> m_builder;
    win::ComPtr<IMediaControl> m_control;
    win::ComPtr<IMediaSeeking> m_seeking;
    win::ComPtr<IMediaEventEx> m_events;
};

// A device's preview stream in a video renderer drawn inside `panel` at
// `size`: the device put into `graph` (created when there is none, its
// events sent to `notifyWindow` when one is given), its
// preview pin category rendered through the capture graph builder. The
// renderer's window is shown only when the stream reached it, so a device
// that cannot be opened or rendered leaves the panel as it is. The graph is
// not run. True when the stream was rendered.
bool BuildDevicePreview(CaptureGraph& graph, IMoniker* device, HWND panel, SIZE size,
                        win::ComPtr<IBaseFilter>& source, win::ComPtr<IBaseFilter>& renderer,
                        HWND notifyWindow = nullptr);
// Hides the renderer's window, takes it off its panel, and lets go of the
// graph and both filters.
void ReleaseDevicePreview(CaptureGraph& graph, win::ComPtr<IBaseFilter>& source, win::ComPtr<IBaseFilter>& renderer);

// A graph event by which its source stopped with an error: a webcam
// unplugged or failing, a file that cannot be read on. A device lost with a
// second parameter of 1 is back again.
bool SourceFailed(long code, LONG_PTR second);

// The name a filter was put into its graph under; empty without one.
std::wstring FilterName(IBaseFilter* filter);

// The position bar's view of the main graph.
class GraphPosition final : public ui::PlaybackPosition {
public:
    explicit GraphPosition(CaptureGraph& graph) : m_graph(graph) {}
    int64_t PositionMs() override { return m_graph.PositionMs(); }
    int64_t DurationMs() override { return m_graph.DurationMs(); }
    bool IsPaused() override { return m_graph.State() == State_Paused; }
    void SetPositionMs(int64_t position) override { m_graph.SetPositionMs(position); }

private:
    CaptureGraph& m_graph;
};

}  // namespace qv::controller
