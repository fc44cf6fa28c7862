// The sink renderer in real graphs: media files made at test time played
// through Wine's splitters and decoders into the sink, with this test as the
// channel's reader and channel_peer.exe as another party on its mutex.
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "core/dib.h"
#include "filter/class_ids.h"
#include "platform/win/com_ptr.h"
#include "platform/win/dshow_pins.h"
#include "platform/win/unique_handle.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/pattern_source.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using test::WaitFor;
using win::ComPtr;

// Takes the graph's events until `wanted` comes; false when it does not in time.
bool WaitForEvent(IMediaEvent* events, long wanted, int timeoutMs) {
    // The deadline is fixed once and each pass waits only for what is left of it, so a stream of
    // other events cannot stretch the wait beyond `timeoutMs`.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // This also keeps a remainder of -1 away from GetEvent, which would read it as INFINITE
        // and might never return.
        if (left <= 0) return false;
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // Wine's queue may signal once more after its last event was taken:
        // that call gives E_ABORT at once, and the next one waits again.
        const HRESULT hr = events->GetEvent(&code, &param1, &param2, static_cast<long>(left));
        if (hr == E_ABORT) continue;
        if (hr != S_OK) return false;
        // An event's parameters can own strings or interface references, so they are freed for the
        // wanted event as well as for those passed over.
        events->FreeEventParams(code, param1, param2);
        if (code == wanted) return true;
    }
}

std::wstring MediaPath(const wchar_t* file) { return test::ExecutableFolder() + L"filter_media\\" + file; }

// Ints rather than bytes: differences can go below zero, and -1 can mark a pixel that does not
// exist.
struct Bgr {
    int b, g, r;
};

// The colour at (x, y), counted from the top, of a 24-bit frame the header describes.
Bgr PixelAt(const std::vector<uint8_t>& pixels, const DibHeader& header, int x, int y) {
    const int64_t stride = DibStride(header.biWidth, 24);
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // A positive biHeight means the bottom row comes first in memory. In a 160x120 frame of that
    // kind, y = 30 is stored row 89, so (40, 30) starts at 89 * 480 + 40 * 3 = 42840. A negative
    // height keeps the rows in picture order.
    const int row = header.biHeight > 0 ? height - 1 - y : y;
    const size_t offset = static_cast<size_t>(row * stride + x * 3);
    // All three bytes of the pixel must lie inside the buffer, since a frame may hold fewer bytes
    // than its header promises.
    if (offset + 3 > pixels.size()) return {-1, -1, -1};
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
}

// Wine's GStreamer path converts even uncompressed RGB through its own
// colour conversion, which moves full-scale values by up to 2.
constexpr int kRawTolerance = 3;

