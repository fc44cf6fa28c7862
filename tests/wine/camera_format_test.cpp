// The camera's format side, driven in this process without the registry:
// what a client reads and sets through the pin, IAMStreamConfig and
// IKsPropertySet, and the buffers it asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>
#include <qedit.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <new>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "filter/base/media_type.h"
#include "filter/class_ids.h"
#include "filter/media_subtypes.h"
#include "filter/memory_camera.h"
#include "platform/win/com_ptr.h"
#include "platform/win/dshow_pins.h"
#include "platform/win/unique_handle.h"
#include "tests/support/bare_input_pin_win.h"
#include "tests/support/camera_under_test_win.h"
#include "tests/support/wait_win.h"

// Freed memory is overwritten, so that anything still using an object after
// its destruction reads garbage and fails at once instead of by luck.
void* operator new(size_t bytes) {
    // A request for zero bytes is raised to one, so that each allocation has memory of its own to
    // return. HeapAlloc reports failure with null, which has to become std::bad_alloc because
    // callers of plain new do not test for null.
    if (void* memory = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1)) return memory;
    throw std::bad_alloc();
}
// Must stay paired with the operator new above: HeapSize and HeapFree work only on blocks that
// came from the same process heap. The array forms of new and delete forward to these two by
// default, so arrays are overwritten as well.
void operator delete(void* memory) noexcept {
    if (!memory) return;
    // HeapSize supplies the length because this form of delete is not told one. The fill has to
    // come before HeapFree, after which the block no longer belongs to us.
    std::memset(memory, 0xDD, HeapSize(GetProcessHeap(), 0, memory));
    HeapFree(GetProcessHeap(), 0, memory);
}
// The compiler may call the sized form where it knows the type. Forwarding drops the size, and
// those deletions go through the same overwrite.
void operator delete(void* memory, size_t) noexcept { operator delete(memory); }

namespace qv {
namespace {

using win::ComPtr;

constexpr CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr IID kIidSampleGrabber = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
constexpr IID kIidSampleGrabberCB = {0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};

// Sole owner of a media type that a COM call handed out. GetFormat and GetStreamCaps write
// straight into the type member, which must be null at that moment or the earlier type leaks.
struct OwnedType {
    AM_MEDIA_TYPE* type = nullptr;
    OwnedType() = default;
    // The move leaves null behind, so one holder frees the type and the emptied one passes null to
    // DeleteMediaType. std::vector needs this constructor to move its elements when it grows.
    OwnedType(OwnedType&& other) noexcept : type(std::exchange(other.type, nullptr)) {}
    OwnedType& operator=(OwnedType&&) = delete;
    ~OwnedType() { ds::DeleteMediaType(type); }
    // Valid only while type is set and its block is at least a VIDEOINFOHEADER long. The reference
    // points into the block, so on a temporary such as Format().Info() it may be used within that
    // one expression but not kept.
    const VIDEOINFOHEADER& Info() const { return *reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat); }
};

// 320 x 240 RGB24 with biSizeImage and lSampleSize left at 0.
bool MakeZeroSized(AM_MEDIA_TYPE& type) {
    // Whatever the caller's type held is overwritten without being freed, so it must arrive empty.
    type = AM_MEDIA_TYPE{};
    // The format block of a media type is COM task memory by convention, which is what lets the
    // caller release it with FreeMediaType.
    type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!type.pbFormat) return false;
    // Clearing the block is what leaves biSizeImage at 0. The frame duration becomes 0 too, and
    // biCompression becomes BI_RGB, whose value is 0.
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

// Counts the samples a Sample Grabber passes on.
class TCountingCallback final : public ISampleGrabberCB {
public:
    // Hands out the pointer without counting a reference, which fits the fixed answers of AddRef
    // and Release below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = (iid == IID_IUnknown || iid == kIidSampleGrabberCB) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // Outlives every graph of the test.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // A constant above zero: the object is a plain member of CountedGraph and is not deleted
    // through COM, however often the grabber releases it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Called by the Sample Grabber on the thread that delivers the sample, while the test reads
    // the results from its own thread. The body therefore has to be short, and what it stores is
    // atomic.
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        REFERENCE_TIME start = 0, stop = 0;
        // A sample without times leaves the previous duration in place, so LastDuration speaks of
        // the last sample that had them.
        if (sample && SUCCEEDED(sample->GetTime(&start, &stop))) m_lastDuration = stop - start;
        if (sample) m_lastLength = sample->GetActualDataLength();
        // The question is put from inside the delivery, when the streaming thread cannot return
        // until it is answered. A pin that made this call wait for a stop would block both sides.
        if (m_ask) {
            AM_MEDIA_TYPE type{};
            // On S_OK the caller owns the format block of the returned type, so it is freed for
            // each sample; otherwise a long run would leak one block per frame.
            if (m_ask->ConnectionMediaType(&type) == S_OK) {
                ds::FreeMediaType(type);
                ++m_answers;
            }
        }
        // Counted last, after duration and length are stored: a test that has waited for a certain
        // count then reads values at least as recent as that sample.
        ++m_samples;
        return S_OK;
    }
    // The interface demands it, but Build registers the callback with method 0, which selects
    // SampleCB.
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return S_OK; }
    long Samples() const { return m_samples; }
    REFERENCE_TIME LastDuration() const { return m_lastDuration; }
    long LastLength() const { return m_lastLength; }
    // Asks `pin` for its connection type in every sample's callback.
    void AskEachSample(IPin* pin) { m_ask = pin; }
    long Answers() const { return m_answers; }

private:
    std::atomic<long> m_samples{0};
    std::atomic<REFERENCE_TIME> m_lastDuration{0};
    std::atomic<long> m_lastLength{0};
    // A borrowed pointer, neither counted nor atomic. It has to be set before the graph runs,
    // because the streaming thread reads it without a lock.
    IPin* m_ask = nullptr;
    std::atomic<long> m_answers{0};
};

