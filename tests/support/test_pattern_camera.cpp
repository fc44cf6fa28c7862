// "Quorvelline Test Pattern": a capture device for the tests, as there is no
// webcam here. A module of its own, registered in the test prefix in the
// video input device category, built on our base classes like the camera.
// Its one capture pin offers 320 x 240 (its format until a client sets
// another), 640 x 480 and 1280 x 720 through IAMStreamConfig and paints four
// coloured quadrants (tests/support/frame_patterns.h) at 25 frames per second,
// mirrored left to right when the device it is made for carries a name that
// ends with kMirroredSuffix (read from the device's property bag).
#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <cstring>
#include <string>
#include <iterator>
#include <memory>
#include <new>

#include "filter/base/com_object.h"
#include "filter/base/media_type.h"
#include "filter/base/registration.h"
#include "filter/base/source.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/test_pattern_device.h"

namespace {

// Streaming threads of this module's devices now running, for the tests that
// check a device was let go (TestPatternStreams).
std::atomic<long> g_streams{0};

using qv::test::kTestPatternClassId;
using qv::test::kTestPatternName;
// REFERENCE_TIME counts units of 100 ns, so 400,000 is 40 ms, which makes 25 frames per second.
// FillBuffer divides by 10,000 to get milliseconds.
constexpr REFERENCE_TIME kFrameDuration = 400'000;

struct Size {
    LONG width, height;
};
// The order matters: entry 0 is the pin's first format, GetStreamCaps counts from 0, and
// GetMediaType shifts these entries up by one.
constexpr Size kSizes[] = {{320, 240}, {640, 480}, {1280, 720}};
constexpr int kSizeCount = static_cast<int>(std::size(kSizes));

#ifndef E_PROP_SET_UNSUPPORTED
constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492);
#endif
#ifndef E_PROP_ID_UNSUPPORTED
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490);
#endif

// Overwrites `type` without freeing what it held, so pass one that owns no format block. On
// success the new block is the caller's to hand on or free; on failure `type` is left empty.
bool MakeType(AM_MEDIA_TYPE& type, Size size) {
    type = AM_MEDIA_TYPE{};
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!info) return false;
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = kFrameDuration;
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(header);
    header.biWidth = size.width;
    // A positive height means bottom-up rows, which is the order PaintQuadrants writes.
    header.biHeight = size.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // For 320 x 240 a row is 960 bytes, so the picture takes 960 * 240 = 230,400 bytes.
    // DecideBufferSize asks for buffers of this size.
    header.biSizeImage = static_cast<DWORD>(qv::test::DibRowBytes(size.width) * static_cast<size_t>(size.height));
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = header.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    type.pbFormat = reinterpret_cast<BYTE*>(info);
    return true;
}

// The size a type names, or -1 when it is none of ours.
int SizeIndex(const AM_MEDIA_TYPE* type) {
    // The format kind and block length are checked before the block is read as a VIDEOINFOHEADER.
    // A null type is allowed here and gives -1, so callers need no check of their own.
    if (!type || type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24 ||
        type->formattype != FORMAT_VideoInfo || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return -1;
    // Only width and height are compared. A top-down type has a negative height, matches no entry
    // and is refused.
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    for (int i = 0; i < kSizeCount; ++i)
        if (header.biWidth == kSizes[i].width && header.biHeight == kSizes[i].height) return i;
    return -1;
}

void PaintQuadrants(BYTE* data, size_t bytes, Size size, bool mirrored) {
    using qv::test::Rgb;
    const size_t stride = qv::test::DibRowBytes(size.width);
    // A row is painted only when it fits whole into `bytes`: with a stride of 960, 230,400 bytes
    // hold all 240 rows, and a shorter buffer gets fewer rows instead of a write past its end.
    for (LONG y = 0; y < size.height && (static_cast<size_t>(y) + 1) * stride <= bytes; ++y) {
        // Bottom-up rows: the first row in memory is the picture's last.
        const bool upper = y >= size.height / 2;
        BYTE* row = data + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < size.width; ++x) {
            // The comparison with `mirrored` swaps the halves: at x = 0 of 320 the test gives
            // true, which a mirrored device turns to false, so the left edge gets the right-hand
            // colours.
            const bool left = (x < size.width / 2) != mirrored;
            const Rgb colour = upper ? (left ? qv::test::kPatternTopLeft : qv::test::kPatternTopRight)
                                     : (left ? qv::test::kPatternBottomLeft : qv::test::kPatternBottomRight);
            // RGB24 samples store each pixel as blue, green, red.
            row[x * 3] = static_cast<BYTE>(colour.b);
            row[x * 3 + 1] = static_cast<BYTE>(colour.g);
            row[x * 3 + 2] = static_cast<BYTE>(colour.r);
        }
    }
}