// The four quadrants of the test pictures: red, green / blue, white.
void ExpectQuadrants(const std::vector<uint8_t>& pixels, const TSharedData& header, int tolerance) {
    const DibHeader& dib = header.BitmapInfo.bmiHeader;
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps the fixed
    // coordinates below from being applied to a picture of another size.
    ASSERT_EQ(dib.biWidth, 160);
    ASSERT_EQ(std::abs(dib.biHeight), 120);
    ASSERT_EQ(dib.biBitCount, 24);
    ASSERT_GE(static_cast<int64_t>(pixels.size()), DibStride(160, 24) * 120);
    // The size in the header must match the bytes handed over exactly; the check above only
    // demands at least 480 * 120 = 57600.
    ASSERT_EQ(header.BitmapSize, static_cast<int32_t>(pixels.size()));
    struct Probe {
        int x, y;
        Bgr colour;
    };
    // Each probe is the centre of an 80x60 quadrant, far from the edges where lossy codecs mix
    // colours. Colours are written blue first, so {0, 0, 255} is red. The order is left to right,
    // then top to bottom, and the index in the full check below relies on it.
    const Probe probes[] = {{40, 30, {0, 0, 255}}, {120, 30, {0, 255, 0}}, {40, 90, {255, 0, 0}},
                            {120, 90, {255, 255, 255}}};
    for (const Probe& probe : probes) {
        const Bgr seen = PixelAt(pixels, dib, probe.x, probe.y);
        EXPECT_NEAR(seen.b, probe.colour.b, tolerance) << probe.x << "," << probe.y;
        EXPECT_NEAR(seen.g, probe.colour.g, tolerance) << probe.x << "," << probe.y;
        EXPECT_NEAR(seen.r, probe.colour.r, tolerance) << probe.x << "," << probe.y;
    }
    // Files with a wider tolerance stop at the four probes, because compression can disturb pixels
    // near the quadrant borders.
    if (tolerance <= kRawTolerance) {
        // Uncompressed: every pixel is its quadrant's colour.
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                // The lower half adds 2 and the right half adds 1: (120, 90) gives probe 3, white,
                // and (79, 60) gives probe 2, blue.
                const Bgr expected = probes[(y >= 60 ? 2 : 0) + (x >= 80 ? 1 : 0)].colour;
                const Bgr seen = PixelAt(pixels, dib, x, y);
                // Misses are counted and reported once; an expectation for each of the 19200
                // pixels would bury the log when a picture is wrong.
                wrong += std::abs(seen.b - expected.b) > tolerance || std::abs(seen.g - expected.g) > tolerance ||
                         std::abs(seen.r - expected.r) > tolerance;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The result borrows `format` without copying it. The header passed in must outlive the media
// type, and the type must not go to a function that frees its format block. lSampleSize stays 0,
// so tests that stream frames set it themselves.
AM_MEDIA_TYPE VideoType(const GUID& subtype, const GUID& formatType, BYTE* format, ULONG formatSize) {
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = TRUE;
    type.formattype = formatType;
    type.cbFormat = formatSize;
    type.pbFormat = format;
    return type;
}

// Takes a positive height, which makes a bottom-up picture and keeps biSizeImage positive. The
// frame time is in units of 100 ns: 400,000 is 40 ms, or 25 frames a second.
VIDEOINFOHEADER Rgb24Header(int width, int height) {
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400'000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(DibStride(width, 24) * height);
    return info;
}

class SinkRendererTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body. Registration has to come before
    // NewSink, because CoCreateInstance finds the filter through its registered class.
    void SetUp() override {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_module.Loaded());
        ASSERT_EQ(m_module.RegisterServer(), S_OK);
        ASSERT_TRUE(m_channel.HasFrameView());
    }

    // On failure this records the error and returns an empty pointer; it cannot end the test
    // itself, so callers assert on the result before using it.
    ComPtr<IBaseFilter> NewSink() {
        ComPtr<IBaseFilter> sink;
        EXPECT_EQ(CoCreateInstance(CLSID_QuorvellineSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   sink.PutVoid()),
                  S_OK);
        return sink;
    }

    ComPtr<IGraphBuilder> NewGraph() {
        ComPtr<IGraphBuilder> graph;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        return graph;
    }

    // The header is cleared first, so a failed read cannot pass off the values of an earlier one
    // as new. The result is false when there is no frame to take, as after a stop.
    bool ReadFrame(std::vector<uint8_t>& pixels, TSharedData& header) {
        header = TSharedData{};
        return m_channel.GetBuffer(pixels, header);
    }

    // Members are built in this order and destroyed in reverse, so COM is set up before the module
    // and the channel and outlives both.
    test::ComScope m_com;
    test::FilterModule m_module;
    // Held for the whole test, so the shared header can still be read after the sink has been
    // released.
    TSharedBitmap m_channel{win::Wide(kChannelName), kFrameSectionSize, true};
};

// `tolerance` is the allowed difference per colour channel, and it also decides whether
// ExpectQuadrants checks the whole picture or only its four probes.
struct MediaCase {
    const wchar_t* file;
    int tolerance;
};

