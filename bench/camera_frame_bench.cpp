// One whole camera frame in this process: the pin's FillBuffer (channel read,
// fit, post-processing, copy or conversion into the sample) for a 1920 x 1080
// picture in the channel and a 1920 x 1080 output in each of the camera's
// layouts, against a memcpy of the 24-bit output frame measured in the same
// run, interleaved. The sample comes from the platform's memory allocator.
// Prints the figures; asserts nothing.
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "filter/memory_camera.h"
#include "platform/win/com_ptr.h"

namespace {

// Milliseconds on the performance counter. The counter's frequency is fixed while the system runs,
// so its ticks per millisecond are worked out on the first call and kept.
double NowMs() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}

// Mean time of one call in a batch, so the clock is read twice per batch, not per call: 4 calls
// taking 10 ms together give 2.5.
template <typename F>
double PerCallMs(int calls, F&& body) {
    const double start = NowMs();
    for (int i = 0; i < calls; ++i) body();
    return (NowMs() - start) / calls;
}

// Takes a copy, so sorting leaves the caller's rounds in measured order. The list must not be
// empty; 31 values give index 15, the true middle, while an even count gives the upper of the two
// middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    constexpr int kWidth = 1920, kHeight = 1080;
    // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: 1920 * 24 = 46080 bits make
    // 1440 double words, or 5760 bytes, and the frame is 6,220,800 bytes.
    const size_t stride = ((static_cast<size_t>(kWidth) * 24 + 31) / 32) * 4;
    const size_t bytes = stride * kHeight;

    // The producer's side: a picture, settings and overlay in the real channel.
    qv::TSharedBitmap channel(std::wstring_view(L"Quorvelline"), qv::kFrameSectionSize, false);
    const auto writePicture = [&](int32_t width, int32_t height) {
        const size_t rowBytes = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
        std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
        // The row number is added because 7 * 3840, a row of the 1280 picture, is a multiple of
        // 256; without it every row of that picture would be identical.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / rowBytes);
        qv::TSharedData header{};
        header.BitmapSize = static_cast<int32_t>(pixels.size());
        header.BitmapInfo.bmiHeader = {40, width, height, 1, 24, 0, static_cast<uint32_t>(pixels.size()), 0, 0, 0, 0};
        channel.SetBuffer(pixels.data(), header);
    };

    HRESULT hr = S_OK;
    qv::MemoryCameraSource camera(L"bench", nullptr, &hr);
    qv::MemoryCameraPin& pin = *camera.Pin();

    qv::win::ComPtr<IMemAllocator> allocator;
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, allocator.PutVoid());
    // One buffer of the RGB24 size serves all three layouts, since I420 takes 1.5 and YUY2 2 bytes
    // per pixel against 3.
    ALLOCATOR_PROPERTIES request{1, static_cast<long>(bytes), 1, 0}, actual{};
    if (!allocator || FAILED(allocator->SetProperties(&request, &actual)) || FAILED(allocator->Commit())) {
        std::printf("camera frame bench: no allocator\n");
        return 1;
    }
    qv::win::ComPtr<IMediaSample> sample;
    // The only buffer is taken once, after Commit, and kept for the whole run; a second blocking
    // GetBuffer would wait until this sample is released.
    allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    // No graph runs the pin here, so this thread stands in for its streaming thread and calls the
    // hook itself before the first FillBuffer.
    pin.OnThreadCreate();

    // Both vectors are filled on construction, so the timed memcpy does not pay for the first
    // touch of their pages.
    std::vector<uint8_t> copy(bytes), floorSource(bytes, 1);
    const struct {
        const char* what;
        int32_t width, height;  // of the channel's picture
        bool grey;
        bool text;
        bool logo;
    } kCases[] = {{"nothing drawn", kWidth, kHeight, false, false, false},
                  {"a 200x100 logo", kWidth, kHeight, false, false, true},
                  {"grey and one overlay text", kWidth, kHeight, true, true, false},
                  {"grey, a text and the logo", kWidth, kHeight, true, true, true},
                  {"1280x720 enlarged", 1280, 720, false, false, false}};
    // A logo in the canvas's lower right corner, half of it half transparent.
    qv::OverlayPicture logo{420, 360, {200, 100, {}}};
    for (int32_t i = 0; i < 200 * 100; ++i)
        logo.picture.pixels.insert(logo.picture.pixels.end(),
                                   {uint8_t(i), 200, 40, static_cast<uint8_t>(i % 200 < 100 ? 255 : 128)});
    // The 1920 x 1080 capability of each layout.
    const struct {
        const char* name;
        // Index passed to GetStreamCaps. It must follow the order of the pin's capabilities, as
        // the loop only checks that a format came back and was accepted.
        int capability;
    } kLayouts[] = {{"RGB24", 8}, {"I420", 17}, {"YUY2", 26}};
    constexpr int kRounds = 31, kCalls = 4;
    std::printf("one camera frame, a channel picture (1920x1080 unless named) into a 1920x1080 sample, Bilinear; "
                "median of %d interleaved rounds of %d frames; ratios to a memcpy of the 24-bit frame "
                "and to the RGB24 frame of the same case (and to the frame with nothing drawn)\n",
                kRounds, kCalls);
    for (const auto& c : kCases) {
        writePicture(c.width, c.height);
        qv::TSharedSettings settings{};
        settings.ScalingMethod = 3;
        settings.GrayScale = c.grey;
        channel.SetSharedSettings(settings);
        std::vector<qv::OverlayItem> items;
        if (c.text) items.push_back({u"Quorvelline bench", u"Arial", 20, 0x00FFFF, 320, 400});
        channel.SetTextOverlay(qv::BuildOverlayStream(items));
        // Written in every case, with an empty list too, so that the logo of one case is not still
        // in the channel for the next.
        channel.SetOverlayPictures(qv::BuildPictureBlock(c.logo ? std::vector{logo} : std::vector<qv::OverlayPicture>{}, 0));
        // Zero means not measured yet. This base starts anew in each case and is set by RGB24,
        // which must stay first in kLayouts; nothingDrawn is static, so the first case sets it per
        // layout and later cases compare with it.
        double rgbFrame = 0;
        static double nothingDrawn[3] = {};
        for (size_t l = 0; l < std::size(kLayouts); ++l) {
            const auto& layout = kLayouts[l];
            AM_MEDIA_TYPE* type = nullptr;
            pin.GetStreamCaps(layout.capability, &type, nullptr);
            if (!type || pin.SetFormat(type) != S_OK) {
                std::printf("camera frame bench: no 1920x1080 %s format\n", layout.name);
                return 1;
            }
            // GetStreamCaps hands the media type to the caller, who frees it once SetFormat is
            // done with it.
            qv::ds::DeleteMediaType(type);
            pin.FillBuffer(sample.Get());  // plans the geometry, sizes the buffers
            std::vector<double> frame, floor;
            for (int round = 0; round < kRounds; ++round) {
                frame.push_back(PerCallMs(kCalls, [&] { pin.FillBuffer(sample.Get()); }));
                floor.push_back(PerCallMs(kCalls, [&] { std::memcpy(copy.data(), floorSource.data(), bytes); }));
            }
            if (rgbFrame == 0) rgbFrame = Median(frame);
            if (nothingDrawn[l] == 0) nothingDrawn[l] = Median(frame);
            std::printf("  %-5s %-26s frame %.3f ms, memcpy %.3f ms, ratio %.2f, to RGB24 %.2f, to nothing drawn %.2f\n",
                        layout.name, c.what, Median(frame), Median(floor), Median(frame) / Median(floor),
                        Median(frame) / rgbFrame, Median(frame) / nothingDrawn[l]);
        }
    }
    pin.OnThreadDestroy();
    // The sample goes back to its allocator before Decommit, which can free the memory only when
    // no buffer is outstanding.
    sample.Reset();
    allocator->Decommit();
    return 0;
}
