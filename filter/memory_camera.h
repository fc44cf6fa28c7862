// The virtual camera "Quorvelline": a source filter with one video output pin
// that every client program opens in its own process. The pin offers nine
// sizes, each in 24-bit RGB, I420 and YUY2, lets the client choose one through
// IAMStreamConfig, and streams the newest frame of the frame channel, fitted,
// greyed and labelled as the controller's settings ask, at the client's frame
// rate.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "core/image/diagnostic_lines.h"
#include "core/image/frame_timing.h"
#include "core/image/resampler.h"
#include "core/image/yuv_frame.h"
#include "filter/base/source.h"
#include "filter/base/system_clock.h"
#include "filter/camera_canvas.h"
#include "filter/overlay_texts.h"

namespace qv {

// The resolution table: index 1 ... 9, also the media-type position.
struct CameraResolution {
    int32_t width;
    int32_t height;
};
inline constexpr int kResolutionCount = 9;
inline constexpr CameraResolution kResolutions[kResolutionCount + 1] = {
    {0, 0},       {320, 240},   {640, 480},   {768, 576},   {800, 600},
    {1042, 768},  {1280, 720},  {1280, 1024}, {1600, 1200}, {1920, 1080},
};
// 1, 2, ... 9 for a size of the table, 0 for any other.
int ResolutionIndex(int32_t width, int32_t height);

// The capabilities: the nine sizes in 24-bit RGB (0 ... 8), then in I420
// (9 ... 17), then in YUY2 (18 ... 26). Programs that take the first type get
// RGB24 as they always did; browsers find the layouts they prefer.
inline constexpr SampleLayout kCameraLayouts[] = {SampleLayout::Bgr24, SampleLayout::I420, SampleLayout::Yuy2};
inline constexpr int kCapabilityCount = kResolutionCount * 3;

inline constexpr REFERENCE_TIME kDefaultFrameDuration = 400'000;       // 25 frames per second
inline constexpr REFERENCE_TIME kMaxFrameDuration = 100'000'000;       // 10 seconds
// The fastest rate the capabilities offer (60 frames per second); SetFormat
// keeps every duration from this one to kMaxFrameDuration.
inline constexpr REFERENCE_TIME kMinFrameDuration = 166'667;
inline constexpr ULONG kOfferedFormatSize = 1128;                      // a VIDEOINFO

// The camera's pin as the filter mapper registers it, and the camera as the
// module makes and registers it.
extern const REGFILTERPINS kMemoryCameraPins[1];
extern const ds::TFilterTemplate kMemoryCameraTemplate;

class MemoryCameraSource;

class MemoryCameraPin final : public ds::TSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    MemoryCameraPin(HRESULT* hr, MemoryCameraSource& filter);
    ~MemoryCameraPin() override;

    // IUnknown: the pin counts references on its filter.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ds::TSourceStream::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ds::TSourceStream::Release(); }

    // IPin / IQualityControl
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    // Base hooks
    HRESULT Inactive() override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* mediaType) override;
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    DWORD RetryDelayMs() override;

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** pmt) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, BYTE* caps) override;

    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID propSet, DWORD propId, void* instanceData, DWORD instanceLength,
                                  void* propData, DWORD dataLength) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID propSet, DWORD propId, void* instanceData, DWORD instanceLength,
                                  void* propData, DWORD dataLength, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID propSet, DWORD propId, DWORD* typeSupport) override;

    // Picture steps on the fitted picture: grey, then the texts, which the
    // platform draws on the canvas.
    void PostProcess(const Bgr24View& image);
    void OverlayDebugInfo(TCameraCanvas& image);
    void CalculateFPS();

    MemoryCameraSource* m_pParent = nullptr;
    int32_t FFrameNumber = 0;

private:
    // The current format as the streaming thread uses it for one frame.
    struct StreamFormat {
        VIDEOINFOHEADER info{};
        SampleLayout layout = SampleLayout::Bgr24;
    };
    StreamFormat CurrentFormat();
    // The diagnostic lines of this frame, and the rows they cover on the canvas.
    std::array<DiagnosticLine, 4> DebugLines(int32_t width, int32_t height) const;
    RowSpan DebugRows(TCameraCanvas& image);
    // The channel's frame with the settings and the overlay stream it is made
    // with, in one read of the channel. `inSample` is the sample's picture
    // when the frame was read straight into `output` (a 24-bit sample that
    // needs no fitting). Nothing without a picture.
    std::optional<PixelView> ReadPicture(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                         int32_t height, std::optional<Bgr24View>& inSample);
    // Where a frame is fitted: the sample itself for 24-bit samples, the
    // picture to convert from for the others; nothing when the sample cannot
    // hold a whole picture.
    std::optional<Bgr24View> DirectTarget(SampleLayout layout, std::span<uint8_t> output, int32_t width,
                                          int32_t height);

    // The pin's locks, always taken in this order and never the other way:
    //   1. the filter's state lock (m_lock): connection, media type
    //      enumeration, buffer negotiation, and the state changes, which hold
    //      it while they wait for the streaming thread to end;
    //   2. FSharedState, held by the streaming thread for a whole frame;
    //   3. m_formatLock, around the current media type only: SetFormat may
    //      replace it from a client thread while the streaming thread reads
    //      it. Nothing else is taken while it is held.
    // The streaming thread never takes the state lock, so a state change can
    // always wait for it.
    ds::TCriticalSection FSharedState;
    ds::TCriticalSection m_formatLock;

    // One streaming run's objects, each pin its own.
    std::unique_ptr<TSharedBitmap> m_channel;
    TCameraCanvas m_canvas;
    Resampler m_resampler;
    std::vector<uint8_t> m_pixels;
    Bgr24Bitmap m_converted;  // the channel's frame when it is not read where it lies
    Bgr24Bitmap m_yuvSource;  // the picture a YUV sample is converted from
    std::vector<uint8_t> m_overlay;
    TOverlayTexts m_overlayTexts;
    std::vector<int> m_letterEdges;
    TSharedSettings m_settings{};  // as read with this frame

    TSharedData FSharedData{};
    REFERENCE_TIME Time1 = 0;
    DWORD m_retryDelayMs = 1;  // until the next frame is due, as GetDeliveryBuffer found it
    FrameRateWindow m_rate;
};

class MemoryCameraSource final : public ds::TSourceFilter, public IAMFilterMiscFlags {
public:
    // What the class factory calls.
    static ds::TUnknown* CreateFromFactory(const ds::TFilterTemplate& factory, IUnknown* controller, HRESULT* hr);

    MemoryCameraSource(const wchar_t* objName, IUnknown* unk, HRESULT* hr);
    ~MemoryCameraSource() override;

    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    // The graph the filter was added to (with a reference), or null.
    HRESULT GetGraph(IFilterGraph** graph);

    const ds::TFilterTemplate* SetupTemplate() const override { return &kMemoryCameraTemplate; }

    ds::TSystemClock& ReferenceClock() { return *FReferenceClock; }
    MemoryCameraPin* Pin() { return FPin.get(); }

private:
    struct ClockRelease {
        void operator()(ds::TSystemClock* clock) const { clock->NonDelegatingRelease(); }
    };
    std::unique_ptr<ds::TSystemClock, ClockRelease> FReferenceClock;
    std::unique_ptr<MemoryCameraPin> FPin;
};

}  // namespace qv