// A downstream pin that takes every sample and, unlike a well-behaved one,
// keeps no reference to the pin connected to it: so the camera's last
// reference can go while it streams, as happens when a client tears its
// objects down in the wrong order.
class TBareSink final : public test::TBareInputPin {
public:
    // The thread id is stored before the count goes up, so a test that has seen one sample can
    // rely on Thread() being set.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override {
        m_thread = GetCurrentThreadId();
        ++m_samples;
        return S_OK;
    }
    long Samples() const { return m_samples; }
    // The thread that delivered the last sample.
    DWORD Thread() const { return m_thread; }

private:
    // Written by the streaming thread and read by the test while samples are still arriving, hence
    // atomic, as is the thread id.
    std::atomic<long> m_samples{0};
    std::atomic<DWORD> m_thread{0};
};

// A sample whose memory cannot be had, as an allocator may hand out.
class TPointerlessSample final : public IMediaSample {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = (iid == IID_IUnknown || iid == IID_IMediaSample) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The comma expression clears the caller's pointer first and then yields E_FAIL, so both the
    // result and the pointer say that there is no memory.
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override { return *buffer = nullptr, E_FAIL; }
    // Enough for the default picture, 320 x 240 x 3 = 230400 bytes. The missing pointer is thus
    // the reason to skip the sample, not a buffer that is too small.
    long STDMETHODCALLTYPE GetSize() override { return 230400; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    // Each setter counts its call and reports success, so a pin that stamps a sample before
    // finding it has no memory is given away by Changes().
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return ++m_changes, S_OK; }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return ++m_changes, S_OK; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return ++m_changes, S_OK; }
    long STDMETHODCALLTYPE GetActualDataLength() override { return 0; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long) override { return ++m_changes, S_OK; }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override { return *type = nullptr, S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return ++m_changes, S_OK; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return ++m_changes, S_OK; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return ++m_changes, S_OK; }

    int Changes() const { return m_changes; }

private:
    int m_changes = 0;
};

// The pin, the source, the stream configuration and the SetFormat helper come from the base
// fixture; this class adds the reading side.
class CameraFormat : public test::CameraUnderTest {
protected:
    // Returns the current format as an owned type. A failed GetFormat is recorded but does not end
    // the test, and the result may then hold null, so callers that go on to Info() depend on the
    // call having succeeded.
    OwnedType Format() {
        OwnedType result;
        EXPECT_EQ(m_config->GetFormat(&result.type), S_OK);
        return result;
    }
};

TEST_F(CameraFormat, FreshCameraIs320x240At25FramesPerSecond) {
    const OwnedType type = Format();
    EXPECT_EQ(type.type->majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.type->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(type.type->formattype, FORMAT_VideoInfo);
    EXPECT_TRUE(type.type->bFixedSizeSamples);
    EXPECT_FALSE(type.type->bTemporalCompression);
    // A row of 320 pixels takes 960 bytes, already a multiple of four, and 240 rows make 230400.
    EXPECT_EQ(type.type->lSampleSize, 230400u);
    // The pin's own format carries a whole VIDEOINFO, with room for palette and masks after the 88
    // bytes of a VIDEOINFOHEADER. The stream capabilities report the short block instead.
    EXPECT_EQ(type.type->cbFormat, 1128u);
    EXPECT_EQ(type.Info().bmiHeader.biWidth, 320);
    EXPECT_EQ(type.Info().bmiHeader.biHeight, 240);
    EXPECT_EQ(type.Info().bmiHeader.biBitCount, 24);
    EXPECT_EQ(type.Info().bmiHeader.biSizeImage, 230400u);
    // Durations count units of 100 ns: 10,000,000 / 25 = 400000, or 40 ms per frame.
    EXPECT_EQ(type.Info().AvgTimePerFrame, 400000);

    PIN_INFO info{};
    ASSERT_EQ(m_pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Virtual");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    // QueryPinInfo returns the filter with a reference added. Without this release the camera
    // would outlive the test.
    info.pFilter->Release();
    EXPECT_EQ(m_pin->Notify(nullptr, Quality{}), E_FAIL);
}

// What every offered type of a layout carries in its header, and its bytes
// for a picture of that size.
struct LayoutFacts {
    // Compared by value in ExpectLayout; the pointer also serves directly as the subtype argument
    // of SetFormat.
    const GUID* subtype;
    WORD bitCount;
    DWORD compression;
    // Works out the picture size apart from the camera's own arithmetic, so that an error there is
    // not repeated in the expectation.
    ULONG (*bytes)(LONG width, LONG height);
};
// The order is part of the tests: RGB24, I420, YUY2 is the order in which the pin lists its
// layouts, and the loops below find the entry by dividing the index by nine.
const LayoutFacts kLayoutFacts[] = {
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB,
     [](LONG w, LONG h) { return static_cast<ULONG>(((w * 24 + 31) / 32) * 4 * h); }},
    {&kMediaSubtypeI420, 12, kFourCcI420, [](LONG w, LONG h) { return static_cast<ULONG>(w * h * 3 / 2); }},
    {&MEDIASUBTYPE_YUY2, 16, kFourCcYuy2, [](LONG w, LONG h) { return static_cast<ULONG>(w * h * 2); }},
};

// Checks what depends on layout and size only. The frame duration and the length of the format
// block differ between the calls that return a type, so callers check those themselves. The block
// must hold at least a VIDEOINFOHEADER.
void ExpectLayout(const AM_MEDIA_TYPE& type, const LayoutFacts& facts, CameraResolution size) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.subtype, *facts.subtype);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(info->bmiHeader.biWidth, size.width);
    EXPECT_EQ(info->bmiHeader.biHeight, size.height);
    EXPECT_EQ(info->bmiHeader.biPlanes, 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, facts.bitCount);
    EXPECT_EQ(info->bmiHeader.biCompression, facts.compression);
    EXPECT_EQ(info->bmiHeader.biSizeImage, facts.bytes(size.width, size.height));
    EXPECT_EQ(type.lSampleSize, facts.bytes(size.width, size.height));
}

