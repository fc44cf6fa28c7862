// A capture client of our own that opens the virtual camera the way a typical
// video-call program does: it finds "Quorvelline" through the system device
// enumerator, binds the moniker, reads the capabilities, sets a format through
// IAMStreamConfig, connects the pin through the capture graph builder to the
// platform's Sample Grabber and Null Renderer, runs, and collects frames with
// their time stamps.
//
//   capture_client key=value ...
//     size=WxH        capability to choose (default: the first)
//     subtype=NAME    RGB24, I420 or YUY2: the capability's layout too (default: any);
//                     saved bitmaps and probes are the frames converted back to 24 bits
//     avg=N           AvgTimePerFrame to set with it (default: the capability's)
//     frames=N        frames to collect per run (default 5)
//     runs=N          stop and run again this many times in all (default 1)
//     builder=capture|preview|direct   how the pin is connected (default capture)
//     reformat=WxH    after connecting, SetFormat on the connected pin
//     cameras=2       a second camera in this process, at size2=WxH
//     out=PATH        writes PATH.txt ("camera C WIDTH HEIGHT AVG SUBTYPE" per camera, then
//                     "frame C RUN INDEX TIMEHR START STOP BYTES SYNC TICK" per frame) and, with save=1,
//                     PATH_<camera>_<run>_<frame>.bmp
//     signal=NAME     sets the event NAME after every frame of camera 0
//     timeout=MS      per run (default 20000)
//     stats=1         prints frames per second and CPU time per frame
//     probe=1         writes "probe C RUN INDEX RRGGBB ..." after each frame line: the colours
//                     at the points of tests/support/frame_patterns.h; "probe C RUN INDEX unread"
//                     for a frame whose picture could not be read
//     stop=NAME       a run also ends, with the frames it has, when the event NAME is set
//     summary=1       keeps no frame lines (for long runs): writes "summary C FRAMES LARGESTGAPMS"
//                     per camera instead
//     mark=1          writes "mark C RUN INDEX NUMBER COUNTER" after each frame line that carries a
//                     frame number (tests/support/frame_mark.h): the number, and the performance
//                     counter when the sample arrived
// Exit code 0 when every camera delivered its frames of every run and every
// file asked for was written.
#include <windows.h>
#include <control.h>
#include <dshow.h>
#include <qedit.h>
#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "filter/media_subtypes.h"
#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "platform/win/dshow_pins.h"
#include "platform/win/unique_handle.h"
#include "tests/support/frame_mark.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/yuv_pictures.h"

