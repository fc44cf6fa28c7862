// One kind of start, again and again, in a process of its own: where the
// controller's memory goes when a playlist loops. Each loop opens the file,
// plays it to its end and lets go of it; every 50 loops the process's
// private bytes and handles are printed.
//
//   qv_player_loop_bench reader FILE LOOPS   the Media Foundation player
//   qv_player_loop_bench graph FILE LOOPS    the DirectShow player and its sink (registered)
//   qv_player_loop_bench bare FILE LOOPS     the platform alone: a graph from the file's
//                                            source to the Null Renderer, none of our code
//   qv_player_loop_bench preview NAME LOOPS  the main window's preview graph of the video
//                                            input device NAME, in a hidden panel
#include <windows.h>
#include <dshow.h>
#include <psapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "channel/shared_bitmap_win.h"
#include "controller/graph_player.h"
#include "controller/reader_player.h"
#include "controller/capture_graph.h"
#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "platform/win/dshow_pins.h"
#include "tests/support/process_counts_win.h"
#include "tests/support/stock_windows_win.h"

namespace {

using qv::controller::Player;
using qv::win::ComPtr;

constexpr CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

void PlayToEnd(Player& player, const std::wstring& file) {
    if (!player.OpenFile(file) || !player.Run()) {
        std::printf("not opened\n");
        return;
    }
    const ULONGLONG give = GetTickCount64() + 30000;
    while (GetTickCount64() < give) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (!player.TakeEvents().empty()) break;
        Sleep(5);
    }
    player.Stop();
}

void BareGraph(const std::wstring& file) {
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.PutVoid())))
        return;
    ComPtr<IBaseFilter> source, grabber, renderer;
    graph->AddSourceFilter(file.c_str(), L"Source", source.Put());
    // 24-bit RGB, as the sink takes it, then nothing.
    CoCreateInstance(qv::test::kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     grabber.PutVoid());
    AM_MEDIA_TYPE rgb{};
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    if (auto sample = grabber.As<ISampleGrabber>(qv::test::kIidSampleGrabber)) sample->SetMediaType(&rgb);
    graph->AddFilter(grabber.Get(), L"Grabber");
    CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.PutVoid());
    graph->AddFilter(renderer.Get(), L"Null");
    const ComPtr<IPin> output = qv::win::NthPin(source.Get(), PINDIR_OUTPUT);
    if (!output || FAILED(graph->Connect(output.Get(), qv::win::NthPin(grabber.Get(), PINDIR_INPUT).Get())) ||
        FAILED(graph->Connect(qv::win::NthPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                              qv::win::NthPin(renderer.Get(), PINDIR_INPUT).Get())))
        return;
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    control->Run();
    long code = 0;
    events->WaitForCompletion(30000, &code);
    control->Stop();
}

// The preview graph as the main window builds it at every start: the device
// rendered into the platform's video renderer inside a panel, run, released.
void Preview(const std::wstring& name, HWND panel) {
    for (const ComPtr<IMoniker>& device : qv::win::DeviceMonikers()) {
        if (qv::win::FriendlyName(device.Get()) != name) continue;
        qv::controller::CaptureGraph graph;
        ComPtr<IBaseFilter> source, renderer;
        if (qv::controller::BuildDevicePreview(graph, device.Get(), panel, SIZE{320, 240}, source, renderer))
            graph.Run();
        qv::controller::ReleaseDevicePreview(graph, source, renderer);
        return;
    }
    std::printf("no device %ls\n", name.c_str());
}

void Print(int loop) {
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    const qv::test::ProcessCounts counts = qv::test::CountsNow();
    std::printf("loop %5d  private %8.1f MB  handles %5lu  GDI %4lu  threads %3lu\n", loop,
                static_cast<double>(memory.PrivateUsage) / (1024.0 * 1024.0), counts.handles, counts.gdi,
                counts.threads);
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::printf("usage: qv_player_loop_bench reader|graph|bare FILE LOOPS\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring kind = argv[1], file = argv[2];
    const int loops = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    {
        qv::TSharedBitmap channel(L"QuorvellinePlayerLoopBench", qv::kFrameSectionSize, false);
        std::unique_ptr<Player> player;
        if (kind == L"reader") player = std::make_unique<qv::controller::ReaderPlayer>(channel, nullptr);
        if (kind == L"graph") player = std::make_unique<qv::controller::GraphPlayer>(nullptr);
        HWND panel = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        std::map<std::wstring, int> kindsBefore;
        for (int loop = 0; loop <= loops; ++loop) {
            if (loop == 1) kindsBefore = qv::test::HandleKinds();
            if (loop % 50 == 0) Print(loop);
            if (player) {
                PlayToEnd(*player, file);
            } else if (kind == L"preview") {
                Preview(file, panel);
            } else {
                BareGraph(file);
            }
        }
        DestroyWindow(panel);
        for (const auto& [kind, count] : qv::test::HandleKinds())
            if (count != kindsBefore[kind]) std::printf("  %ls: %d after loop 1, %d now\n", kind.c_str(), kindsBefore[kind], count);
    }
    CoUninitialize();
    return 0;
}