// A fresh pin offers its current type, then every size in each layout. Once
// a client has chosen a format with SetFormat, the pin offers that type and
// no other, and takes no other layout at connection, as capture devices do:
// the connection has the format the client chose, or none.
TEST_F(CameraFormat, EnumeratesEveryCapabilityUntilAFormatIsChosen) {
    // Reads the whole list in one call and takes ownership of each returned type, so that the list
    // can be compared before and after a format is chosen.
    const auto enumerate = [&] {
        std::vector<OwnedType> result;
        ComPtr<IEnumMediaTypes> types;
        EXPECT_EQ(m_pin->EnumMediaTypes(types.Put()), S_OK);
        AM_MEDIA_TYPE* all[30] = {};
        ULONG fetched = 0;
        // Thirty slots are more than the pin has types to offer, so Next must come back short with
        // S_FALSE. A result of S_OK would mean that the list has grown past the array.
        EXPECT_EQ(types->Next(30, all, &fetched), S_FALSE);
        for (ULONG i = 0; i < fetched; ++i) result.emplace_back().type = all[i];
        return result;
    };
    {
        const std::vector<OwnedType> all = enumerate();
        // The current type plus three layouts of nine sizes: 1 + 3 x 9 = 28.
        ASSERT_EQ(all.size(), 28u);
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(i);
            // First the current type, then RGB24, I420 and YUY2, nine sizes each.
            const CameraResolution expected = i == 0 ? CameraResolution{320, 240} : kResolutions[(i - 1) % 9 + 1];
            // Entry 0 is the current type; the rest are counted from 1. For i = 12, (12 - 1) / 9 =
            // 1 selects I420 and (12 - 1) % 9 + 1 = 3 selects the size at table index 3. The + 1
            // passes over index 0 of the table.
            ExpectLayout(*all[i].type, kLayoutFacts[i == 0 ? 0 : (i - 1) / 9], expected);
            EXPECT_EQ(all[i].Info().AvgTimePerFrame, 400000);
        }
        AM_MEDIA_TYPE probe{};
        // Position 28 is one past the last type and ends the list with a success code, whereas a
        // negative position is an error. An enumerator relies on that difference to stop normally.
        EXPECT_EQ(m_pin->GetMediaType(28, &probe), VFW_S_NO_MORE_ITEMS);
        EXPECT_EQ(m_pin->GetMediaType(-1, &probe), E_INVALIDARG);
        EXPECT_EQ(m_pin->GetMediaType(1, nullptr), E_POINTER);
    }

    // From here on the pin is no longer fresh, and the list must shrink from 28 types to the one
    // just set, with its duration.
    ASSERT_EQ(SetFormat(800, 600, 333333, &MEDIASUBTYPE_YUY2), S_OK);
    const std::vector<OwnedType> chosen = enumerate();
    ASSERT_EQ(chosen.size(), 1u);
    ExpectLayout(*chosen[0].type, kLayoutFacts[2], {800, 600});
    EXPECT_EQ(chosen[0].Info().AvgTimePerFrame, 333333);
    AM_MEDIA_TYPE probe{};
    EXPECT_EQ(m_pin->GetMediaType(1, &probe), VFW_S_NO_MORE_ITEMS);
    // The enumerated type is first shown to be acceptable as it stands, so the refusals that
    // follow can be put down to the changed subtype.
    EXPECT_EQ(m_pin->CheckMediaType(chosen[0].type), S_OK);
    for (const LayoutFacts* other : {&kLayoutFacts[0], &kLayoutFacts[1]}) {
        // Only the subtype is replaced; the size remains the chosen 800 x 600. RGB24 and I420 were
        // both acceptable before SetFormat and are refused now.
        chosen[0].type->subtype = *other->subtype;
        EXPECT_EQ(m_pin->CheckMediaType(chosen[0].type), E_INVALIDARG) << other->bitCount;
    }
}

// A proposal as another filter might make it.
struct Proposal {
    // Printed with a failed expectation to tell the cases apart.
    const char* what;
    GUID subtype;
    LONG width;
    LONG height;
    GUID formatType;
    // Becomes cbFormat. Zero also makes pbFormat null, which stands for a type without any format
    // block.
    ULONG formatSize;
    bool fixedSize;
    HRESULT expected;
};