// gtest finds this by argument lookup and names the file in failure messages instead of dumping
// the struct's bytes. The narrowing copy suits plain ASCII names only.
void PrintTo(const MediaCase& media, std::ostream* out) {
    *out << std::string(media.file, media.file + wcslen(media.file));
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SinkPlaysFile : public SinkRendererTest, public ::testing::WithParamInterface<MediaCase> {};

// One graph goes through connect, pause, run, seek and stop, and the channel is read at each stage
// after the connection, so every stage relies on the state the previous one left.
TEST_P(SinkPlaysFile, FramesReachTheChannelUntilStop) {
    const MediaCase& media = GetParam();
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> sink = NewSink();
    ASSERT_TRUE(graph && sink);
    ASSERT_EQ(graph->AddFilter(sink.Get(), kSinkFilterName), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(graph->AddSourceFilter(MediaPath(media.file).c_str(), L"Source", source.Put()), S_OK)
        << "test media missing: the filter_media fixture makes them";
    ComPtr<IPin> sourceOut = win::NthPin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> sinkIn = win::NthPin(sink.Get(), PINDIR_INPUT);
    ASSERT_TRUE(sourceOut && sinkIn);
    // Connect, unlike ConnectDirect, lets the graph put splitters and decoders between the two
    // pins, which a file source needs to reach a video renderer.
    ASSERT_EQ(graph->Connect(sourceOut.Get(), sinkIn.Get()), S_OK);

    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(sinkIn->ConnectionMediaType(&connected), S_OK);
    // Whatever the file holds, the decoding chain must end in the format the sink takes.
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(connected.formattype, FORMAT_VideoInfo);
    // ConnectionMediaType hands its caller a format block of its own, which has to be freed here.
    ds::FreeMediaType(connected);

    ComPtr<IMediaControl> control = graph.As<IMediaControl>(IID_IMediaControl);
    ComPtr<IMediaEvent> events = graph.As<IMediaEvent>(IID_IMediaEvent);
    ASSERT_TRUE(control && events);

    // The graph learns the file's length through the renderer, as it does from any renderer.
    ComPtr<IMediaSeeking> seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    // Times are in units of 100 ns: the files last 2 seconds, give or take 40 ms.
    EXPECT_NEAR(static_cast<double>(duration), 20'000'000.0, 400'000.0);
    seeking.Reset();

    // Paused: the first frame is in the channel as soon as the pause completes.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    // Pause may return S_FALSE, a success code, while the change is still under way. GetState then
    // waits up to 10 seconds for it to finish, so the read below does not come too early.
    ASSERT_EQ(control->GetState(10000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    std::vector<uint8_t> pixels;
    TSharedData header{};
    ASSERT_TRUE(ReadFrame(pixels, header));
    ExpectQuadrants(pixels, header, media.tolerance);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(WaitForEvent(events.Get(), EC_COMPLETE, 30000));
    // The end of the stream does not empty the channel: the last frame stays readable until the
    // graph stops.
    ASSERT_TRUE(ReadFrame(pixels, header));
    ExpectQuadrants(pixels, header, media.tolerance);

    // A seek flushes the renderer; the file then plays to its end once more.
    ComPtr<IMediaSeeking> rewind = graph.As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(rewind);
    // One second in, half way through the file. The stop position is left as it was, so playback
    // runs to the same end.
    LONGLONG start = 10'000'000;
    ASSERT_EQ(rewind->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    rewind.Reset();
    // The first EC_COMPLETE was taken from the queue by the earlier wait, so this one needs the
    // completion that follows the seek.
    ASSERT_TRUE(WaitForEvent(events.Get(), EC_COMPLETE, 30000));
    ASSERT_TRUE(ReadFrame(pixels, header));
    ExpectQuadrants(pixels, header, media.tolerance);

    // Stopped: no frame, but the header still tells the last format.
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_FALSE(ReadFrame(pixels, header));
    // Read separately because ReadFrame cleared `header` before it failed. Only the size drops to
    // 0 on a stop; width, height and bit depth remain.
    const TSharedData left = m_channel.GetSharedData();
    EXPECT_EQ(left.BitmapSize, 0);
    EXPECT_EQ(left.BitmapInfo.bmiHeader.biWidth, 160);
    EXPECT_EQ(std::abs(left.BitmapInfo.bmiHeader.biHeight), 120);
    EXPECT_EQ(left.BitmapInfo.bmiHeader.biBitCount, 24);

    // Every interface and pin pointer goes first, since each holds a reference that would keep the
    // counts below from reaching zero. The graph is released before the sink because it holds a
    // reference to it. Detach gives up the pointer without releasing, so the explicit Release
    // returns the final count and shows a leak.
    control.Reset();
    events.Reset();
    sourceOut.Reset();
    sinkIn.Reset();
    source.Reset();
    EXPECT_EQ(graph.Detach()->Release(), 0u);
    EXPECT_EQ(sink.Detach()->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Media, SinkPlaysFile,
                         ::testing::Values(MediaCase{L"pattern.avi", kRawTolerance}, MediaCase{L"mpeg4.avi", 40},
                                           MediaCase{L"h264.mkv", 40}),
                         [](const ::testing::TestParamInfo<MediaCase>& param) {
                             const std::wstring name = param.param.file;
                             std::string text;
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so the dot is dropped: "pattern.avi" becomes "patternavi".
                             for (wchar_t c : name)
                                 if (iswalnum(c)) text += static_cast<char>(c);
                             return text;
                         });

// Each bad type is tried both as a real connection and as a query, and must leave the pin
// unconnected. The good type comes last, on the same pin, to show that the refusals left it
// usable.
TEST_F(SinkRendererTest, RefusesEverythingButRgb24WithVideoInfo) {
    ComPtr<IBaseFilter> sink = NewSink();
    ASSERT_TRUE(sink);
    ComPtr<IPin> sinkIn = win::NthPin(sink.Get(), PINDIR_INPUT);
    ASSERT_TRUE(sinkIn);

    VIDEOINFOHEADER rgb24 = Rgb24Header(160, 120);
    VIDEOINFOHEADER rgb32 = rgb24;
    rgb32.bmiHeader.biBitCount = 32;
    VIDEOINFOHEADER yuy2 = rgb24;
    yuy2.bmiHeader.biBitCount = 16;
    yuy2.bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    VIDEOINFOHEADER2 rgb24v2{};
    rgb24v2.bmiHeader = rgb24.bmiHeader;
    struct Case {
        const char* name;
        AM_MEDIA_TYPE type;
    };
    // The last two entries name the right subtype and format but carry a bad block: 40 bytes is
    // shorter than a VIDEOINFOHEADER, and the other has none. The sink must check the size and
    // pointer before reading the header.
    const Case refused[] = {
        {"YUY2", VideoType(MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&yuy2), sizeof(yuy2))},
        {"RGB32", VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&rgb32), sizeof(rgb32))},
        {"VIDEOINFOHEADER2",
         VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, reinterpret_cast<BYTE*>(&rgb24v2), sizeof(rgb24v2))},
        {"short block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&rgb24), 40)},
        {"no block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, nullptr, 0)},
    };

    // Any output pin will do as the connector; the pattern source's is ours.
    AM_MEDIA_TYPE offered =
        VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&rgb24), sizeof(rgb24));
    // The test takes a reference of its own on the source and gives it back at the end, where a
    // count above zero would mean that something still holds the source.
    auto* upstream = new test::TPatternSource(offered, 400'000, 1);
    upstream->NonDelegatingAddRef();

    for (const Case& c : refused) {
        // ReceiveConnection is called on the sink's pin directly, with no graph to try other types
        // or filters, so the answer is the sink's own. QueryAccept says no with S_FALSE, which is
        // a success code, hence the exact comparison.
        EXPECT_EQ(sinkIn->ReceiveConnection(upstream->OutputPin(), &c.type), E_INVALIDARG) << c.name;
        EXPECT_EQ(sinkIn->QueryAccept(&c.type), S_FALSE) << c.name;
        ComPtr<IPin> other;
        EXPECT_EQ(sinkIn->ConnectedTo(other.Put()), VFW_E_NOT_CONNECTED) << c.name;
    }
    EXPECT_EQ(sinkIn->QueryAccept(&offered), S_OK);
    EXPECT_EQ(sinkIn->ReceiveConnection(upstream->OutputPin(), &offered), S_OK);
    // Only the sink's side was connected, so only that side is disconnected. This has to happen
    // before the reference counts are checked, as a connected pin holds its peer.
    EXPECT_EQ(sinkIn->Disconnect(), S_OK);

    sinkIn.Reset();
    EXPECT_EQ(sink.Detach()->Release(), 0u);
    EXPECT_EQ(upstream->NonDelegatingRelease(), 0u);
}

// With no connection there is no last format to keep, so the whole bitmap description must be
// zero, unlike after a stop, where the format stays.
TEST_F(SinkRendererTest, NeverConnectedSinkLeavesAnEmptyHeader) {
    ComPtr<IBaseFilter> sink = NewSink();
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink.Detach()->Release(), 0u);
    const TSharedData header = m_channel.GetSharedData();
    EXPECT_EQ(header.BitmapSize, 0);
    const DibInfo zero{};
    EXPECT_EQ(std::memcmp(&header.BitmapInfo, &zero, sizeof(zero)), 0);
}

// A frame longer than the channel's pixel area is not written: the channel
// refuses it whole rather than cutting it.
TEST_F(SinkRendererTest, FrameLongerThanThePixelAreaIsNotWritten) {
    VIDEOINFOHEADER huge = Rgb24Header(1920, 1740);  // 10,022,400 bytes
    // Guards the premise of the test: if the pixel area grew past this frame, the later checks
    // would no longer be about an oversized one.
    ASSERT_GT(static_cast<int64_t>(huge.bmiHeader.biSizeImage), kPixelAreaSize);
    AM_MEDIA_TYPE offered =
        VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&huge), sizeof(huge));
    offered.lSampleSize = huge.bmiHeader.biSizeImage;
    auto* source = new test::TPatternSource(offered, 400'000, -1);
    source->NonDelegatingAddRef();

    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> sink = NewSink();
    ASSERT_TRUE(graph && sink);
    ASSERT_EQ(graph->AddFilter(source->AsBaseFilter(), L"Pattern"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), kSinkFilterName), S_OK);
    ComPtr<IPin> sinkIn = win::NthPin(sink.Get(), PINDIR_INPUT);
    // ConnectDirect allows no filter in between, so the sink gets the pattern source's frames at
    // their full size.
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), sinkIn.Get(), nullptr), S_OK);
    ComPtr<IMediaControl> control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(control);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(10000, &state), S_OK);  // the first sample has been rendered
    std::vector<uint8_t> pixels;
    TSharedData header{};
    // The pause has completed, so a failed read here means the frame was refused, not that it has
    // yet to arrive.
    EXPECT_FALSE(ReadFrame(pixels, header));
    EXPECT_EQ(m_channel.GetSharedData().BitmapSize, 0);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Four deliveries show that the stream keeps moving although its frames are refused: the sink
    // drops them without bringing the source to a halt.
    ASSERT_TRUE(WaitFor([&] { return source->Delivered() >= 4; }, 10000));
    EXPECT_FALSE(ReadFrame(pixels, header));
    ASSERT_TRUE(SUCCEEDED(control->Stop()));

    control.Reset();
    sinkIn.Reset();
    EXPECT_EQ(graph.Detach()->Release(), 0u);
    EXPECT_EQ(sink.Detach()->Release(), 0u);
    EXPECT_EQ(source->NonDelegatingRelease(), 0u);
}

