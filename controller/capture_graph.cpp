// A DirectShow graph with its capture graph builder, and a device's preview
// stream drawn in a panel: what the main window and the webcam chooser use.
#include "controller/capture_graph.h"

#include <uuids.h>

#include "platform/win/device_monikers.h"
#include "platform/win/dshow_pins.h"
#include "platform/win/strings.h"

namespace qv::controller {

using win::ComPtr;
using win::FriendlyName;

namespace {
// Holds a DirectShow filter graph together with the interfaces that steer it, and uses it to draw
// a capture device's preview in a panel. Create obtains the graph and asks it for its control,
// seeking and event interfaces; Release drops them together, and the playback methods check for
// the interface they need before using it. BuildDevicePreview fills a graph through Create, and
// ReleaseDevicePreview takes it down through Clear and Release. Callers deal in milliseconds,
// while DirectShow counts in units of 100 nanoseconds, 10,000 to the millisecond.
constexpr int64_t kUnitsPerMs = 10'000;
}  // namespace

// ---- CaptureGraph -------------------------------------------------------

bool CaptureGraph::Create(HWND notifyWindow) {
    // A graph that exists is kept as it is, so a different notifyWindow passed on a later call has
    // no effect until Release.
    if (m_graph) return true;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_graph.PutVoid())))
        return false;
    // A missing capture graph builder does not fail Create: Builder() is then null, and callers
    // must check it before rendering.
    if (SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, m_builder.PutVoid())))
        m_builder->SetFiltergraph(m_graph.Get());
    m_control = m_graph.As<IMediaControl>(IID_IMediaControl);
    m_seeking = m_graph.As<IMediaSeeking>(IID_IMediaSeeking);
    m_events = m_graph.As<IMediaEventEx>(IID_IMediaEventEx);
    if (m_events && notifyWindow)
        m_events->SetNotifyWindow(reinterpret_cast<OAHWND>(notifyWindow), kGraphNotifyMessage, 0);
    return true;
}

void CaptureGraph::Release() {
    if (!m_graph) return;
    Stop();
    // The window is unhooked while the event interface is still held, so the graph posts no more
    // notifications to a window that may be about to go.
    if (m_events) m_events->SetNotifyWindow(0, 0, 0);
    m_events.Reset();
    m_seeking.Reset();
    m_control.Reset();
    m_builder.Reset();
    m_graph.Reset();
}

void CaptureGraph::Clear() {
    if (!m_graph) return;
    Stop();
    // The filters are gathered first because removing one while enumerating puts the enumerator
    // out of step with the graph. The references in the vector also keep each filter alive through
    // its removal.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> list;
    if (SUCCEEDED(m_graph->EnumFilters(list.Put())) && list) {
        ComPtr<IBaseFilter> filter;
        while (list->Next(1, filter.Put(), nullptr) == S_OK) filters.push_back(filter);
    }
    for (const ComPtr<IBaseFilter>& filter : filters) {
        ComPtr<IEnumPins> pins;
        if (SUCCEEDED(filter->EnumPins(pins.Put())) && pins) {
            // Disconnect frees just the pin it is given, not its peer. Walking the pins of each
            // filter reaches both ends of a connection.
            ComPtr<IPin> pin;
            while (pins->Next(1, pin.Put(), nullptr) == S_OK) m_graph->Disconnect(pin.Get());
        }
        m_graph->RemoveFilter(filter.Get());
    }
}

int64_t CaptureGraph::DurationMs() const {
    LONGLONG duration = 0;
    if (!m_seeking || FAILED(m_seeking->GetDuration(&duration)) || duration < 0) return 0;
    return duration / kUnitsPerMs;
}

int64_t CaptureGraph::PositionMs() const {
    LONGLONG position = 0;
    if (!m_seeking || FAILED(m_seeking->GetCurrentPosition(&position)) || position < 0) return 0;
    return position / kUnitsPerMs;
}

