#include "controller/graph_player.h"

#include <uuids.h>

#include "core/playback/playback_rules.h"
#include "filter/base/media_type.h"
#include "filter/class_ids.h"
#include "platform/win/device_monikers.h"
#include "platform/win/dshow_pins.h"
#include "platform/win/strings.h"

namespace qv::controller {

using win::ComPtr;

namespace {

// A webcam gives 640 x 480 when it offers that size; otherwise it keeps its own format.
void Choose640x480(IBaseFilter* device) {
    const ComPtr<IPin> pin = win::NthPin(device, PINDIR_OUTPUT);
    ComPtr<IEnumMediaTypes> types;
    if (!pin || FAILED(pin->EnumMediaTypes(types.Put())) || !types) return;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK && type) {
        const bool wanted = type->formattype == FORMAT_VideoInfo && type->pbFormat &&
                            type->cbFormat >= sizeof(VIDEOINFOHEADER) &&
                            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth == 640 &&
                            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biHeight == 480;
        if (wanted) {
            if (ComPtr<IAMStreamConfig> config = pin.As<IAMStreamConfig>(IID_IAMStreamConfig)) config->SetFormat(type);
            ds::DeleteMediaType(type);
            return;
        }
        ds::DeleteMediaType(type);
        type = nullptr;
    }
}

}  // namespace

GraphPlayer::GraphPlayer(HWND notifyWindow) : m_notifyWindow(notifyWindow) {
    CoCreateInstance(CLSID_QuorvellineSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_sink.PutVoid());
    m_graph.Create(m_notifyWindow);
}

GraphPlayer::~GraphPlayer() { Release(); }

bool GraphPlayer::OpenFile(const std::wstring& path) {
    Stop();
    if (!m_graph.Create(m_notifyWindow) || !m_sink) return false;
    IGraphBuilder* graph = m_graph.Graph();
    graph->AddFilter(m_sink.Get(), kSinkFilterName);
    ComPtr<IBaseFilter> source;
    graph->AddSourceFilter(path.c_str(), L"Source", source.Put());
    const ComPtr<IPin> output = TakesRawVideoPin(win::U16(path)) ? win::PinNamed(source.Get(), L"Raw Video 1")
                                                                 : win::NthPin(source.Get(), PINDIR_OUTPUT, 0);
    const ComPtr<IPin> input = win::NthPin(m_sink.Get(), PINDIR_INPUT, 0);
    // Only the video reaches the sink: audio is never rendered.
    if (!output || !input || FAILED(graph->Connect(output.Get(), input.Get()))) {
        m_graph.Clear();
        return false;
    }
    // The graph keeps no clock for filters added after an earlier run:
    // without one the sink would render the whole file at decoding speed.
    graph->SetDefaultSyncSource();
    // Cued first: a graph that was run before may otherwise take its old
    // stream time for the new file and find every frame late.
    m_graph.Pause();
    m_graph.SetPositionMs(0);
    m_open = true;
    return true;
}

bool GraphPlayer::OpenDevice(IMoniker* device) {
    Stop();
    m_graph.Release();
    m_device.Reset();
    if (!m_graph.Create(m_notifyWindow)) return false;
    IGraphBuilder* graph = m_graph.Graph();
    if (device && SUCCEEDED(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, m_device.PutVoid())))
        graph->AddFilter(m_device.Get(), win::FriendlyName(device).c_str());
    Choose640x480(m_device.Get());
    if (m_sink) graph->AddFilter(m_sink.Get(), kSinkFilterName);
    const bool rendered = m_device && m_sink && m_graph.Builder() &&
                          SUCCEEDED(m_graph.Builder()->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, m_device.Get(),
                                                                    nullptr, m_sink.Get()));
    graph->SetDefaultSyncSource();
    m_open = rendered;
    return rendered;
}

bool GraphPlayer::Run() { return m_open && m_graph.Run(); }

void GraphPlayer::Pause() { m_graph.Pause(); }

void GraphPlayer::Stop() {
    m_open = false;
    if (!m_graph.Exists()) return;
    m_graph.SetPositionMs(0);
    m_graph.Stop();
    m_graph.Clear();
}

Player::State GraphPlayer::CurrentState() {
    if (!m_graph.Exists()) return State::kStopped;
    switch (m_graph.State()) {
    case State_Running: return State::kRunning;
    case State_Paused: return State::kPaused;
    default: return State::kStopped;
    }
}

std::vector<Player::Event> GraphPlayer::TakeEvents() {
    std::vector<Event> events;
    for (const auto& [code, second] : m_graph.TakeEvents()) {
        // A source that stops with an error ends its entry as a failed one.
        if (SourceFailed(code, second)) events.push_back(Event::kFailed);
        if (code == EC_COMPLETE) events.push_back(Event::kEnded);
    }
    return events;
}

void GraphPlayer::Release() {
    Stop();
    m_graph.Release();
    m_device.Reset();
}

}  // namespace qv::controller