// Runs on a fresh pin, where the size is fixed at 320 x 240 but the layout is still open. Each
// refused case departs from an accepted one in a single respect, apart from the block length that
// goes with VIDEOINFOHEADER2.
TEST_F(CameraFormat, CheckMediaTypeAcceptsOnlyTheCurrentSizeInAnOfferedLayout) {
    const Proposal cases[] = {
        {"current size", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 88, true, S_OK},
        {"VIDEOINFO block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 1128, true, S_OK},
        {"another table size", MEDIASUBTYPE_RGB24, 640, 480, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"RGB32", MEDIASUBTYPE_RGB32, 320, 240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"YUY2", MEDIASUBTYPE_YUY2, 320, 240, FORMAT_VideoInfo, 88, true, S_OK},
        {"I420", kMediaSubtypeI420, 320, 240, FORMAT_VideoInfo, 88, true, S_OK},
        {"I420 at another size", kMediaSubtypeI420, 640, 480, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"IYUV", MEDIASUBTYPE_IYUV, 320, 240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"UYVY", MEDIASUBTYPE_UYVY, 320, 240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"top-down", MEDIASUBTYPE_RGB24, 320, -240, FORMAT_VideoInfo, 88, true, E_INVALIDARG},
        {"no format block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 0, true, E_INVALIDARG},
        {"short block", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 60, true, E_INVALIDARG},
        {"VIDEOINFOHEADER2", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo2, 112, true, E_INVALIDARG},
        {"variable-size samples", MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo, 88, false, E_INVALIDARG},
    };
    for (const Proposal& c : cases) {
        // As long as the largest formatSize in the table, so the claimed length stays within real
        // memory in each case.
        BYTE block[1128] = {};
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
        info->bmiHeader.biSize = 40;
        info->bmiHeader.biWidth = c.width;
        info->bmiHeader.biHeight = c.height;
        // The bit count stays 24 even in the I420 and YUY2 cases, which are nevertheless expected
        // to pass: the layout is judged by the subtype.
        info->bmiHeader.biBitCount = 24;
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = c.subtype;
        type.formattype = c.formatType;
        type.bFixedSizeSamples = c.fixedSize;
        type.cbFormat = c.formatSize;
        // The block is on the stack and remains ours, so this type must not be handed to
        // FreeMediaType.
        type.pbFormat = c.formatSize ? block : nullptr;
        EXPECT_EQ(m_pin->CheckMediaType(&type), c.expected) << c.what;
    }

    // A client picks another size before connecting.
    ASSERT_EQ(SetFormat(640, 480), S_OK);
    // Exactly the length of a VIDEOINFOHEADER, the shortest block that the check accepts.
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
    // The size that was refused in the table above is accepted now, because it is measured against
    // the current format and not against a fixed one.
    EXPECT_EQ(m_pin->CheckMediaType(&type), S_OK);
    info->bmiHeader.biWidth = 1024;
    info->bmiHeader.biHeight = 768;
    EXPECT_EQ(m_pin->CheckMediaType(&type), E_INVALIDARG);
}

// The format set in one step is the starting point of the next, so the order of the parts matters;
// the refusals at the end expect the 1280 x 720 RGB24 that the layout loop leaves behind.
TEST_F(CameraFormat, SetFormatTakesTableSizesAndBoundsTheFrameDuration) {
    // The table holds 1042 x 768 and not 1024 x 768. There is no rounding to a near size: the
    // request is refused, and the next line shows that the old format stayed.
    EXPECT_EQ(SetFormat(1024, 768), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 320);
    EXPECT_EQ(SetFormat(1042, 768), S_OK);
    {
        const OwnedType type = Format();
        EXPECT_EQ(type.Info().bmiHeader.biWidth, 1042);
        EXPECT_EQ(type.Info().bmiHeader.biHeight, 768);
        // RGB24 rows are padded to four bytes: 1042 x 24 = 25008 bits, (25008 + 31) / 32 = 782
        // whole double words, 3128 bytes per row, and 3128 x 768 = 2402304. Without padding a row
        // would be 3126 bytes, so this size exposes a missing round-up.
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
        // The type that comes with the capabilities is not needed, but it is ours to free, which
        // the holder does at the end of the block.
        ASSERT_EQ(m_config->GetStreamCaps(1, &capsType.type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    }
    // One sixtieth of a second, 10,000,000 / 60 = 166666.7, rounded up to whole units.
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
        // The two ends behave differently. 166666 is just too fast and becomes 166667, but
        // 100000001 is just too slow and becomes the default 400000 and not the longest duration.
        // Zero and negative values also give the default.
        ASSERT_EQ(SetFormat(640, 480, d.asked), S_OK);
        EXPECT_EQ(Format().Info().AvgTimePerFrame, d.kept) << d.asked;
    }

    // The layout comes with the size.
    for (const LayoutFacts& facts : {kLayoutFacts[1], kLayoutFacts[2], kLayoutFacts[0]}) {
        // RGB24 is set last on purpose of the loop's order: the refusals below compare the kept
        // format with RGB24 at 1280 x 720.
        ASSERT_EQ(SetFormat(1280, 720, 333333, facts.subtype), S_OK);
        const OwnedType type = Format();
        SCOPED_TRACE(type.Info().bmiHeader.biBitCount);
        ExpectLayout(*type.type, facts, {1280, 720});
        EXPECT_EQ(type.type->cbFormat, 1128u);
    }

    // What the camera does not offer is refused and changes nothing, so a
    // client that probes with SetFormat learns the truth.
    const struct {
        const char* what;
        void (*change)(AM_MEDIA_TYPE&);
    } refused[] = {
        {"MJPG", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_MJPG; }},
        {"NV12", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_NV12; }},
        {"RGB32", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_RGB32; }},
        {"no subtype", [](AM_MEDIA_TYPE& t) { t.subtype = GUID_NULL; }},
        {"audio", [](AM_MEDIA_TYPE& t) { t.majortype = MEDIATYPE_Audio; }},
        {"VIDEOINFOHEADER2 block", [](AM_MEDIA_TYPE& t) { t.formattype = FORMAT_VideoInfo2; }},
        {"short block", [](AM_MEDIA_TYPE& t) { t.cbFormat = 60; }},
        {"top-down rows", [](AM_MEDIA_TYPE& t) {
             auto* info = reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat);
             info->bmiHeader.biHeight = -info->bmiHeader.biHeight;
         }},
    };
    for (const auto& r : refused) {
        OwnedType type = Format();
        // The size is moved to 640 x 480, which the camera does offer. The spoiled property is
        // then the only reason to refuse, and a type taken by mistake would show up as a changed
        // size.
        reinterpret_cast<VIDEOINFOHEADER*>(type.type->pbFormat)->bmiHeader.biWidth = 640;
        reinterpret_cast<VIDEOINFOHEADER*>(type.type->pbFormat)->bmiHeader.biHeight = 480;
        // The short-block case overwrites cbFormat, so the true length is remembered here and put
        // back before the holder frees the type.
        const ULONG blockSize = type.type->cbFormat;
        r.change(*type.type);
        EXPECT_EQ(m_config->SetFormat(type.type), VFW_E_INVALIDMEDIATYPE) << r.what;
        type.type->cbFormat = blockSize;
        // Read again after each refusal, so a case that changed the format is reported under its
        // own name and not under a later one.
        const OwnedType kept = Format();
        ExpectLayout(*kept.type, kLayoutFacts[0], {1280, 720});
    }

    EXPECT_EQ(m_config->SetFormat(nullptr), E_POINTER);
    // A video type with neither subtype nor block: pbFormat is null, and the camera must find that
    // out before it reads a header.
    AM_MEDIA_TYPE noBlock{};
    noBlock.majortype = MEDIATYPE_Video;
    EXPECT_EQ(m_config->SetFormat(&noBlock), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 1280);
}