namespace {

using qv::win::ComPtr;
using qv::win::NthPin;

bool g_verbose = false;
void Step(const char* what) {
    if (g_verbose) std::fprintf(stderr, "capture_client: %s\n", what), std::fflush(stderr);
}

// The platform's Sample Grabber and Null Renderer and the grabber's interfaces.
constexpr CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr IID kIidSampleGrabber = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
constexpr IID kIidSampleGrabberCB = {0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};

enum Exit : int {
    kOk = 0,
    kUsage = 2,
    kNoDevice = 10,
    kBindFailed = 11,
    kFormatFailed = 12,
    kConnectFailed = 13,
    kRunFailed = 14,
    kTooFewFrames = 15,
    kNotReleased = 16,
    kOutputFailed = 17,
};

struct Options {
    std::map<std::wstring, std::wstring> values;
    std::wstring Get(const wchar_t* key, const wchar_t* fallback = L"") const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    long Number(const wchar_t* key, long fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : std::wcstol(it->second.c_str(), nullptr, 10);
    }
};

bool ParseSize(const std::wstring& text, long& width, long& height) {
    return std::swscanf(text.c_str(), L"%ldx%ld", &width, &height) == 2;
}

// The layouts the camera offers, by the names the options and the report use.
struct Layout {
    const wchar_t* name;
    const GUID* subtype;
};
const Layout kLayouts[] = {{L"RGB24", &MEDIASUBTYPE_RGB24}, {L"I420", &qv::kMediaSubtypeI420},
                           {L"YUY2", &MEDIASUBTYPE_YUY2}};

const Layout* LayoutOf(const GUID& subtype) {
    for (const Layout& layout : kLayouts)
        if (*layout.subtype == subtype) return &layout;
    return nullptr;
}

struct Frame {
    int run = 0;
    long index = 0;
    HRESULT timeResult = S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    long bytes = 0;
    bool syncPoint = false;
    ULONGLONG tick = 0;  // arrival, milliseconds
    std::vector<BYTE> data;
    bool probed = false;
    qv::test::ProbeSamples probes{};
    LONGLONG counter = 0;  // arrival, performance counter
    std::optional<uint32_t> mark;
};

// Receives every sample on the camera's streaming thread.
class TGrabberCallback final : public ISampleGrabberCB {
public:
    TGrabberCallback(bool keepData, HANDLE signal, HANDLE stop = nullptr, bool summaryOnly = false)
        : m_keepData(keepData), m_summaryOnly(summaryOnly), m_signal(signal), m_stop(stop) {
        m_arrived.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == kIidSampleGrabberCB) {
            *object = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack of main, longer than every graph.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        if (!sample) return S_OK;
        Frame frame;
        frame.tick = GetTickCount64();
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        frame.counter = counter.QuadPart;
        frame.timeResult = sample->GetTime(&frame.start, &frame.stop);
        frame.bytes = sample->GetActualDataLength();
        frame.syncPoint = sample->IsSyncPoint() == S_OK;
        // The picture as 24-bit rows, whatever the layout.
        BYTE* data = nullptr;
        std::span<const BYTE> picture;
        std::vector<BYTE> converted;
        if ((m_keepData || m_probe || m_mark) && SUCCEEDED(sample->GetPointer(&data)) && data && frame.bytes > 0) {
            picture = {data, static_cast<size_t>(frame.bytes)};
            if (m_layout != kRgb24) {
                converted = qv::test::YuvToDib(
                    m_layout == kI420 ? qv::test::YuvLayout::I420 : qv::test::YuvLayout::Yuy2, picture, m_width,
                    m_height);
                picture = converted;
            }
        }
        if (m_keepData && !picture.empty()) frame.data.assign(picture.begin(), picture.end());
        // Sampled here, so that long runs keep a few bytes per frame.
        if (m_probe && !picture.empty()) {
            frame.probes = qv::test::SampleDib(picture, m_width, m_height);
            frame.probed = true;
        }
        if (m_mark && !picture.empty()) frame.mark = qv::test::ReadFrameMark(picture, m_width, m_height);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Frames that arrive between the last wanted one and the end of
            // collecting belong to no run.
            if (!m_collecting || m_runFrames >= m_wanted) return S_OK;
            frame.run = m_run;
            frame.index = static_cast<long>(m_runFrames++);
            if (m_runFrames == 1) m_firstTick = GetTickCount64(), GetProcessTimes(GetCurrentProcess(), &m_c, &m_e, &m_k0, &m_u0);
            if (m_runFrames == m_wanted) {
                m_lastTick = GetTickCount64();
                GetProcessTimes(GetCurrentProcess(), &m_c, &m_e, &m_k1, &m_u1);
            }
            if (m_runFrames > 1) m_largestGap = std::max(m_largestGap, frame.tick - m_previousTick);
            m_previousTick = frame.tick;
            if (!m_summaryOnly) m_frames.push_back(std::move(frame));
        }
        if (m_signal) SetEvent(m_signal);
        SetEvent(m_arrived.Get());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return S_OK; }

    // The frames' size and layout, and whether they get their probe colours;
    // set before the graph runs.
    void Frames(long width, long height, const GUID& subtype, bool probe, bool mark) {
        m_width = static_cast<int>(width);
        m_height = static_cast<int>(height);
        m_layout = subtype == qv::kMediaSubtypeI420 ? kI420 : subtype == MEDIASUBTYPE_YUY2 ? kYuy2 : kRgb24;
        m_probe = probe;
        m_mark = mark;
    }

