// The camera's format side, driven in this process without the registry:
// what a client reads and sets through the pin, IAMStreamConfig and
// IKsPropertySet, and the buffers it asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

#include "filter/base/media_type.h"
#include "filter/class_ids.h"
#include "filter/memory_camera.h"
#include "platform/win/com_ptr.h"
#include "platform/win/dshow_pins.h"

namespace qv {
namespace {

using win::ComPtr;

constexpr CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

struct OwnedType {
    AM_MEDIA_TYPE* type = nullptr;
    ~OwnedType() { ds::DeleteMediaType(type); }
    const VIDEOINFOHEADER& Info() const { return *reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat); }
};

// 320 x 240 RGB24 with biSizeImage and lSampleSize left at 0.
bool MakeZeroSized(AM_MEDIA_TYPE& type) {
    type = AM_MEDIA_TYPE{};
    type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!type.pbFormat) return false;
    std::memset(type.pbFormat, 0, sizeof(VIDEOINFOHEADER));
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    return true;
}

// A camera made as the class factory makes it; the test holds its one reference.
class CameraFormat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        HRESULT hr = E_FAIL;
        m_source = new MemoryCameraSource(L"Quorvelline", nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        m_source->NonDelegatingAddRef();
        m_pin = m_source->Pin();
        ASSERT_NE(m_pin, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pin->QueryInterface(IID_IAMStreamConfig, m_config.PutVoid())));
    }
    void TearDown() override {
        m_config.Reset();
        if (m_source) {
            EXPECT_EQ(m_source->NonDelegatingRelease(), 0u);
        }
        CoUninitialize();
    }

    OwnedType Format() {
        OwnedType result;
        EXPECT_EQ(m_config->GetFormat(&result.type), S_OK);
        return result;
    }
    // SetFormat with the current type changed to this size and duration.
    HRESULT SetFormat(LONG width, LONG height, REFERENCE_TIME duration = kDefaultFrameDuration) {
        OwnedType type = Format();
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.type->pbFormat);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->AvgTimePerFrame = duration;
        return m_config->SetFormat(type.type);
    }

    MemoryCameraSource* m_source = nullptr;
    MemoryCameraPin* m_pin = nullptr;
    ComPtr<IAMStreamConfig> m_config;
};