// Chooses a format first, then reads the capabilities: they keep listing the full table, unlike
// EnumMediaTypes, which shrinks to the chosen type. What they take over from the current format is
// the frame duration.
TEST_F(CameraFormat, StreamCapsDescribeEverySizeInEachLayoutAtTheCurrentDuration) {
    int count = 0, size = 0;
    ASSERT_EQ(m_config->GetNumberOfCapabilities(&count, &size), S_OK);
    // Three layouts of nine sizes. The pin's own list is one longer because it begins with the
    // current type.
    EXPECT_EQ(count, 27);
    // The size of VIDEO_STREAM_CONFIG_CAPS, which clients use to allocate the buffer they pass to
    // GetStreamCaps.
    EXPECT_EQ(size, 128);
    // A duration other than the default, so that the value expected in the loop can only have come
    // from the current format.
    ASSERT_EQ(SetFormat(640, 480, 333333), S_OK);

    for (int i = 0; i < count; ++i) {
        OwnedType type;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(m_config->GetStreamCaps(i, &type.type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        SCOPED_TRACE(i);
        const CameraResolution expected = kResolutions[i % 9 + 1];
        // There is no leading current type here, so the index is used as it is: i = 26 gives 26 /
        // 9 = 2, YUY2, and 26 % 9 + 1 = 9, the last size.
        ExpectLayout(*type.type, kLayoutFacts[i / 9], expected);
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

    // A pointer that is neither null nor usable, so that the null seen after the failed call must
    // have been written by it. A client that frees the type regardless then meets null.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    BYTE caps[128];
    EXPECT_EQ(m_config->GetStreamCaps(-1, &type, caps), E_INVALIDARG);
    EXPECT_EQ(type, nullptr);
    // An index past the end gives S_FALSE and not an error, which ends a client's loop quietly.
    // INT_MAX makes sure that arithmetic on the index does not wrap round into the table.
    EXPECT_EQ(m_config->GetStreamCaps(27, &type, caps), S_FALSE);
    EXPECT_EQ(m_config->GetStreamCaps(INT_MAX, &type, caps), S_FALSE);
    EXPECT_EQ(m_config->GetStreamCaps(0, nullptr, caps), E_POINTER);
}

// Capture programs find the right pin by asking for its category. The successful read comes first,
// then the ways to ask wrongly, each with its own code.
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
    // With no buffer the call only reports how much room is needed, 16 bytes for a GUID. It fails
    // when there is nowhere to put that number either, as the next call shows.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
    // Eight bytes cannot hold a GUID, and the call must refuse instead of writing part of one.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 8, &returned),
              E_UNEXPECTED);
    // An unknown property of the known set and an unknown set are told apart by different codes;
    // the next call asks with a GUID that is not a property set.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, &category, 16, &returned),
              static_cast<HRESULT>(0x80070490));
    EXPECT_EQ(properties->Get(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned),
              static_cast<HRESULT>(0x80070492));
    DWORD support = 0;
    // The category can be read and nothing else: neither the query for support nor the attempt to
    // set it is implemented.
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), E_NOTIMPL);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16), E_NOTIMPL);
}

// Some clients ask the filter, not the pin, for the configuration interfaces. The filter passes
// such a request on to its one pin.
TEST_F(CameraFormat, FilterAnswersForItsPin) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(filter->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    // The very same pointer that the pin gave the fixture, so a format set through the filter is
    // the pin's format.
    EXPECT_EQ(config.Get(), m_config.Get());
    ComPtr<IKsPropertySet> properties;
    EXPECT_EQ(filter->QueryInterface(IID_IKsPropertySet, properties.PutVoid()), S_OK);
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.PutVoid()), S_OK);
    // Marks the filter as a live source, which matters to the graph because no file or upstream
    // pin feeds it.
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
    // Buffer size and count are left at 0, as a downstream filter without wishes would leave them,
    // so the result shows what the camera asks for itself.
    ALLOCATOR_PROPERTIES proposed{};
    proposed.cbAlign = 1;
    EXPECT_EQ(m_pin->DecideBufferSize(nullptr, &proposed), E_POINTER);
    EXPECT_EQ(m_pin->DecideBufferSize(allocator.Get(), nullptr), E_POINTER);
    ASSERT_EQ(m_pin->DecideBufferSize(allocator.Get(), &proposed), S_OK);
    ALLOCATOR_PROPERTIES granted{};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    // 1920 x 3 = 5760 bytes per row, times 1080 rows.
    EXPECT_EQ(granted.cbBuffer, 6220800);
    EXPECT_GE(granted.cBuffers, 1);

    // What a fresh allocator grants for the current type.
    const auto bufferBytes = [&] {
        // A new allocator for each question, so the answer cannot be a size left from an earlier
        // one.
        ComPtr<IMemAllocator> fresh;
        // Cleared first: if a step below fails, the function returns 0 and the comparison fails,
        // instead of repeating the previous answer.
        granted = ALLOCATOR_PROPERTIES{};
        if (CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                             fresh.PutVoid()) == S_OK &&
            m_pin->DecideBufferSize(fresh.Get(), &proposed) == S_OK)
            fresh->GetProperties(&granted);
        return granted.cbBuffer;
    };

    // The YUV layouts need less.
    for (const auto& [subtype, bytes] : {std::pair{&kMediaSubtypeI420, 3110400}, std::pair{&MEDIASUBTYPE_YUY2, 4147200}}) {
        // I420 takes 1920 x 1080 x 3 / 2 = 3110400 bytes and YUY2 1920 x 1080 x 2 = 4147200.
        ASSERT_EQ(SetFormat(1920, 1080, kDefaultFrameDuration, subtype), S_OK);
        EXPECT_EQ(bufferBytes(), bytes);
    }

    // Some renderers propose RGB types whose image size is 0.
    AM_MEDIA_TYPE zeroSized{};
    ASSERT_TRUE(MakeZeroSized(zeroSized));
    // Set on the pin directly, as a connection would do it. Both size fields are 0, so the buffer
    // size has to be worked out from width and height, again 960 x 240 = 230400.
    ASSERT_EQ(m_pin->SetMediaType(&zeroSized), S_OK);
    // Freed before the buffers are sized, so the pin may not lean on the caller's block from here
    // on.
    ds::FreeMediaType(zeroSized);
    EXPECT_EQ(bufferBytes(), 230400);
}