class TTestPatternSource;

// The capture pin. SetFormat chooses m_format before a connection, and CheckMediaType then lets
// only that size connect. While streaming, the frames follow the current media type, and m_next
// drives both their pacing and their time stamps.
class TTestPatternPin final : public qv::ds::TSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    // `mirrored` is kept as a reference, because the filter learns its device name in Load, after
    // this pin has been built.
    TTestPatternPin(HRESULT* hr, qv::ds::TSourceFilter& filter, const std::atomic<bool>& mirrored)
        : qv::ds::TSourceStream(L"Test pattern", hr, filter, L"Capture"), m_mirrored(mirrored) {
        AM_MEDIA_TYPE initial{};
        if (MakeType(initial, kSizes[0])) m_format.Take(initial);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IAMStreamConfig) {
            *object = static_cast<IAMStreamConfig*>(this);
        } else if (iid == IID_IKsPropertySet) {
            *object = static_cast<IKsPropertySet*>(this);
        } else {
            return qv::ds::TSourceStream::QueryInterface(iid, object);
        }
        // The caller gets a counted reference. The branch for other interfaces returns early, as
        // the base's QueryInterface does its own counting.
        AddRef();
        return S_OK;
    }
    // Each inherited interface brings its own IUnknown methods. These overrides send them all to
    // the base's count, so a reference taken through one interface can be released through
    // another.
    ULONG STDMETHODCALLTYPE AddRef() override { return qv::ds::TSourceStream::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return qv::ds::TSourceStream::Release(); }

    // Connections offer the chosen format first, then every other size.
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        if (position < 0) return E_INVALIDARG;
        // The list is one longer than kSizes: position 0 is the chosen format and 1 to 3 are the
        // table, so 4 is the first past the end. The chosen size therefore turns up twice.
        if (position > kSizeCount) return VFW_S_NO_MORE_ITEMS;
        qv::ds::TAutoLock lock(m_formatLock);
        if (position == 0) return qv::ds::CopyMediaType(*type, m_format.Get()) ? S_OK : E_OUTOFMEMORY;
        return MakeType(*type, kSizes[position - 1]) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
        qv::ds::TAutoLock lock(m_formatLock);
        const int index = SizeIndex(type);
        // The test for index >= 0 comes first, since two unknown types would both give -1 and
        // count as equal. A client that wants another size must call SetFormat before connecting.
        return index >= 0 && index == SizeIndex(&m_format.Get()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
        if (!allocator || !properties) return E_POINTER;
        // Starting from a copy keeps the alignment and prefix that were asked for; only the count
        // and size are changed.
        ALLOCATOR_PROPERTIES request = *properties;
        // The Smart Tee copies into a second buffer while the first is held.
        request.cBuffers = properties->cBuffers < 2 ? 2 : properties->cBuffers;
        request.cbBuffer = static_cast<long>(CurrentMediaType().lSampleSize);
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(&request, &actual);
        if (FAILED(hr)) return hr;
        // An allocator may grant something other than the request, and a smaller buffer could not
        // hold a whole frame.
        return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
    }
    HRESULT OnThreadCreate() override {
        ++g_streams;
        // The frame number and the start time are reset together, so each run's stamps begin at 0
        // and its due times count from now.
        m_next = 0;
        m_started = GetTickCount64();
        return S_OK;
    }
    HRESULT OnThreadDestroy() override {
        --g_streams;
        return S_OK;
    }
    static bool Unplugged() {
        // The event is opened anew for each frame, so a test may create it at any moment; no event
        // means the device is plugged in. The wait only polls, but it would reset an auto-reset
        // event, so a lasting failure needs a manual-reset one.
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, qv::test::kTestPatternFailEvent);
        if (!event) return false;
        const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        CloseHandle(event);
        return set;
    }

    HRESULT FillBuffer(IMediaSample* sample) override {
        // Paced like a real device: a frame is handed on when it is due.
        const ULONGLONG due = m_started + static_cast<ULONGLONG>(m_next * kFrameDuration / 10'000);
        const ULONGLONG now = GetTickCount64();
        // Due times count from the start of the run, so oversleeping does not add up: frame 3 is
        // due at 120 ms however late frame 2 was. A late frame is not delayed further.
        if (due > now) Sleep(static_cast<DWORD>(due - now));
        // Asked after the sleep, so an event set during the wait already stops this frame.
        if (Unplugged()) return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        const AM_MEDIA_TYPE& type = CurrentMediaType();
        const int index = SizeIndex(&type);
        if (index < 0) return E_FAIL;
        // The smaller of buffer and picture size bounds both the painting and the length reported.
        const long bytes = sample->GetSize() < static_cast<long>(type.lSampleSize) ? sample->GetSize()
                                                                                   : static_cast<long>(type.lSampleSize);
        PaintQuadrants(data, static_cast<size_t>(bytes), kSizes[index], m_mirrored);
        sample->SetActualDataLength(bytes);
        // Stamps come from the frame number, not the clock, so they join without gaps: frame 2
        // runs from 800,000 to 1,200,000 even when it was handed on late.
        REFERENCE_TIME start = m_next * kFrameDuration;
        REFERENCE_TIME stop = start + kFrameDuration;
        sample->SetTime(&start, &stop);
        // Uncompressed frames do not depend on earlier ones, so each is a sync point.
        sample->SetSyncPoint(TRUE);
        ++m_next;
        return S_OK;
    }

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override {
        // A null type gives -1 here too and is answered as an invalid media type.
        const int index = SizeIndex(type);
        if (index < 0) return VFW_E_INVALIDMEDIATYPE;
        if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
        AM_MEDIA_TYPE chosen{};
        // The format is rebuilt from the table, so only the client's size is taken; its frame
        // interval and other fields are dropped.
        if (!MakeType(chosen, kSizes[index])) return E_OUTOFMEMORY;
        qv::ds::TAutoLock lock(m_formatLock);
        m_format.Take(chosen);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override {
        if (!type) return E_POINTER;
        // The client gets a copy made under the lock, so a later SetFormat cannot change it. By
        // COM's rules the client frees it.
        qv::ds::TAutoLock lock(m_formatLock);
        *type = qv::ds::CreateMediaType(m_format.Get());
        return *type ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override {
        if (!count || !size) return E_POINTER;
        *count = kSizeCount;
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        if (index < 0) return E_INVALIDARG;
        // S_FALSE tells a client counting upwards that the list has ended; a negative index is an
        // error instead.
        if (index >= kSizeCount) return S_FALSE;
        AM_MEDIA_TYPE made{};
        if (!MakeType(made, kSizes[index])) return E_OUTOFMEMORY;
        *type = qv::ds::CreateMediaType(made);
        // CreateMediaType has made its own copy, so the local block is freed before the result is
        // checked and the failure path leaks nothing.
        qv::ds::FreeMediaType(made);
        if (!*type) return E_OUTOFMEMORY;
        // The capabilities are optional, but a buffer that is given must hold a whole
        // VIDEO_STREAM_CONFIG_CAPS, the size GetNumberOfCapabilities reports.
        if (caps) {
            VIDEO_STREAM_CONFIG_CAPS filled{};
            filled.guid = FORMAT_VideoInfo;
            filled.InputSize = SIZE{kSizes[index].width, kSizes[index].height};
            // Smallest equals largest here and below, as each index stands for one fixed size and
            // rate.
            filled.MinCroppingSize = filled.MaxCroppingSize = filled.InputSize;
            filled.MinOutputSize = filled.MaxOutputSize = filled.InputSize;
            filled.CropGranularityX = filled.CropGranularityY = filled.CropAlignX = filled.CropAlignY = 1;
            filled.OutputGranularityX = filled.OutputGranularityY = 1;
            filled.MinFrameInterval = filled.MaxFrameInterval = kFrameDuration;
            std::memcpy(caps, &filled, sizeof(filled));
        }
        return S_OK;
    }

    // IKsPropertySet: the capture graph builder finds the capture pin by this.
    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD length,
                                  DWORD* returned) override {
        if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
        if (returned) *returned = sizeof(GUID);
        // A null `data` with `returned` set is a question about the size, answered with 16 bytes.
        // With both null there is nothing to fill.
        if (!data) return returned ? S_OK : E_POINTER;
        if (length < sizeof(GUID)) return E_UNEXPECTED;
        std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
        if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
        // Only reading is announced, in line with Set, which is not implemented.
        if (support) *support = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

private:
    const std::atomic<bool>& m_mirrored;
    // Guards m_format, which clients may change while a connection is being negotiated. The frame
    // counter and start time are outside it.
    qv::ds::TCriticalSection m_formatLock;
    qv::ds::TMediaType m_format;  // what the next connection uses
    LONGLONG m_next = 0;
    ULONGLONG m_started = 0;
};

// The filter owns the one pin and the mirrored flag that the pin reads. Load sets the flag from
// the device's name, so devices of one class can paint different pictures.
class TTestPatternSource final : public qv::ds::TSourceFilter, public IPersistPropertyBag {
public:
    static qv::ds::TUnknown* CreateFromFactory(const qv::ds::TFilterTemplate&, IUnknown* outer, HRESULT* hr) {
        auto* source = new (std::nothrow) TTestPatternSource(outer, hr);
        // A constructor cannot return a failure, so it reports through `hr`, and a source that
        // failed is deleted here before anyone holds a reference.
        if (source && hr && FAILED(*hr)) {
            delete source;
            return nullptr;
        }
        return source;
    }

    TTestPatternSource(IUnknown* outer, HRESULT* hr)
        : qv::ds::TSourceFilter(kTestPatternName, outer, kTestPatternClassId) {
        HRESULT result = S_OK;
        m_pin.reset(new (std::nothrow) TTestPatternPin(&result, *this, m_mirrored));
        // A null pin means the allocation failed; otherwise the result is what the pin's own
        // constructor reported.
        if (hr) *hr = m_pin ? result : E_OUTOFMEMORY;
    }

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        // Clients ask the filter as often as the pin.
        if ((iid == IID_IAMStreamConfig || iid == IID_IKsPropertySet) && m_pin) return m_pin->QueryInterface(iid, object);
        if (iid == IID_IPersistPropertyBag) {
            *object = static_cast<IPersistPropertyBag*>(this);
            AddRef();
            return S_OK;
        }
        return qv::ds::TSourceFilter::NonDelegatingQueryInterface(iid, object);
    }

    // IPersistPropertyBag: the device enumerator hands over the device's
    // entry when it makes the filter for it.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        if (!classId) return E_POINTER;
        *classId = kTestPatternClassId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag) return E_POINTER;
        VARIANT value;
        VariantInit(&value);
        // The name is optional: without a readable string the flag keeps its value and Load still
        // succeeds.
        if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal) {
            const std::wstring name = value.bstrVal;
            const std::wstring suffix = qv::test::kMirroredSuffix;
            // The length is compared first, as the subtraction would wrap round for a shorter
            // name. "Test Mirrored" has 13 characters and the suffix 8, so the comparison starts
            // at 5. Case counts.
            m_mirrored = name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        VariantClear(&value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

private:
    // Atomic because Load writes it while a streaming thread may read it. Declared before m_pin so
    // that it is built first and destroyed last, as the pin refers to it.
    std::atomic<bool> m_mirrored{false};
    std::unique_ptr<TTestPatternPin> m_pin;
};

const REGPINTYPES kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};
// Class creation and registration both read this table. MERIT_DO_NOT_USE keeps automatic graph
// building from picking the filter, so clients get it only by asking for the device.
const qv::ds::TFilterTemplate kTemplates[] = {
    {kTestPatternName, &kTestPatternClassId, &TTestPatternSource::CreateFromFactory, &CLSID_VideoInputDeviceCategory,
     MERIT_DO_NOT_USE, 1, kPins},
};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        qv::ds::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    // A C++ exception must not cross the COM boundary, so whatever is thrown becomes a failure
    // code.
    try {
        return qv::ds::GetClassObject(kTemplates, classId, iid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI DllCanUnloadNow() { return qv::ds::CanUnloadNow(); }
// How many of the devices' streams run in this process now.
long WINAPI TestPatternStreams() { return g_streams.load(); }
STDAPI DllRegisterServer() { return qv::ds::RegisterAllTemplates(kTemplates, true); }
STDAPI DllUnregisterServer() { return qv::ds::RegisterAllTemplates(kTemplates, false); }

}  // extern "C"