TEST_F(CameraFormat, FreshCameraIs320x240At25FramesPerSecond) {
    const OwnedType type = Format();
    EXPECT_EQ(type.type->majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.type->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(type.type->formattype, FORMAT_VideoInfo);
    EXPECT_TRUE(type.type->bFixedSizeSamples);
    EXPECT_FALSE(type.type->bTemporalCompression);
    EXPECT_EQ(type.type->lSampleSize, 230400u);
    EXPECT_EQ(type.type->cbFormat, 1128u);
    EXPECT_EQ(type.Info().bmiHeader.biWidth, 320);
    EXPECT_EQ(type.Info().bmiHeader.biHeight, 240);
    EXPECT_EQ(type.Info().bmiHeader.biBitCount, 24);
    EXPECT_EQ(type.Info().bmiHeader.biSizeImage, 230400u);
    EXPECT_EQ(type.Info().AvgTimePerFrame, 400000);

    PIN_INFO info{};
    ASSERT_EQ(m_pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Virtual");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    info.pFilter->Release();
    EXPECT_EQ(m_pin->Notify(nullptr, Quality{}), E_FAIL);
}

TEST_F(CameraFormat, EnumeratesCurrentTypeThenTheNineSizes) {
    ASSERT_EQ(SetFormat(800, 600), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(m_pin->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* all[12] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(12, all, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 10u);
    for (ULONG i = 0; i < fetched; ++i) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(all[i]->pbFormat);
        const CameraResolution expected = i == 0 ? CameraResolution{800, 600} : kResolutions[i];
        EXPECT_EQ(info->bmiHeader.biWidth, expected.width) << i;
        EXPECT_EQ(info->bmiHeader.biHeight, expected.height) << i;
        EXPECT_EQ(info->AvgTimePerFrame, 400000) << i;
        EXPECT_EQ(all[i]->lSampleSize, static_cast<ULONG>(((expected.width * 24 + 31) / 32) * 4 * expected.height));
        ds::DeleteMediaType(all[i]);
    }
    AM_MEDIA_TYPE probe{};
    EXPECT_EQ(m_pin->GetMediaType(10, &probe), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(m_pin->GetMediaType(-1, &probe), E_INVALIDARG);
    EXPECT_EQ(m_pin->GetMediaType(1, nullptr), E_POINTER);
}

// A proposal as another filter might make it.
struct Proposal {
    const char* what;
    GUID subtype;
    LONG width;
    LONG height;
    GUID formatType;
    ULONG formatSize;
    bool fixedSize;
    HRESULT expected;
};

TEST_F(CameraFormat, CheckMediaTypeAcceptsOnlyTheCurrentSizeInRgb24) {
    const Proposal cases[] = {
        {"current size", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 88, true, S_OK},
        {"VIDEOINFO block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 1128, true, S_OK},
        {"another table size", MEDIASUBTYPE_RGB24, 640, 480, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"RGB32", MEDIASUBTYPE_RGB32, 320, 240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"YUY2", MEDIASUBTYPE_YUY2, 320, 240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"top-down", MEDIASUBTYPE_RGB24, 320, -240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"no format block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 0, true, E_INVALIDARG},
        {"short block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 60, true, E_INVALIDARG},
        {"VIDEOINFOHEADER2", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo2, 112, true, E_INVALIDARG},
        {"variable-size samples", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 88, false, E_INVALIDARG},
    };
    for (const Proposal& c : cases) {
        BYTE block[1128] = {};
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
        info->bmiHeader.biSize = 40;
        info->bmiHeader.biWidth = c.width;
        info->bmiHeader.biHeight = c.height;
        info->bmiHeader.biBitCount = 24;
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = c.subtype;
        type.formattype = c.formatType;
        type.bFixedSizeSamples = c.fixedSize;
        type.cbFormat = c.formatSize;
        type.pbFormat = c.formatSize ? block : nullptr;
        EXPECT_EQ(m_pin->CheckMediaType(&type), c.expected) << c.what;
    }

    // A client picks another size before connecting.
    ASSERT_EQ(SetFormat(640, 480), S_OK);
    BYTE block[88] = {};
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->bmiHeader.biWidth = 640;
    info->bmiHeader.biHeight = 480;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    type.cbFormat = sizeof(block);
    type.pbFormat = block;
    EXPECT_EQ(m_pin->CheckMediaType(&type), S_OK);
    info->bmiHeader.biWidth = 1024;
    info->bmiHeader.biHeight = 768;
    EXPECT_EQ(m_pin->CheckMediaType(&type), E_INVALIDARG);
}

TEST_F(CameraFormat, SetFormatTakesTableSizesAndBoundsTheFrameDuration) {
    EXPECT_EQ(SetFormat(1024, 768), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 320);
    EXPECT_EQ(SetFormat(1042, 768), S_OK);
    {
        const OwnedType type = Format();
        EXPECT_EQ(type.Info().bmiHeader.biWidth, 1042);
        EXPECT_EQ(type.Info().bmiHeader.biHeight, 768);
        EXPECT_EQ(type.Info().bmiHeader.biSizeImage, 2402304u);
        EXPECT_EQ(type.type->lSampleSize, 2402304u);
        EXPECT_EQ(type.type->cbFormat, 1128u);
    }

    // What is kept is what the capabilities advertise, 60 frames per second
    // to one frame in 10 s: a faster rate becomes the fastest, a duration
    // that names no rate the default.
    VIDEO_STREAM_CONFIG_CAPS caps{};
    {
        OwnedType capsType;
        ASSERT_EQ(m_config->GetStreamCaps(1, &capsType.type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    }
    EXPECT_EQ(caps.MinFrameInterval, 166667);
    EXPECT_EQ(caps.MaxFrameInterval, 100000000);
    const struct {
        REFERENCE_TIME asked;
        REFERENCE_TIME kept;
    } durations[] = {{333333, 333333},  {caps.MinFrameInterval, caps.MinFrameInterval},
                     {caps.MaxFrameInterval, caps.MaxFrameInterval},
                     {caps.MinFrameInterval - 1, caps.MinFrameInterval}, {1, caps.MinFrameInterval},
                     {200000000, 400000}, {100000001, 400000}, {0, 400000}, {-5, 400000}};
    for (const auto& d : durations) {
        ASSERT_EQ(SetFormat(640, 480, d.asked), S_OK);
        EXPECT_EQ(Format().Info().AvgTimePerFrame, d.kept) << d.asked;
    }

    EXPECT_EQ(m_config->SetFormat(nullptr), E_POINTER);
    AM_MEDIA_TYPE noBlock{};
    noBlock.majortype = MEDIATYPE_Video;
    EXPECT_EQ(m_config->SetFormat(&noBlock), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 640);
}

TEST_F(CameraFormat, StreamCapsDescribeTheNineSizesAtTheCurrentDuration) {
    int count = 0, size = 0;
    ASSERT_EQ(m_config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(size, 128);
    ASSERT_EQ(SetFormat(640, 480, 333333), S_OK);

    for (int i = 0; i < count; ++i) {
        OwnedType type;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(m_config->GetStreamCaps(i, &type.type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const CameraResolution expected = kResolutions[i + 1];
        EXPECT_EQ(type.Info().bmiHeader.biWidth, expected.width);
        EXPECT_EQ(type.Info().bmiHeader.biHeight, expected.height);
        EXPECT_EQ(type.Info().AvgTimePerFrame, 333333);
        EXPECT_EQ(type.type->cbFormat, 88u);
        EXPECT_EQ(type.type->lSampleSize, type.Info().bmiHeader.biSizeImage);
        EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
        EXPECT_EQ(caps.MinOutputSize.cx, expected.width);
        EXPECT_EQ(caps.MaxOutputSize.cy, expected.height);
        EXPECT_GT(caps.MinFrameInterval, 0);
        EXPECT_GE(caps.MaxFrameInterval, caps.MinFrameInterval);
    }
    // The format itself is untouched by reading capabilities.
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 640);

    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    BYTE caps[128];
    EXPECT_EQ(m_config->GetStreamCaps(-1, &type, caps), E_INVALIDARG);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(m_config->GetStreamCaps(9, &type, caps), S_FALSE);
    EXPECT_EQ(m_config->GetStreamCaps(INT_MAX, &type, caps), S_FALSE);
    EXPECT_EQ(m_config->GetStreamCaps(0, nullptr, caps), E_POINTER);
}

TEST_F(CameraFormat, PinCategoryIsCapture) {
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(m_pin->QueryInterface(IID_IKsPropertySet, properties.PutVoid()), S_OK);
    GUID category{};
    DWORD returned = 0;
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                              &returned),
              S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(returned, 16u);

    returned = 0;
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 8, &returned),
              E_UNEXPECTED);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, &category, 16, &returned),
              static_cast<HRESULT>(0x80070490));
    EXPECT_EQ(properties->Get(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned),
              static_cast<HRESULT>(0x80070492));
    DWORD support = 0;
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), E_NOTIMPL);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16), E_NOTIMPL);
}

TEST_F(CameraFormat, FilterAnswersForItsPin) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(filter->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    EXPECT_EQ(config.Get(), m_config.Get());
    ComPtr<IKsPropertySet> properties;
    EXPECT_EQ(filter->QueryInterface(IID_IKsPropertySet, properties.PutVoid()), S_OK);
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid()), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    CLSID id{};
    EXPECT_EQ(filter->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_QuorvellineCamera);
}

TEST_F(CameraFormat, BuffersHoldTheWholeImage) {
    ASSERT_EQ(SetFormat(1920, 1080), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.PutVoid()),
              S_OK);
    ALLOCATOR_PROPERTIES proposed{};
    proposed.cbAlign = 1;
    EXPECT_EQ(m_pin->DecideBufferSize(nullptr, &proposed), E_POINTER);
    EXPECT_EQ(m_pin->DecideBufferSize(allocator.Get(), nullptr), E_POINTER);
    ASSERT_EQ(m_pin->DecideBufferSize(allocator.Get(), &proposed), S_OK);
    ALLOCATOR_PROPERTIES granted{};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cbBuffer, 6220800);
    EXPECT_GE(granted.cBuffers, 1);

    // Some renderers propose RGB types whose image size is 0.
    AM_MEDIA_TYPE zeroSized{};
    ASSERT_TRUE(MakeZeroSized(zeroSized));
    ASSERT_EQ(m_pin->SetMediaType(&zeroSized), S_OK);
    ds::FreeMediaType(zeroSized);
    ComPtr<IMemAllocator> second;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               second.PutVoid()),
              S_OK);
    ASSERT_EQ(m_pin->DecideBufferSize(second.Get(), &proposed), S_OK);
    ASSERT_EQ(second->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cbBuffer, 230400);
}