// Another process holds the channel's mutex: the frames of that time are
// lost, the graph runs on, and the first frame after the release goes through.
TEST_F(SinkRendererTest, BusyChannelDropsFramesAndRecovers) {
    VIDEOINFOHEADER rgb24 = Rgb24Header(160, 120);
    AM_MEDIA_TYPE offered =
        VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, reinterpret_cast<BYTE*>(&rgb24), sizeof(rgb24));
    offered.lSampleSize = rgb24.bmiHeader.biSizeImage;
    auto* source = new test::TPatternSource(offered, 400'000, -1);
    source->NonDelegatingAddRef();

    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> sink = NewSink();
    ASSERT_TRUE(graph && sink);
    ASSERT_EQ(graph->AddFilter(source->AsBaseFilter(), L"Pattern"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), kSinkFilterName), S_OK);
    ComPtr<IPin> sinkIn = win::NthPin(sink.Get(), PINDIR_INPUT);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), sinkIn.Get(), nullptr), S_OK);
    ComPtr<IMediaControl> control = graph.As<IMediaControl>(IID_IMediaControl);
    ComPtr<IMediaEvent> events = graph.As<IMediaEvent>(IID_IMediaEvent);
    ASSERT_TRUE(control && events);
    ASSERT_TRUE(SUCCEEDED(control->Run()));

    std::vector<uint8_t> pixels;
    TSharedData header{};
    long before = -1;
    // Frames must be flowing before the mutex is taken, or the silence later would prove nothing.
    // A failed read leaves `before` as it was, and polling goes on until index 3 or higher is
    // seen.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (ReadFrame(pixels, header)) before = test::PatternFrameIndex(pixels.data(), pixels.size());
            return before >= 3;
        },
        10000));

    // The peer holds the mutex until it is told to let go.
    win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, L"QuorvellinePeerReady"));
    win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, L"QuorvellinePeerRelease"));
    test::ChildProcess peer(L"channel_peer.exe", L"hold Quorvelline");
    ASSERT_TRUE(peer.Started());
    // Until the peer reports that it has the mutex, the sink may still write a frame, so the
    // reference time below is taken only afterwards.
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 10000), WAIT_OBJECT_0);
    // The sample time marks the last frame written; if it has not changed after further
    // deliveries, none of them reached the channel.
    const double writtenAt = m_channel.GetSharedData().SampleTime;
    // Two more frames come to the sink while the mutex is held...
    const long deliveredAtHold = source->Delivered();
    ASSERT_TRUE(WaitFor([&] { return source->Delivered() >= deliveredAtHold + 2; }, 30000));
    // ...and none of them was written.
    EXPECT_EQ(m_channel.GetSharedData().SampleTime, writtenAt);
    SetEvent(release.Get());
    // Waiting for the peer to exit with 0 confirms that it finished properly before recovery is
    // timed.
    ASSERT_EQ(peer.Wait(), 0);

    long after = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (ReadFrame(pixels, header)) after = test::PatternFrameIndex(pixels.data(), pixels.size());
            // The new index must be past the two frames lost during the hold: if `before` was 3,
            // nothing below 6 ends the wait.
            return after > before + 2;
        },
        5000));
    // Starting from `after` demands a strictly newer index, so a single frame getting through does
    // not count as recovery.
    long later = after;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (ReadFrame(pixels, header)) later = test::PatternFrameIndex(pixels.data(), pixels.size());
            return later > after;
        },
        5000));

    OAFilterState state = State_Stopped;
    // A timeout of 0 asks for the state at once; S_OK means that no state change is pending.
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // Empties the queue without waiting. An EC_ERRORABORT in it would mean that the dropped frames
    // had been treated as a streaming error.
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        EXPECT_NE(code, EC_ERRORABORT);
        events->FreeEventParams(code, param1, param2);
    }

    ASSERT_EQ(control->Stop(), S_OK);
    control.Reset();
    events.Reset();
    sinkIn.Reset();
    EXPECT_EQ(graph.Detach()->Release(), 0u);
    EXPECT_EQ(sink.Detach()->Release(), 0u);
    // The source goes last, after the graph and the sink have let go of it, so the test's own
    // reference must be the only one left.
    EXPECT_EQ(source->NonDelegatingRelease(), 0u);
}

}  // namespace
}  // namespace qv