    void StartRun(int run, size_t wanted) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_run = run;
        m_runFrames = 0;
        m_wanted = wanted;
        m_collecting = true;
    }
    void StopCollecting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_collecting = false;
    }
    // Waits until the run has its frames; false on the time-out.
    bool WaitForFrames(DWORD timeoutMs) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_runFrames >= m_wanted) return true;
            }
            const ULONGLONG now = GetTickCount64();
            if (now >= end) return false;
            const HANDLE events[] = {m_arrived.Get(), m_stop};
            if (WaitForMultipleObjects(m_stop ? 2 : 1, events, FALSE, static_cast<DWORD>(end - now)) ==
                WAIT_OBJECT_0 + 1)
                return true;
        }
    }
    // Frames of the last run and the largest gap between two of them, in milliseconds.
    void Summary(size_t& frames, ULONGLONG& largestGap) {
        std::lock_guard<std::mutex> lock(m_mutex);
        frames = m_runFrames;
        largestGap = m_largestGap;
    }
    std::vector<Frame> TakeFrames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_frames);
    }
    // Seconds and CPU seconds between the first and the last wanted frame of the last run.
    void Stats(double& seconds, double& cpuSeconds) {
        auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        seconds = static_cast<double>(m_lastTick - m_firstTick) / 1000.0;
        cpuSeconds = static_cast<double>((value(m_k1) - value(m_k0)) + (value(m_u1) - value(m_u0))) / 1e7;
    }

private:
    bool m_keepData;
    bool m_summaryOnly;
    HANDLE m_signal;
    HANDLE m_stop;
    enum { kRgb24, kI420, kYuy2 } m_layout = kRgb24;
    int m_width = 0, m_height = 0;
    bool m_probe = false;
    bool m_mark = false;
    qv::win::UniqueHandle m_arrived;
    std::mutex m_mutex;
    bool m_collecting = false;
    int m_run = 0;
    size_t m_runFrames = 0;
    size_t m_wanted = 0;
    std::vector<Frame> m_frames;
    ULONGLONG m_firstTick = 0, m_lastTick = 0;
    ULONGLONG m_previousTick = 0, m_largestGap = 0;
    FILETIME m_c{}, m_e{}, m_k0{}, m_u0{}, m_k1{}, m_u1{};
};

void FreeType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    if (type->pbFormat) CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
}

// The first device of the video input category whose friendly name is `name`.
ComPtr<IMoniker> FindDevice(const wchar_t* name) {
    for (const ComPtr<IMoniker>& moniker : qv::win::DeviceMonikers())
        if (qv::win::FriendlyName(moniker.Get()) == name) return moniker;
    return {};
}

// One camera with its graph: camera, Sample Grabber, Null Renderer.
struct TCameraChain {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> camera;
    ComPtr<IPin> output;
    ComPtr<IAMStreamConfig> config;
    ComPtr<IMediaControl> control;
    long width = 0;
    long height = 0;
    REFERENCE_TIME avg = 0;
    GUID subtype = GUID_NULL;
};

