// A Wine prefix that opens files as a stock Windows does. Wine's DirectShow
// opens nearly any container through its GStreamer splitter, registered as a
// DirectShow filter; Windows has no such filter and no MP4 or MKV splitter
// at all. With that registration gone, DirectShow opens AVI, ASF, MPEG-1/2
// and WAV only, and compressed video inside AVI no more, while Media
// Foundation still reads MP4, MOV and MKV. Tests run so in a prefix of their
// own (QV_STOCK_WINDOWS set by the build), never in the shared one.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstdlib>
#include <string>

#include "platform/win/com_ptr.h"
#include "platform/win/dshow_pins.h"

namespace qv::test {

inline constexpr wchar_t kSplitterInstanceKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{F9D8D64E-A144-47DC-8EE0-F53498372C29}";

// The platform's Sample Grabber; the import libraries here lack its IDs.
inline constexpr CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr IID kIidSampleGrabber = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};

// Whether this process runs in the stock-Windows prefix the build made for it.
inline bool InStockWindowsPrefix() {
    const char* flag = std::getenv("QV_STOCK_WINDOWS");
    return flag && std::string(flag) == "1";
}

// Removes the splitter's registration (in this process's registry view);
// true when it is gone, also when it was gone before.
inline bool RemoveAnyContainerSplitter() {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, kSplitterInstanceKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Whether DirectShow can decode the file's video into 24-bit RGB (as the
// sink renderer takes it) with whatever filters are registered.
inline bool DirectShowDecodes(const std::wstring& path) {
    win::ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.PutVoid())))
        return false;
    win::ComPtr<IBaseFilter> source;
    if (FAILED(graph->AddSourceFilter(path.c_str(), L"Source", source.Put()))) return false;
    win::ComPtr<IBaseFilter> grabber;
    if (FAILED(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                grabber.PutVoid())))
        return false;
    AM_MEDIA_TYPE rgb{};
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    if (auto sample = grabber.As<ISampleGrabber>(kIidSampleGrabber)) sample->SetMediaType(&rgb);
    graph->AddFilter(grabber.Get(), L"Grabber");
    const win::ComPtr<IPin> input = win::NthPin(grabber.Get(), PINDIR_INPUT);
    win::ComPtr<IEnumPins> pins;
    if (!input || FAILED(source->EnumPins(pins.Put()))) return false;
    win::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK)
        if (SUCCEEDED(graph->Connect(pin.Get(), input.Get()))) return true;
    return false;
}

}  // namespace qv::test