void CaptureGraph::SetPositionMs(int64_t position) {
    if (!m_seeking) return;
    // A negative position becomes 0; 1500 ms becomes 15,000,000 units. The stop position is left
    // alone.
    LONGLONG units = (position < 0 ? 0 : position) * kUnitsPerMs;
    m_seeking->SetPositions(&units, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

OAFilterState CaptureGraph::State() const {
    OAFilterState state = State_Stopped;
    // The timeout of 0 means the call does not wait for a state change still under way.
    if (m_control) m_control->GetState(0, &state);
    return state;
}

bool CaptureGraph::Run() { return m_control && SUCCEEDED(m_control->Run()); }

std::vector<std::pair<long, LONG_PTR>> CaptureGraph::TakeEvents() {
    std::vector<std::pair<long, LONG_PTR>> taken;
    if (!m_events) return taken;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (m_events->GetEvent(&code, &first, &second, 0) == S_OK) {
        // Freeing releases strings or interfaces the event carried, so the second value handed out
        // is good as a number, not as a pointer.
        m_events->FreeEventParams(code, first, second);
        taken.emplace_back(code, second);
    }
    return taken;
}

bool SourceFailed(long code, LONG_PTR second) {
    return code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || (code == EC_DEVICE_LOST && second == 0);
}
void CaptureGraph::Pause() {
    if (m_control) m_control->Pause();
}
void CaptureGraph::Stop() {
    if (m_control) m_control->Stop();
}

// ---- A device's preview in a panel ----------------------------------------

bool BuildDevicePreview(CaptureGraph& graph, IMoniker* device, HWND panel, SIZE size, ComPtr<IBaseFilter>& source,
                        ComPtr<IBaseFilter>& renderer, HWND notifyWindow) {
    if (!device || !graph.Create(notifyWindow)) return false;
    IGraphBuilder* builder = graph.Graph();
    if (SUCCEEDED(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, source.PutVoid())))
        builder->AddFilter(source.Get(), FriendlyName(device).c_str());
    if (SUCCEEDED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer.PutVoid())))
        builder->AddFilter(renderer.Get(), L"VideoWindow");
    // The builder may put further filters between source and renderer, which is why teardown goes
    // through Clear rather than removing these two. On failure nothing is undone here.
    const bool rendered = source && renderer && graph.Builder() &&
                          SUCCEEDED(graph.Builder()->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, source.Get(),
                                                                  nullptr, renderer.Get()));
    if (!rendered) return false;
    if (ComPtr<IVideoWindow> window = renderer.As<IVideoWindow>(IID_IVideoWindow)) {
        // Owner, style and size are set before the window is made visible, so it first appears in
        // its place inside the panel.
        window->put_Owner(reinterpret_cast<OAHWND>(panel));
        window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        window->SetWindowPosition(0, 0, size.cx, size.cy);
        window->put_MessageDrain(reinterpret_cast<OAHWND>(panel));
        window->put_Visible(OATRUE);
    }
    return true;
}

std::wstring FilterName(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info))) return {};
    // QueryFilterInfo adds a reference to the graph it reports; keeping it would hold the graph
    // alive.
    if (info.pGraph) info.pGraph->Release();
    return info.achName;
}

void ReleaseDevicePreview(CaptureGraph& graph, ComPtr<IBaseFilter>& source, ComPtr<IBaseFilter>& renderer) {
    if (renderer) {
        if (ComPtr<IVideoWindow> window = renderer.As<IVideoWindow>(IID_IVideoWindow)) {
            // Hidden before it loses its owner, so the window does not show up on the desktop by
            // itself.
            window->put_Visible(OAFALSE);
            window->put_Owner(0);
        }
    }
    graph.Clear();
    graph.Release();
    renderer.Reset();
    source.Reset();
}

// ---- TForm1: the engine ---------------------------------------------------

}  // namespace qv::controller