int Build(TCameraChain& chain, IMoniker* moniker, const std::wstring& size, const std::wstring& subtype, long avg,
          const std::wstring& builder, TGrabberCallback& callback) {
    Step("bind");
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, chain.camera.PutVoid()))) return kBindFailed;
    chain.output = NthPin(chain.camera.Get(), PINDIR_OUTPUT);
    if (!chain.output || FAILED(chain.output->QueryInterface(IID_IAMStreamConfig, chain.config.PutVoid())))
        return kFormatFailed;

    // Choose a capability as clients do: walk them all and take the wanted size.
    int count = 0, capsSize = 0;
    if (FAILED(chain.config->GetNumberOfCapabilities(&count, &capsSize)) || capsSize != sizeof(VIDEO_STREAM_CONFIG_CAPS))
        return kFormatFailed;
    long wantedWidth = 0, wantedHeight = 0;
    const bool sized = ParseSize(size, wantedWidth, wantedHeight);
    AM_MEDIA_TYPE* chosen = nullptr;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (chain.config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || !type) continue;
        const auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        const Layout* layout = LayoutOf(type->subtype);
        const bool wanted =
            (!sized || (info->bmiHeader.biWidth == wantedWidth && info->bmiHeader.biHeight == wantedHeight)) &&
            (subtype.empty() || (layout && subtype == layout->name));
        if (wanted && !chosen) {
            chosen = type;
        } else {
            FreeType(type);
        }
    }
    if (!chosen) return kFormatFailed;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat);
    if (avg >= 0) info->AvgTimePerFrame = avg;
    const GUID chosenSubtype = chosen->subtype;
    const HRESULT formatResult = chain.config->SetFormat(chosen);
    FreeType(chosen);
    if (FAILED(formatResult)) return kFormatFailed;

    Step("graph");
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                chain.graph.PutVoid())))
        return kConnectFailed;
    ComPtr<IBaseFilter> grabberFilter, nullRenderer;
    ComPtr<ISampleGrabber> grabber;
    if (FAILED(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                grabberFilter.PutVoid())) ||
        FAILED(grabberFilter->QueryInterface(kIidSampleGrabber, grabber.PutVoid())) ||
        FAILED(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                nullRenderer.PutVoid())))
        return kConnectFailed;
    AM_MEDIA_TYPE grabType{};
    grabType.majortype = MEDIATYPE_Video;
    grabType.subtype = chosenSubtype;
    grabber->SetMediaType(&grabType);
    grabber->SetBufferSamples(FALSE);
    grabber->SetOneShot(FALSE);
    grabber->SetCallback(&callback, 0);
    if (FAILED(chain.graph->AddFilter(chain.camera.Get(), L"Quorvelline")) ||
        FAILED(chain.graph->AddFilter(grabberFilter.Get(), L"Grabber")) ||
        FAILED(chain.graph->AddFilter(nullRenderer.Get(), L"Null")))
        return kConnectFailed;

    Step("connect");
    HRESULT hr = E_FAIL;
    if (builder == L"direct") {
        ComPtr<IPin> grabIn = NthPin(grabberFilter.Get(), PINDIR_INPUT);
        ComPtr<IPin> grabOut = NthPin(grabberFilter.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> nullIn = NthPin(nullRenderer.Get(), PINDIR_INPUT);
        hr = chain.graph->Connect(chain.output.Get(), grabIn.Get());
        if (SUCCEEDED(hr)) hr = chain.graph->Connect(grabOut.Get(), nullIn.Get());
    } else {
        ComPtr<ICaptureGraphBuilder2> capture;
        if (SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ICaptureGraphBuilder2, capture.PutVoid())) &&
            SUCCEEDED(capture->SetFiltergraph(chain.graph.Get()))) {
            const GUID& category = builder == L"preview" ? PIN_CATEGORY_PREVIEW : PIN_CATEGORY_CAPTURE;
            hr = capture->RenderStream(&category, &MEDIATYPE_Video, chain.camera.Get(), grabberFilter.Get(),
                                       nullRenderer.Get());
        }
    }
    if (FAILED(hr)) {
        std::fwprintf(stderr, L"connect failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return kConnectFailed;
    }
    if (g_verbose) {
        ComPtr<IEnumFilters> filters;
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(chain.graph->EnumFilters(filters.Put())))
            while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
                FILTER_INFO filterInfo{};
                filter->QueryFilterInfo(&filterInfo);
                if (filterInfo.pGraph) filterInfo.pGraph->Release();
                CLSID id{};
                filter->GetClassID(&id);
                wchar_t text[64] = {};
                StringFromGUID2(id, text, 64);
                std::fwprintf(stderr, L"capture_client: filter %ls %ls\n", filterInfo.achName, text);
            }
    }
    if (FAILED(chain.graph->QueryInterface(IID_IMediaControl, chain.control.PutVoid()))) return kRunFailed;
    return kOk;
}