// Builds the chain camera, grabber, renderer by hand and never runs it: a stopped graph is the
// state in which a connected pin can change its format.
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
    // Upstream first: the grabber's output has a type to offer only once its input is connected.
    ASSERT_EQ(graph->Connect(m_pin->AsPin(), win::NthPin(grabber.Get(), PINDIR_INPUT).Get()), S_OK);
    ASSERT_EQ(graph->Connect(win::NthPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                             win::NthPin(renderer.Get(), PINDIR_INPUT).Get()),
              S_OK);

    ASSERT_EQ(SetFormat(640, 480), S_OK);
    AM_MEDIA_TYPE connection{};
    ASSERT_EQ(m_pin->ConnectionMediaType(&connection), S_OK);
    // The connection itself has changed, not merely the format that GetFormat would report.
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connection.pbFormat)->bmiHeader.biWidth, 640);
    // The same variable receives the next connection type, so its block has to go first.
    ds::FreeMediaType(connection);
    // The renderer's side was renegotiated as well.
    ComPtr<IPin> grabberIn = win::NthPin(grabber.Get(), PINDIR_INPUT);
    ASSERT_EQ(grabberIn->ConnectionMediaType(&connection), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connection.pbFormat)->bmiHeader.biHeight, 480);
    ds::FreeMediaType(connection);

    // The camera belongs to the fixture and lives longer than this graph, so it is taken out
    // explicitly.
    graph->RemoveFilter(camera.Get());
}

TEST_F(CameraFormat, SampleWithoutMemoryIsSkippedNotFailed) {
    TPointerlessSample sample;
    // A result of its own, distinct from success and from failure: the sample is passed over and
    // the stream is not ended because of one buffer.
    EXPECT_EQ(m_pin->FillBuffer(&sample), ds::TSourceStream::kSkipSample);
    EXPECT_EQ(sample.Changes(), 0);  // nothing is delivered with it
    EXPECT_EQ(m_pin->FillBuffer(nullptr), E_POINTER);
}

// A graph of the camera, a Sample Grabber counting samples and a Null Renderer.
struct CountedGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> grabber, renderer;
    // Registered with the grabber by address, so the struct must stay where it is once Build has
    // run.
    TCountingCallback counter;

    // Returns void because the ASSERT macros leave a failing function with a plain return. The
    // parts are created, the callback is set, and the filters are added before they are connected,
    // all before the graph can run.
    void Build(IBaseFilter* camera, IPin* cameraPin) {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   grabber.PutVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer.PutVoid()),
                  S_OK);
        ComPtr<ISampleGrabber> sampleGrabber;
        ASSERT_EQ(grabber->QueryInterface(kIidSampleGrabber, sampleGrabber.PutVoid()), S_OK);
        // Method 0 asks for SampleCB, which sees the sample with its times; method 1 would deliver
        // only a copy of the bytes to BufferCB.
        sampleGrabber->SetCallback(&counter, 0);
        ASSERT_EQ(graph->AddFilter(camera, L"Quorvelline"), S_OK);
        ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null"), S_OK);
        ASSERT_EQ(graph->Connect(cameraPin, win::NthPin(grabber.Get(), PINDIR_INPUT).Get()), S_OK);
        ASSERT_EQ(graph->Connect(win::NthPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                                 win::NthPin(renderer.Get(), PINDIR_INPUT).Get()),
                  S_OK);
        // The same graph object seen through its control interface, used by the tests to run,
        // pause and stop it.
        control = graph.As<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(control);
    }
    // Waits until `more` samples beyond the present count have arrived.
    bool MoreSamples(long more, DWORD timeoutMs = 10000) {
        // Relative to now, so it also works after earlier waits: with 7 samples counted, asking
        // for 3 more waits for the tenth.
        const long target = counter.Samples() + more;
        return test::WaitFor([&] { return counter.Samples() >= target; }, timeoutMs);
    }
};

TEST_F(CameraFormat, ClientsAskingForTheFormatNeverHoldUpAStop) {
    // 100000 is shorter than the fastest duration and is kept as 166667, so the stream runs at 60
    // frames per second and the waits stay short.
    ASSERT_EQ(SetFormat(320, 240, 100000), S_OK);
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, camera.PutVoid()), S_OK);
    CountedGraph graph;
    graph.Build(camera.Get(), m_pin->AsPin());
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    // Three samples prove that the streaming thread is at work before the lock is taken.
    ASSERT_TRUE(graph.MoreSamples(3));

    // While a state change holds the filter's lock (as a stop does while it
    // waits for the streaming thread), a client thread asking for the
    // connection type is answered, and the streaming thread goes on.
    {
        // Manual reset and not yet signalled: the state change holds on until the test lets it go.
        win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::atomic<bool> held{false};
        std::thread stateChange([&] {
            ds::TAutoLock lock(m_source->StateLock());
            held = true;
            // Bounded, so that a test that fails in between does not leave the lock held for good.
            WaitForSingleObject(release.Get(), 30000);
        });
        // The client may be started only once the lock is really held. Otherwise it could get its
        // answer beforehand, and the test would prove nothing.
        ASSERT_TRUE(test::WaitFor([&] { return held.load(); }, 10000));
        std::atomic<bool> asked{false};
        std::thread client([&] {
            AM_MEDIA_TYPE type{};
            if (m_pin->ConnectionMediaType(&type) == S_OK) ds::FreeMediaType(type);
            asked = true;
        });
        // The client has had its answer inside the state change, and samples
        // still come after it.
        ASSERT_TRUE(test::WaitFor([&] { return asked.load(); }, 10000));
        // Still under the lock: the delivery of frames must not need it either, or a stop that
        // holds it would wait for a thread that waits for the lock.
        EXPECT_TRUE(graph.MoreSamples(3));
        // Comes after both checks, since everything up to here has to happen while the lock is
        // held. The joins follow because both threads use variables of this block.
        SetEvent(release.Get());
        stateChange.join();
        client.join();
    }

    // And real stops and runs while clients keep asking.
    std::atomic<bool> done{false};
    std::vector<std::thread> clients;
    for (int kind = 0; kind < 3; ++kind)
        clients.emplace_back([&, kind] {
            // Each thread repeats one kind of question without a pause, to hit as many moments of
            // the stops and starts as possible. What a successful call returns is freed at once.
            while (!done) {
                AM_MEDIA_TYPE type{};
                AM_MEDIA_TYPE* owned = nullptr;
                BYTE caps[128];
                if (kind == 0 && m_pin->ConnectionMediaType(&type) == S_OK) ds::FreeMediaType(type);
                if (kind == 1 && m_config->GetFormat(&owned) == S_OK) ds::DeleteMediaType(owned);
                if (kind == 2 && m_config->GetStreamCaps(1, &owned, caps) == S_OK) ds::DeleteMediaType(owned);
            }
        });
    for (int round = 0; round < 20; ++round) {
        // Waiting for two new samples makes sure that each stop meets a stream in full flow and
        // not one that is just starting.
        ASSERT_TRUE(graph.MoreSamples(2)) << round;
        ASSERT_TRUE(SUCCEEDED(graph.control->Stop())) << round;
        ASSERT_TRUE(SUCCEEDED(graph.control->Run())) << round;
    }
    // Set before the joins, which would otherwise wait for loops that do not end.
    done = true;
    for (std::thread& client : clients) client.join();
    graph.control->Stop();
    graph.graph->RemoveFilter(camera.Get());
}

