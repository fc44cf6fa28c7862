// Our DirectShow base classes in real Wine graphs: the pattern source
// (source filter, source stream, output pin) feeding a renderer made from the
// base video renderer, and the system clock. No product names are used.
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "core/dib.h"
#include "filter/base/system_clock.h"
#include "filter/base/video_renderer.h"
#include "platform/win/com_ptr.h"
#include "platform/win/unique_handle.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/pattern_source.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using test::WaitFor;
using win::ComPtr;

// Just an identity for the base constructor: the renderer is made with new, so nothing has to be
// registered under it.
const GUID kRecorderClass = {0x5f1e6a3c, 0x2b7d, 0x4c11, {0x9a, 0x41, 0x0c, 0x3e, 0x77, 0x12, 0xa8, 0x65}};

// A renderer that notes, for each sample, its frame index, its start time
// and the stream time at which it was rendered. Like any renderer it tells
// the graph so, which makes the graph wait for its end of stream.
class TRecordingRenderer final : public ds::TBaseVideoRenderer, public IAMFilterMiscFlags {
public:
    QV_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The base does not get to see this one interface; other requests, and a null object, are
        // passed on to it.
        if (object && iid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
        return ds::TBaseVideoRenderer::NonDelegatingQueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    struct Rendered {
        long index;
        REFERENCE_TIME sampleStart;
        REFERENCE_TIME streamTime;  // -1 without a clock
    };

    TRecordingRenderer() : ds::TBaseVideoRenderer(kRecorderClass, L"Recorder", nullptr, nullptr) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override {
        // Only the subtype is compared, which suffices for the pattern source's RGB24.
        return mediaType->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_INVALIDARG;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        REFERENCE_TIME streamTime = -1;
        if (win::ComPtr<IReferenceClock> clock = Clock()) {
            REFERENCE_TIME now = 0;
            clock->GetTime(&now);
            // Stream time is clock time since the start of the run: a start of 5,000,000 and a
            // reading of 5,400,000 give 400,000, or 40 ms.
            streamTime = now - StartTime();
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The index is read from the picture itself, so the order is proved by content and not by
        // time stamps.
        const long index = test::PatternFrameIndex(data, static_cast<size_t>(sample->GetActualDataLength()));
        // Samples are added while the test thread reads them through Samples or clears them
        // through Forget, so all three take this lock.
        std::lock_guard lock(m_mutex);
        m_rendered.push_back({index, start, streamTime});
        return S_OK;
    }

    // Counts the samples handed over in a pause. It is atomic because the test polls it without
    // the lock.
    void OnReceiveFirstSample(IMediaSample*) override { ++m_firstSamples; }
    long FirstSamples() const { return m_firstSamples; }

    std::vector<Rendered> Samples() {
        // The copy is made under the lock, so the caller can walk it while rendering goes on.
        std::lock_guard lock(m_mutex);
        return m_rendered;
    }
    void Forget() {
        std::lock_guard lock(m_mutex);
        m_rendered.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Rendered> m_rendered;
    std::atomic<long> m_firstSamples{0};
};

struct PatternFormat {
    VIDEOINFOHEADER info{};
    AM_MEDIA_TYPE type{};
    PatternFormat() {
        // In units of 100 ns: 400,000 is 40 ms, or 25 frames a second.
        info.AvgTimePerFrame = 400'000;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 64;
        info.bmiHeader.biHeight = 48;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // A row takes 64 * 3 = 192 bytes, already a multiple of four, so the picture is 192 * 48 =
        // 9216 bytes.
        info.bmiHeader.biSizeImage = static_cast<DWORD>(DibStride(64, 24) * 48);
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = info.bmiHeader.biSizeImage;
        type.formattype = FORMAT_VideoInfo;
        type.cbFormat = sizeof(info);
        // Points into this same object. The format must not be freed through the media type, and a
        // copied PatternFormat would still point at the first one's header.
        type.pbFormat = reinterpret_cast<BYTE*>(&info);
    }
};

// A graph of the pattern source and the recording renderer, connected.
class BaseGraphTest : public ::testing::Test {
protected:
    // Tests that need a stream without an end pass -1 frames.
    void Build(long frames, REFERENCE_TIME frameDuration = 400'000) {
        m_source = new test::TPatternSource(m_format.type, frameDuration, frames);
        // The fixture keeps a reference of its own to each filter, so both outlive the graph and
        // TearDown can check their last release.
        m_source->NonDelegatingAddRef();
        m_renderer = new TRecordingRenderer();
        m_renderer->NonDelegatingAddRef();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   m_graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_source->AsBaseFilter(), L"Pattern"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_renderer->AsBaseFilter(), L"Recorder"), S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(m_renderer->EnumPins(pins.Put()), S_OK);
        ASSERT_EQ(pins->Next(1, m_rendererIn.Put(), nullptr), S_OK);
        // With ConnectDirect no other filter is put in between, and the null type leaves the pins
        // to agree on one.
        ASSERT_EQ(m_graph->ConnectDirect(m_source->OutputPin(), m_rendererIn.Get(), nullptr), S_OK);
        m_control = m_graph.As<IMediaControl>(IID_IMediaControl);
        m_events = m_graph.As<IMediaEvent>(IID_IMediaEvent);
        ASSERT_TRUE(m_control && m_events);
    }

    void TearDown() override {
        // Streaming is stopped first. The control, event and pin pointers go next, because the
        // graph can reach a count of zero only when none of its interfaces is held; the graph in
        // turn lets go of the filters.
        if (m_control) m_control->Stop();
        m_control.Reset();
        m_events.Reset();
        m_rendererIn.Reset();
        if (m_graph) {
            // Detach hands over the raw pointer, so the count returned by the last Release can be
            // checked.
            EXPECT_EQ(m_graph.Detach()->Release(), 0u);
        }
        if (m_renderer) {
            EXPECT_EQ(m_renderer->NonDelegatingRelease(), 0u);
        }
        if (m_source) {
            EXPECT_EQ(m_source->NonDelegatingRelease(), 0u);
        }
    }

    // Declared first and so destroyed last: COM outlives the interface pointers below.
    test::ComScope m_com;
    PatternFormat m_format;
    test::TPatternSource* m_source = nullptr;
    TRecordingRenderer* m_renderer = nullptr;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IPin> m_rendererIn;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEvent> m_events;
};

TEST_F(BaseGraphTest, SamplesAreRenderedNoEarlierThanTheirTimeAndEndInComplete) {
    Build(15);
    ASSERT_TRUE(SUCCEEDED(m_control->Run()));
    long code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);

    const auto samples = m_renderer->Samples();
    ASSERT_FALSE(samples.empty());
    long expected = 0;
    for (const auto& sample : samples) {
        // Late samples may be dropped, but the order holds and nothing comes early.
        EXPECT_GE(sample.index, expected);
        expected = sample.index + 1;
        // Holds across dropped frames too: frame 5 starts at 2,000,000 whether or not frame 4 was
        // rendered.
        EXPECT_EQ(sample.sampleStart, sample.index * 400'000);
        ASSERT_GE(sample.streamTime, 0);
        // Allows 10,000 units, or 1 ms, of early arrival.
        EXPECT_GE(sample.streamTime + 10'000, sample.sampleStart) << "frame " << sample.index << " came early";
    }
    EXPECT_EQ(samples.back().index, 14);
}

TEST_F(BaseGraphTest, WithoutAClockSamplesAreRenderedAtOnce) {
    // Ten seconds a frame: were any sample held to its time, the stream
    // could not end within the wait below.
    Build(50, 100'000'000);
    ComPtr<IMediaFilter> graphFilter = m_graph.As<IMediaFilter>(IID_IMediaFilter);
    ASSERT_TRUE(graphFilter);
    // Set on the whole graph before Run; without this call the graph would choose a clock by
    // itself.
    ASSERT_EQ(graphFilter->SetSyncSource(nullptr), S_OK);
    graphFilter.Reset();
    ASSERT_TRUE(SUCCEEDED(m_control->Run()));
    long code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(30000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    const auto samples = m_renderer->Samples();
    // At their own times 50 frames would take 500 seconds. With no clock none can be late either,
    // so each one must arrive.
    ASSERT_EQ(samples.size(), 50u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].index, static_cast<long>(i));
        EXPECT_EQ(samples[i].streamTime, -1);
    }
}

TEST_F(BaseGraphTest, PauseHoldsTheFirstSampleUntilRun) {
    Build(-1);
    ASSERT_TRUE(SUCCEEDED(m_control->Pause()));
    OAFilterState state = State_Stopped;
    // Pause may return before it is complete; this waits up to ten seconds for the renderer to
    // receive its first sample.
    ASSERT_EQ(m_control->GetState(10000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // The base renders nothing in a pause; it hands the first sample to its hook.
    EXPECT_TRUE(m_renderer->Samples().empty());
    EXPECT_EQ(m_renderer->FirstSamples(), 1);
    ASSERT_TRUE(SUCCEEDED(m_control->Run()));
    ASSERT_TRUE(WaitFor([&] { return m_renderer->Samples().size() >= 3; }, 10000));
    // The sample held in the pause is rendered after Run and not lost.
    EXPECT_EQ(m_renderer->Samples().front().index, 0);

    // A pause after running is complete at once; the next sample goes to the hook too.
    ASSERT_EQ(m_control->Pause(), S_OK);
    ASSERT_EQ(m_control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    ASSERT_TRUE(WaitFor([&] { return m_renderer->FirstSamples() == 2; }, 10000));
    // Taken while nothing is rendered. At least three more samples must follow, so the stream is
    // flowing again and not just giving up the held one.
    const size_t whilePaused = m_renderer->Samples().size();
    ASSERT_TRUE(SUCCEEDED(m_control->Run()));
    ASSERT_TRUE(WaitFor([&] { return m_renderer->Samples().size() > whilePaused + 2; }, 10000));
}

TEST_F(BaseGraphTest, StreamingStopsCleanlyAndStartsAgainFromTheBeginning) {
    Build(-1);
    for (int run = 0; run < 3; ++run) {
        // Samples of the run before would otherwise stay at the front and hide where this one
        // began.
        m_renderer->Forget();
        ASSERT_TRUE(SUCCEEDED(m_control->Run()));
        ASSERT_TRUE(WaitFor([&] { return m_renderer->Samples().size() >= 3; }, 10000)) << "run " << run;
        EXPECT_EQ(m_renderer->Samples().front().index, 0) << "run " << run;
        EXPECT_TRUE(m_source->Streaming());
        ASSERT_EQ(m_control->Stop(), S_OK);
        // Stopped means the streaming thread is gone, not merely asked to go.
        EXPECT_FALSE(m_source->Streaming());
    }
}

TEST_F(BaseGraphTest, SourceUsesTheAllocatorTheRendererOffers) {
    Build(-1);
    ComPtr<IMemInputPin> input = m_rendererIn.As<IMemInputPin>(IID_IMemInputPin);
    ASSERT_TRUE(input);
    ComPtr<IMemAllocator> allocator;
    // Asks the renderer's pin for its allocator; it shows the source's figures only if the source
    // set them there instead of on an allocator of its own.
    ASSERT_EQ(input->GetAllocator(allocator.Put()), S_OK);
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
    // What the source's DecideBufferSize asked for, on the renderer's allocator.
    EXPECT_EQ(properties.cBuffers, 2);
    EXPECT_EQ(properties.cbBuffer, static_cast<long>(m_format.info.bmiHeader.biSizeImage));
}

TEST(SystemClock, RunsForwardAndServesAdvises) {
    test::ComScope com;
    HRESULT hr = S_OK;
    auto* clock = new ds::TSystemClock(L"Clock", nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    // The test holds this reference itself, so the last release below can be checked for zero.
    clock->NonDelegatingAddRef();
    ComPtr<IReferenceClock> reference;
    ASSERT_EQ(clock->NonDelegatingQueryInterface(IID_IReferenceClock, reference.PutVoid()), S_OK);

    REFERENCE_TIME previous = 0;
    for (int i = 0; i < 1000; ++i) {
        REFERENCE_TIME now = 0;
        ASSERT_TRUE(SUCCEEDED(reference->GetTime(&now)));
        // Two readings may be equal, as the clock can be read faster than it advances.
        ASSERT_GE(now, previous);
        previous = now;
    }

    // An auto-reset event: the successful wait below clears it, so any later signal must come from
    // an advise that should not have fired.
    win::UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    REFERENCE_TIME now = 0;
    reference->GetTime(&now);
    DWORD_PTR cookie = 0;
    // Due 20 ms after now.
    ASSERT_EQ(reference->AdviseTime(now, 200'000, reinterpret_cast<HEVENT>(event.Get()), &cookie), S_OK);
    ASSERT_EQ(WaitForSingleObject(event.Get(), 5000), WAIT_OBJECT_0);
    REFERENCE_TIME fired = 0;
    reference->GetTime(&fired);
    EXPECT_GE(fired, now + 200'000);

    // A cancelled advise never fires: not even once an advise due after it
    // has fired, by when its own time has long passed.
    reference->GetTime(&now);
    // Due after 100 ms and cancelled at once, while the advise below is due after 200 ms. The
    // second Unadvise finds nothing left to cancel and says so with S_FALSE.
    ASSERT_EQ(reference->AdviseTime(now, 1'000'000, reinterpret_cast<HEVENT>(event.Get()), &cookie), S_OK);
    EXPECT_EQ(reference->Unadvise(cookie), S_OK);
    EXPECT_EQ(reference->Unadvise(cookie), S_FALSE);
    win::UniqueHandle later(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    DWORD_PTR laterCookie = 0;
    ASSERT_EQ(reference->AdviseTime(now, 2'000'000, reinterpret_cast<HEVENT>(later.Get()), &laterCookie), S_OK);
    ASSERT_EQ(WaitForSingleObject(later.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the cancelled advise fired";

    // Starts at zero and gains one count per tick, so each wait below uses up exactly one tick.
    win::UniqueHandle semaphore(CreateSemaphoreW(nullptr, 0, 100, nullptr));
    reference->GetTime(&now);
    // The first tick is due after 10 ms, the following ones 10 ms apart.
    ASSERT_EQ(reference->AdvisePeriodic(now + 100'000, 100'000, reinterpret_cast<HSEMAPHORE>(semaphore.Get()),
                                        &cookie),
              S_OK);
    for (int tick = 0; tick < 3; ++tick) ASSERT_EQ(WaitForSingleObject(semaphore.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(reference->Unadvise(cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    EXPECT_EQ(reference->AdviseTime(0, 0, 0, &cookie), E_INVALIDARG);
    // The interface pointer holds a reference too and must go first for the count to reach zero.
    reference.Reset();
    EXPECT_EQ(clock->NonDelegatingRelease(), 0u);
}

}  // namespace
}  // namespace qv