// The camera pin's connection type, as the frames will have it.
void ReadConnection(TCameraChain& chain) {
    AM_MEDIA_TYPE type{};
    if (chain.output->ConnectionMediaType(&type) == S_OK && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
        chain.width = info->bmiHeader.biWidth;
        chain.height = info->bmiHeader.biHeight;
        chain.avg = info->AvgTimePerFrame;
        chain.subtype = type.subtype;
    }
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
}

// False when the file could not be written whole.
bool SaveBitmap(const std::wstring& path, const Frame& frame, long width, long height) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(frame.data.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    bool written = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1 &&
                   std::fwrite(frame.data.data(), 1, frame.data.size(), out) == frame.data.size();
    written = std::fclose(out) == 0 && written;
    return written && !frame.data.empty();
}

int Run(const Options& options) {
    const long frames = options.Number(L"frames", 5);
    const long runs = options.Number(L"runs", 1);
    const long cameras = options.Number(L"cameras", 1);
    const DWORD timeout = static_cast<DWORD>(options.Number(L"timeout", 20000));
    const std::wstring out = options.Get(L"out");
    const bool save = options.Number(L"save", 0) != 0;
    if (frames <= 0 || runs <= 0 || cameras < 1 || cameras > 2) return kUsage;

    qv::win::UniqueHandle signal;
    if (!options.Get(L"signal").empty()) signal.Reset(CreateEventW(nullptr, FALSE, FALSE, options.Get(L"signal").c_str()));
    qv::win::UniqueHandle stop;
    if (!options.Get(L"stop").empty()) stop.Reset(CreateEventW(nullptr, TRUE, FALSE, options.Get(L"stop").c_str()));
    const bool probe = options.Number(L"probe", 0) != 0;
    const bool mark = options.Number(L"mark", 0) != 0;
    const bool summary = options.Number(L"summary", 0) != 0;

    g_verbose = options.Number(L"verbose", 0) != 0;
    Step("enumerate");
    ComPtr<IMoniker> moniker = FindDevice(L"Quorvelline");
    if (!moniker) return kNoDevice;

    std::vector<std::unique_ptr<TGrabberCallback>> callbacks;
    std::vector<TCameraChain> chains(static_cast<size_t>(cameras));
    for (long c = 0; c < cameras; ++c) {
        callbacks.push_back(
            std::make_unique<TGrabberCallback>(save, c == 0 ? signal.Get() : nullptr, stop.Get(), summary));
        const std::wstring size = options.Get(c == 0 ? L"size" : L"size2");
        const int built = Build(chains[static_cast<size_t>(c)], moniker.Get(), size, options.Get(L"subtype"),
                                options.Number(L"avg", -1), options.Get(L"builder", L"capture"), *callbacks.back());
        if (built != kOk) return built;
    }
    if (!options.Get(L"reformat").empty()) {
        long w = 0, h = 0;
        AM_MEDIA_TYPE* type = nullptr;
        if (!ParseSize(options.Get(L"reformat"), w, h) || FAILED(chains[0].config->GetFormat(&type)) || !type)
            return kFormatFailed;
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        info->bmiHeader.biWidth = w;
        info->bmiHeader.biHeight = h;
        const HRESULT hr = chains[0].config->SetFormat(type);
        FreeType(type);
        if (FAILED(hr)) return kFormatFailed;
    }
    for (long c = 0; c < cameras; ++c) {
        TCameraChain& chain = chains[static_cast<size_t>(c)];
        ReadConnection(chain);
        callbacks[static_cast<size_t>(c)]->Frames(chain.width, chain.height, chain.subtype, probe, mark);
    }

    int result = kOk;
    for (int run = 0; run < runs && result == kOk; ++run) {
        for (long c = 0; c < cameras; ++c) callbacks[static_cast<size_t>(c)]->StartRun(run, static_cast<size_t>(frames));
        Step("run");
        for (auto& chain : chains)
            if (FAILED(chain.control->Run())) result = kRunFailed;
        Step("wait");
        for (auto& callback : callbacks)
            if (result == kOk && !callback->WaitForFrames(timeout)) result = kTooFewFrames;
        for (auto& callback : callbacks) callback->StopCollecting();
        Step("stop");
        for (auto& chain : chains) chain.control->Stop();
    }
    Step("report");

    FILE* report = out.empty() ? nullptr : _wfopen((out + L".txt").c_str(), L"w");
    if (!out.empty() && !report && result == kOk) result = kOutputFailed;
    for (long c = 0; c < cameras; ++c) {
        const TCameraChain& chain = chains[static_cast<size_t>(c)];
        const Layout* layout = LayoutOf(chain.subtype);
        if (report)
            std::fprintf(report, "camera %ld %ld %ld %lld %ls\n", c, chain.width, chain.height, chain.avg,
                         layout ? layout->name : L"other");
        if (report && summary) {
            size_t delivered = 0;
            ULONGLONG largestGap = 0;
            callbacks[static_cast<size_t>(c)]->Summary(delivered, largestGap);
            std::fprintf(report, "summary %ld %zu %llu\n", c, delivered, largestGap);
        }
        for (const Frame& frame : callbacks[static_cast<size_t>(c)]->TakeFrames()) {
            if (report)
                std::fprintf(report, "frame %ld %d %ld %ld %lld %lld %ld %d %llu\n", c, frame.run, frame.index,
                             static_cast<long>(frame.timeResult), frame.start, frame.stop, frame.bytes,
                             frame.syncPoint ? 1 : 0, frame.tick);
            if (report && frame.mark)
                std::fprintf(report, "mark %ld %d %ld %lu %lld\n", c, frame.run, frame.index,
                             static_cast<unsigned long>(*frame.mark), frame.counter);
            if (report && probe) {
                std::fprintf(report, "probe %ld %d %ld", c, frame.run, frame.index);
                if (!frame.probed) std::fprintf(report, " unread");
                for (size_t i = 0; frame.probed && i < frame.probes.size(); ++i) {
                    const qv::test::Rgb& colour = frame.probes[i];
                    std::fprintf(report, " %02X%02X%02X", colour.r & 0xFF, colour.g & 0xFF, colour.b & 0xFF);
                }
                std::fprintf(report, "\n");
            }
            // A frame whose picture could not be read has nothing to save:
            // the run fails rather than leave a bitmap missing.
            if (save && !out.empty() &&
                !SaveBitmap(out + L"_" + std::to_wstring(c) + L"_" + std::to_wstring(frame.run) + L"_" +
                                std::to_wstring(frame.index) + L".bmp",
                            frame, chain.width, chain.height) &&
                result == kOk)
                result = kOutputFailed;
        }
    }
    if (report && std::fclose(report) != 0 && result == kOk) result = kOutputFailed;
    if (options.Number(L"stats", 0) != 0) {
        double seconds = 0, cpu = 0;
        callbacks[0]->Stats(seconds, cpu);
        const double intervals = static_cast<double>(frames - 1);
        std::printf("size %ldx%ld avg %lld: %ld frames, %.2f frames per second, %.2f ms CPU per frame (%.1f%% of one core)\n",
                    chains[0].width, chains[0].height, chains[0].avg, frames,
                    seconds > 0 ? intervals / seconds : 0.0, intervals > 0 ? cpu * 1000.0 / intervals : 0.0,
                    seconds > 0 ? 100.0 * cpu / seconds : 0.0);
        std::fflush(stdout);
    }

    Step("teardown");
    // Tear down as clients do; the camera must go with its last reference.
    for (auto& chain : chains) {
        IBaseFilter* camera = chain.camera.Get();
        camera->AddRef();
        chain.graph->RemoveFilter(camera);
        chain.control.Reset();
        chain.config.Reset();
        chain.output.Reset();
        chain.graph.Reset();
        chain.camera.Reset();
        if (camera->Release() != 0 && result == kOk) result = kNotReleased;
    }
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const size_t equals = argument.find(L'=');
        if (equals == std::wstring::npos) return kUsage;
        options.values[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return kUsage;
    int result = kUsage;
    try {
        result = Run(options);
    } catch (...) {
        result = kUsage;
    }
    CoUninitialize();
    return result;
}