// A client may change the format only while the graph is stopped: a running
// stream keeps the buffers and the type it was connected with. Stopped, the
// pin reconnects at the new format; when the peer refuses it, the old format
// and connection come back and the client learns why.
TEST_F(CameraFormat, SetFormatOnAConnectedPinWaitsForAStopAndKeepsTheOldTypeWhenRefused) {
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, camera.PutVoid()), S_OK);
    CountedGraph graph;
    graph.Build(camera.Get(), m_pin->AsPin());
    // Returns -1 for a pin that is not connected, a width that matches no expectation. It is
    // written as LONG so that both return statements deduce the same type.
    const auto connectedWidth = [&](IPin* pin) {
        AM_MEDIA_TYPE type{};
        if (pin->ConnectionMediaType(&type) != S_OK) return LONG{-1};
        const LONG width = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biWidth;
        ds::FreeMediaType(type);
        return width;
    };
    ComPtr<IPin> grabberIn = win::NthPin(graph.grabber.Get(), PINDIR_INPUT);

    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    ASSERT_TRUE(graph.MoreSamples(2));
    // 640 x 480 is in the table, so the refusal comes from the running state alone. The lines
    // after it check that format, connection and stream are untouched.
    EXPECT_EQ(SetFormat(640, 480), VFW_E_NOT_STOPPED);
    EXPECT_EQ(Format().Info().bmiHeader.biWidth, 320);
    EXPECT_EQ(connectedWidth(grabberIn.Get()), 320);
    EXPECT_TRUE(graph.MoreSamples(2));  // the stream goes on as it was
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    // Paused counts as not stopped: the buffers are already in use.
    EXPECT_EQ(SetFormat(640, 480), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));

    ASSERT_EQ(SetFormat(640, 480), S_OK);
    EXPECT_EQ(connectedWidth(m_pin->AsPin()), 640);
    // Both ends are asked, because a reconnection that updated only the camera's side would leave
    // the grabber reading frames at the wrong size.
    EXPECT_EQ(connectedWidth(grabberIn.Get()), 640);

    // The grabber now takes 24-bit RGB only: I420 is refused on reconnection.
    ComPtr<ISampleGrabber> sampleGrabber;
    ASSERT_EQ(graph.grabber->QueryInterface(kIidSampleGrabber, sampleGrabber.PutVoid()), S_OK);
    // Major type and subtype are set and the rest is left empty, which the grabber treats as no
    // further condition.
    AM_MEDIA_TYPE rgbOnly{};
    rgbOnly.majortype = MEDIATYPE_Video;
    rgbOnly.subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(sampleGrabber->SetMediaType(&rgbOnly), S_OK);
    // An offered size in an offered layout, so the camera itself has no objection and the failure
    // must come from the grabber.
    const HRESULT refused = SetFormat(1280, 720, kDefaultFrameDuration, &kMediaSubtypeI420);
    EXPECT_TRUE(FAILED(refused)) << std::hex << refused;
    {
        const OwnedType kept = Format();
        // Layout and size must both be back: a half-finished return could leave I420 at the old
        // size.
        ExpectLayout(*kept.type, kLayoutFacts[0], {640, 480});
    }
    EXPECT_EQ(connectedWidth(m_pin->AsPin()), 640);
    EXPECT_EQ(connectedWidth(grabberIn.Get()), 640);
    // Matching types are not enough; the restored connection also has to deliver samples again.
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_TRUE(graph.MoreSamples(2));
    graph.control->Stop();
    graph.graph->RemoveFilter(camera.Get());
}

