// Files and webcams played through a DirectShow graph: the source (a file's
// source filter, or the webcam's capture filter) connected to the sink
// renderer, which writes each frame into the channel when it is due.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "controller/capture_graph.h"
#include "controller/player.h"
#include "platform/win/com_ptr.h"

namespace qv::controller {

class GraphPlayer final : public Player {
public:
    // The graph tells `notifyWindow` of its events from the start on; the
    // sink renderer is made once, from the registered filter module.
    explicit GraphPlayer(HWND notifyWindow);
    ~GraphPlayer() override;
    GraphPlayer(const GraphPlayer&) = delete;
    GraphPlayer& operator=(const GraphPlayer&) = delete;

    bool HasSink() const { return static_cast<bool>(m_sink); }

    bool OpenFile(const std::wstring& path) override;
    // The webcam's preview stream, at 640 x 480 where it offers that size,
    // put into the graph under its friendly name; the graph is made anew, so
    // nothing of an earlier start holds the device.
    bool OpenDevice(IMoniker* device);
    bool Run() override;
    void Pause() override;
    void Stop() override;
    State CurrentState() override;
    bool IsOpen() const override { return m_open; }
    std::vector<Event> TakeEvents() override;

    int64_t PositionMs() override { return m_graph.PositionMs(); }
    int64_t DurationMs() override { return m_graph.DurationMs(); }
    void SetPositionMs(int64_t position) override { m_graph.SetPositionMs(position); }

    // Lets go of the graph itself, at the program's end.
    void Release();

private:
    HWND m_notifyWindow;
    CaptureGraph m_graph;
    win::ComPtr<IBaseFilter> m_sink;
    win::ComPtr<IBaseFilter> m_device;  // the webcam of a device start
    bool m_open = false;
};

}  // namespace qv::controller