TEST_F(CameraFormat, SetFormatOnAConnectedPinReconnectsTheGraph) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> camera, grabber, renderer;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, grabber.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.PutVoid()),
              S_OK);
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, camera.PutVoid()), S_OK);
    ASSERT_EQ(graph->AddFilter(camera.Get(), L"Quorvelline"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null"), S_OK);
    ASSERT_EQ(graph->Connect(m_pin->AsPin(), win::NthPin(grabber.Get(), PINDIR_INPUT).Get()), S_OK);
    ASSERT_EQ(graph->Connect(win::NthPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                             win::NthPin(renderer.Get(), PINDIR_INPUT).Get()),
              S_OK);

    ASSERT_EQ(SetFormat(640, 480), S_OK);
    AM_MEDIA_TYPE connection{};
    ASSERT_EQ(m_pin->ConnectionMediaType(&connection), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connection.pbFormat)->bmiHeader.biWidth, 640);
    ds::FreeMediaType(connection);
    // The renderer's side was renegotiated as well.
    ComPtr<IPin> grabberIn = win::NthPin(grabber.Get(), PINDIR_INPUT);
    ASSERT_EQ(grabberIn->ConnectionMediaType(&connection), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connection.pbFormat)->bmiHeader.biHeight, 480);
    ds::FreeMediaType(connection);

    graph->RemoveFilter(camera.Get());
}

}  // namespace
}  // namespace qv