// Whatever a connection proposes (the client's own type through
// ConnectDirect, or the receiver's), the pin keeps a type it can stream:
// a frame duration the pacing can keep, buffers that hold a whole picture.
TEST_F(CameraFormat, ConnectionTypesAreKeptAsTheCameraCanStreamThem) {
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, camera.PutVoid()), S_OK);
    // The first two numbers are what the connection proposes, the last two what the pin must keep.
    // An image size of 1000 is raised to 230400, while 0 stays 0, because for uncompressed RGB
    // that means the size follows from the rows. 864'000'000'000 units are 86400 seconds.
    const struct {
        const char* what;
        REFERENCE_TIME duration;
        DWORD imageSize;
        REFERENCE_TIME keptDuration;
        DWORD keptImageSize;
    } cases[] = {
        {"no duration", 0, 230400, kDefaultFrameDuration, 230400},
        {"negative duration", -400000, 230400, kDefaultFrameDuration, 230400},
        {"a day per frame", 864'000'000'000, 230400, kDefaultFrameDuration, 230400},
        {"faster than the fastest", 1000, 230400, kMinFrameDuration, 230400},
        {"30 frames per second", 333333, 230400, 333333, 230400},
        {"image size too small", 400000, 1000, 400000, 230400},
        {"image size left to the rows", 400000, 0, 400000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountedGraph graph;
        graph.Build(camera.Get(), m_pin->AsPin());  // connected at the default type
        // Disconnect frees one pin at a time, so the camera's end and the grabber's end are broken
        // separately. The link to the renderer stays.
        ASSERT_EQ(graph.graph->Disconnect(m_pin->AsPin()), S_OK);
        ComPtr<IPin> grabberIn = win::NthPin(graph.grabber.Get(), PINDIR_INPUT);
        graph.graph->Disconnect(grabberIn.Get());
        // Starts from the pin's current format, which may still carry the values of the previous
        // case, so duration and both image sizes are overwritten each time.
        OwnedType proposal = Format();
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(proposal.type->pbFormat);
        info->AvgTimePerFrame = c.duration;
        info->bmiHeader.biSizeImage = c.imageSize;
        proposal.type->lSampleSize = c.imageSize;
        // ConnectDirect puts no other filters in between and uses exactly this type, so what is
        // found afterwards is the pin's own correction of it.
        ASSERT_EQ(graph.graph->ConnectDirect(m_pin->AsPin(), grabberIn.Get(), proposal.type), S_OK);
        const OwnedType kept = Format();
        EXPECT_EQ(kept.Info().AvgTimePerFrame, c.keptDuration);
        EXPECT_EQ(kept.Info().bmiHeader.biSizeImage, c.keptImageSize);

        // The stream runs at the kept rate: each sample lasts one kept duration.
        ComPtr<ISampleGrabber> sampleGrabber;
        ASSERT_EQ(graph.grabber->QueryInterface(kIidSampleGrabber, sampleGrabber.PutVoid()), S_OK);
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        ASSERT_TRUE(graph.MoreSamples(3));
        // Taken from the time stamps, stop minus start, and therefore exact and independent of how
        // punctually the thread wakes up.
        EXPECT_EQ(graph.counter.LastDuration(), c.keptDuration);
        // Holds for the case with image size 0 as well: the sample must carry the whole picture
        // whatever the header says.
        EXPECT_GE(graph.counter.LastLength(), 230400);
        graph.control->Stop();
        // The next case adds the same camera to a new graph, so it has to leave this one first.
        graph.graph->RemoveFilter(camera.Get());
        graph.graph->RemoveFilter(graph.grabber.Get());
        graph.graph->RemoveFilter(graph.renderer.Get());
    }
}

// A host's sample callback (or a downstream filter) that asks the camera's
// pin for its type while a frame is delivered, as a stop waits for that
// delivery to end: the answer must not wait for the stop.
TEST_F(CameraFormat, TypeQueriesFromTheDeliveryNeverDeadlockAStop) {
    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(m_source->NonDelegatingQueryInterface(IID_IBaseFilter, camera.PutVoid()), S_OK);
    // The shortest frame duration makes it likelier that a stop falls into a delivery.
    ASSERT_EQ(SetFormat(320, 240, kMinFrameDuration), S_OK);
    CountedGraph graph;
    // Comes before Build and Run, because the streaming thread reads the pointer without
    // protection.
    graph.counter.AskEachSample(m_pin->AsPin());
    graph.Build(camera.Get(), m_pin->AsPin());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        ASSERT_TRUE(graph.MoreSamples(2));
        std::atomic<bool> stopped{false};
        // The stop gets a thread of its own, so that one that hangs shows up as a failed wait and
        // does not take the test thread with it.
        std::thread stop([&] {
            graph.control->Stop();
            stopped = true;
        });
        const bool ended = test::WaitFor([&] { return stopped.load(); }, 20000);
        if (!ended) {
            stop.detach();  // it never ends: the failure below says why
            FAIL() << "Stop did not return while the callback asked for the pin's type";
        }
        stop.join();
    }
    // Without at least one answer from inside a callback, the stops would have succeeded without
    // meeting the situation under test.
    EXPECT_GT(graph.counter.Answers(), 0);
    graph.graph->RemoveFilter(camera.Get());
}

// Uses no fixture, because the end of the camera's life is what is tested and each round needs a
// camera of its own. The rounds are repeated since a mistake in the order of shutdown shows only
// with some timings.
TEST(CameraLifetime, ReleasedWhileStreamingStopsItsThreadFirst) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        HRESULT hr = E_FAIL;
        auto* source = new MemoryCameraSource(L"Quorvelline", nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // This is the one reference the test holds, and the release at the end of the round is
        // expected to bring the count to 0.
        source->NonDelegatingAddRef();
        // Belongs to the source and holds no reference for us, so it is not to be used after the
        // source has been released.
        MemoryCameraPin* pin = source->Pin();
        // Frames back to back: the thread is always in the middle of one.
        {
            // The inner scope gives the interface back before the end of the round; a reference
            // still held here would keep the last release from being the last.
            ComPtr<IAMStreamConfig> config;
            ASSERT_EQ(pin->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
            AM_MEDIA_TYPE* type = nullptr;
            ASSERT_EQ(config->GetFormat(&type), S_OK);
            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame = 0;
            ASSERT_EQ(config->SetFormat(type), S_OK);
            ds::DeleteMediaType(type);
        }
        TBareSink sink;
        // Connected without a graph, which would otherwise hold references to the camera itself.
        // The null type leaves the choice to the two pins.
        ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
        ASSERT_TRUE(test::WaitFor([&] { return sink.Samples() >= 3; }, 10000));
        // Opened while the thread is alive. The open handle keeps the thread object in existence
        // after it ends, so the later wait asks about this thread and not about a new one with the
        // same id.
        win::UniqueHandle streaming(OpenThread(SYNCHRONIZE, FALSE, sink.Thread()));
        ASSERT_TRUE(streaming);
        // The last reference goes without a stop.
        EXPECT_EQ(source->NonDelegatingRelease(), 0u);
        // The streaming thread has ended by the time the release returns:
        // nothing can be delivered any more.
        EXPECT_EQ(WaitForSingleObject(streaming.Get(), 0), WAIT_OBJECT_0);
    }
    CoUninitialize();
}

}  // namespace
}  // namespace qv
