// The camera's stream against the clock and against the channel, in this
// process without the registry: the time stamps a recording sink receives,
// and what the camera makes of a channel that is busy, hostile or not all
// there.
#include <gtest/gtest.h>
#include <windows.h>

#include <dshow.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/shared_bitmap_win.h"
#include "core/little_endian.h"
#include "filter/base/media_type.h"
#include "filter/memory_camera.h"
#include "platform/win/com_ptr.h"
#include "platform/win/strings.h"
#include "platform/win/unique_handle.h"
#include "tests/support/bare_input_pin_win.h"
#include "tests/support/camera_under_test_win.h"
#include "tests/support/child_process_win.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using win::ComPtr;

// A downstream pin that records each sample's stamps and the stream time at
// which it arrived, by the clock and start time the test runs the camera
// with. One sample can be held in Receive for a while, as a stalled
// renderer or encoder holds it.
class TRecordingSink final : public test::TBareInputPin {
public:
    struct Arrival {
        REFERENCE_TIME start = 0, stop = 0;
        bool stamped = false;
        REFERENCE_TIME streamTime = 0;  // when it arrived
    };

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
        Arrival arrival;
        arrival.stamped = SUCCEEDED(sample->GetTime(&arrival.start, &arrival.stop));
        arrival.streamTime = StreamTime();
        size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_arrivals.push_back(arrival);
            count = m_arrivals.size();
        }
        if (count == m_stallAt) {
            Sleep(300);
            m_stallEnd = StreamTime();
        }
        return S_OK;
    }
    // A new run from stream time 0 at `start` of `clock`.
    void Start(IReferenceClock* clock, REFERENCE_TIME start) {
        std::lock_guard lock(m_mutex);
        m_clock = clock;
        m_start = start;
        m_arrivals.clear();
    }
    // Holds the `n`th sample from now for 300 ms.
    void StallAt(size_t n) { m_stallAt = n; }
    REFERENCE_TIME StallEnd() const { return m_stallEnd; }
    std::vector<Arrival> Arrivals() {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_arrivals.size();
    }

private:
    REFERENCE_TIME StreamTime() {
        REFERENCE_TIME now = 0;
        if (m_clock) m_clock->GetTime(&now);
        return now - m_start;
    }

    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
    IReferenceClock* m_clock = nullptr;
    REFERENCE_TIME m_start = 0;
    std::atomic<size_t> m_stallAt{0};
    std::atomic<REFERENCE_TIME> m_stallEnd{0};
};

using CameraFrames = test::CameraUnderTest;

// Every run's stamps start at its stream time 0 or later, only increase,
// last one frame duration each, and are never later than the moment the
// sample arrived. After a sample was held for 300 ms the next one carries the time
// it was made, not a place in the schedule that the stall left behind: a
// recording's video stays with its audio.
void ExpectStampsOfARun(const std::vector<TRecordingSink::Arrival>& arrivals, REFERENCE_TIME duration) {
    ASSERT_FALSE(arrivals.empty());
    for (size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = arrivals[i];
        ASSERT_TRUE(a.stamped);
        EXPECT_GE(a.start, 0);
        EXPECT_EQ(a.stop - a.start, duration);
        EXPECT_LE(a.start, std::max<REFERENCE_TIME>(a.streamTime, 0));
        if (i > 0) {
            EXPECT_GT(a.start, arrivals[i - 1].start);
        }
    }
}

TEST_F(CameraFrames, StampsFollowTheGraphClockAcrossStallsStopsAndFormatChanges) {
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                               clock.PutVoid()),
              S_OK);
    ASSERT_EQ(m_source->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(SetFormat(320, 240, 400000), S_OK);
    TRecordingSink sink;
    ASSERT_EQ(m_pin->Connect(&sink, nullptr), S_OK);
    const auto run = [&] {
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        sink.Start(clock.Get(), now);
        return m_source->Run(now);
    };

    // A stall in the middle of the run.
    sink.StallAt(4);
    ASSERT_EQ(run(), S_OK);
    ASSERT_TRUE(test::WaitFor([&] { return sink.Count() >= 8; }, 20000));
    ASSERT_EQ(m_source->Stop(), S_OK);
    sink.StallAt(0);
    std::vector<TRecordingSink::Arrival> arrivals = sink.Arrivals();
    ExpectStampsOfARun(arrivals, 400000);
    EXPECT_GE(arrivals[4].start, sink.StallEnd()) << "the frame after the stall was stamped behind the clock";

    // Stopped and run again: a new run from 0.
    ASSERT_EQ(run(), S_OK);
    ASSERT_TRUE(test::WaitFor([&] { return sink.Count() >= 4; }, 20000));
    ASSERT_EQ(m_source->Stop(), S_OK);
    ExpectStampsOfARun(sink.Arrivals(), 400000);

    // Another size and rate while stopped.
    ASSERT_EQ(SetFormat(640, 480, 333333), S_OK);
    ASSERT_EQ(run(), S_OK);
    ASSERT_TRUE(test::WaitFor([&] { return sink.Count() >= 4; }, 20000));
    ASSERT_EQ(m_source->Stop(), S_OK);
    ExpectStampsOfARun(sink.Arrivals(), 333333);

    // Without a clock the stamps are the frames' places in the schedule.
    ASSERT_EQ(m_source->SetSyncSource(nullptr), S_OK);
    sink.Start(nullptr, 0);
    ASSERT_EQ(m_source->Run(0), S_OK);
    ASSERT_TRUE(test::WaitFor([&] { return sink.Count() >= 4; }, 20000));
    ASSERT_EQ(m_source->Stop(), S_OK);
    arrivals = sink.Arrivals();
    for (size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].start % 333333, 0) << i;
        if (i > 0) {
            EXPECT_GT(arrivals[i].start, arrivals[i - 1].start) << i;
        }
    }
    m_pin->Disconnect();
}

// A sample of the pin's current size from a fresh allocator, with the
// streaming side's objects made as the streaming thread makes them.
class TFrameBench {
public:
    TFrameBench(MemoryCameraPin& pin, long bytes) : m_pin(pin) {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         m_allocator.PutVoid());
        ALLOCATOR_PROPERTIES request{1, bytes, 1, 0}, actual{};
        if (m_allocator && SUCCEEDED(m_allocator->SetProperties(&request, &actual)) &&
            SUCCEEDED(m_allocator->Commit()))
            m_allocator->GetBuffer(m_sample.Put(), nullptr, nullptr, 0);
        m_pin.OnThreadCreate();
    }
    ~TFrameBench() {
        m_pin.OnThreadDestroy();
        m_sample.Reset();
        if (m_allocator) m_allocator->Decommit();
    }
    bool Ready() const { return static_cast<bool>(m_sample); }
    // One frame; whether it came out black.
    bool FrameIsBlack() {
        std::memset(Bytes(), 0x5A, static_cast<size_t>(m_sample->GetSize()));
        if (m_pin.FillBuffer(m_sample.Get()) != S_OK) return false;
        const long length = m_sample->GetActualDataLength();
        return length > 0 && std::all_of(Bytes(), Bytes() + length, [](BYTE b) { return b == 0; });
    }
    // The red of pixel (x, y from the top) of the last frame, a 24-bit
    // bottom-up picture `width` x `height`.
    int RedAt(int32_t width, int32_t height, int32_t x, int32_t y) {
        const int32_t stride = (width * 3 + 3) & ~3;
        return Bytes()[static_cast<size_t>(stride) * static_cast<size_t>(height - 1 - y) + x * 3 + 2];
    }
    double FrameMs() {
        const double start = NowMs();
        m_pin.FillBuffer(m_sample.Get());
        return NowMs() - start;
    }
    static double NowMs() {
        LARGE_INTEGER frequency, now;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    }

private:
    BYTE* Bytes() {
        BYTE* data = nullptr;
        m_sample->GetPointer(&data);
        return data;
    }
    MemoryCameraPin& m_pin;
    ComPtr<IMemAllocator> m_allocator;
    ComPtr<IMediaSample> m_sample;
};

// The producer's side of the channel, and a 24-bit frame in it.
void WriteFrame(TSharedBitmap& channel, int32_t width, int32_t height, uint8_t value) {
    const int32_t stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height), value);
    TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(pixels.size());
    header.BitmapInfo.bmiHeader = {40, width, height, 1, 24, 0, static_cast<uint32_t>(pixels.size()), 0, 0, 0, 0};
    channel.SetBuffer(pixels.data(), header);
}

// While another process holds the channel's mutex, a frame costs the camera
// one bounded wait of the channel, not two: the frame that the header says
// could be read straight into the sample is not tried a second time. The
// figure it is measured against is one timed-out channel read in the same
// run: a frame that waited twice takes twice as long.
TEST_F(CameraFrames, ABusyChannelCostsAFrameOneWaitNotTwo) {
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    ASSERT_TRUE(producer.HasFrameView());
    WriteFrame(producer, 320, 240, 0x80);  // laid out as the default 320 x 240 sample
    TFrameBench bench(*m_pin, 230400);
    ASSERT_TRUE(bench.Ready());
    ASSERT_FALSE(bench.FrameIsBlack());

    TSharedBitmap reader(win::Wide(kChannelName), kFrameSectionSize, true);
    win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> held{false};
    std::thread holder([&] {
        const std::wstring name = win::Wide(kChannelName) + win::Wide(kMutexSuffix);
        win::UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
        if (mutex && WaitForSingleObject(mutex.Get(), 10000) == WAIT_OBJECT_0) {
            held = true;
            WaitForSingleObject(release.Get(), 60000);
            ReleaseMutex(mutex.Get());
        }
    });
    ASSERT_TRUE(test::WaitFor([&] { return held.load(); }, 10000));
    double frame = 1e9, oneWait = 1e9;
    for (int round = 0; round < 3; ++round) {
        frame = std::min(frame, bench.FrameMs());
        const double start = TFrameBench::NowMs();
        TSharedSettings settings{};
        reader.GetSharedSettings(settings);
        oneWait = std::min(oneWait, TFrameBench::NowMs() - start);
    }
    EXPECT_TRUE(bench.FrameIsBlack());
    SetEvent(release.Get());
    holder.join();
    EXPECT_LT(frame, oneWait * 1.5) << "a frame took " << frame << " ms, one wait " << oneWait << " ms";
}

// A channel frame of 9,999,856 x 1 (8 bits a pixel: the whole pixel area)
// into a 1920 x 1080 sample: the area-aware modes would need hundreds of
// megabytes of weights to shrink it, in the client's process, and give a
// black frame instead; the others draw it. The camera goes on with the
// next ordinary frame.
TEST_F(CameraFrames, AFrameTooCostlyToScaleIsBlackInEveryAreaMode) {
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    ASSERT_TRUE(producer.HasFrameView());
    constexpr int32_t kWidth = kPixelAreaSize;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth), 0);
    TSharedData header{};
    header.BitmapSize = kWidth;
    header.BitmapInfo.bmiHeader = {40, kWidth, 1, 1, 8, 0, static_cast<uint32_t>(kWidth), 0, 0, 0, 0};
    header.BitmapInfo.bmiColors[0] = 0x00808080;  // every pixel grey
    ASSERT_EQ(SetFormat(1920, 1080, 400000), S_OK);
    TFrameBench bench(*m_pin, 6220800);
    ASSERT_TRUE(bench.Ready());
    for (int32_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        producer.SetBuffer(pixels.data(), header);
        TSharedSettings settings{};
        settings.ScalingMethod = mode;
        producer.SetSharedSettings(settings);
        const bool areaAware = mode == 2 || mode == 6 || mode == 7;
        EXPECT_EQ(bench.FrameIsBlack(), areaAware);
        WriteFrame(producer, 1920, 1080, 0x40);
        EXPECT_FALSE(bench.FrameIsBlack());
    }
}

// A local process that creates the channel's section first with only
// reserved memory: neither the controller's side nor a camera reads a page
// that is not there; the camera sends black frames.
TEST_F(CameraFrames, ASectionOfReservedMemoryIsNeverRead) {
    win::UniqueHandle reserved(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE, 0,
                                                  kFrameSectionSize, win::Wide(kChannelName).c_str()));
    ASSERT_TRUE(reserved);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another channel is open";
    {
        TSharedBitmap controller(win::Wide(kChannelName), kFrameSectionSize, false);
        EXPECT_FALSE(controller.HasFrameView());
        WriteFrame(controller, 320, 240, 0x80);  // does nothing
        EXPECT_EQ(controller.GetSharedData().BitmapSize, 0);
    }
    TFrameBench bench(*m_pin, 230400);
    ASSERT_TRUE(bench.Ready());
    EXPECT_TRUE(bench.FrameIsBlack());
}

// The overlay's pictures as any local process may leave them in their
// section: the block of one 16 x 16 red picture at the canvas's corner
// (8 x 8 at the top left of the 320 x 240 frame), written raw with one
// number changed. The camera draws the picture when its record holds up and
// nothing otherwise, and goes on with the next block.
class HostilePictures : public CameraFrames {
protected:
    static std::vector<uint8_t> RedBlock(int32_t size) {
        OverlayPicture red{0, 0, {size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4, 0)}};
        for (size_t i = 0; i < red.picture.pixels.size(); i += 4) red.picture.pixels[i + 2] = red.picture.pixels[i + 3] = 255;
        return BuildPictureBlock(std::vector{red}, 0);
    }
    // A view of the picture section as another process has it.
    struct SectionView {
        explicit SectionView(const wchar_t* name) {
            section.Reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name));
            if (section) view = win::MappedView::Map(section.Get(), FILE_MAP_ALL_ACCESS);
        }
        win::UniqueHandle section;
        win::MappedView view;
    };
    static std::wstring SectionName() { return win::Wide(kChannelName) + win::Wide(kPictureSectionSuffix); }
};

TEST_F(HostilePictures, RecordsThatDoNotHoldUpAreNotDrawn) {
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    WriteFrame(producer, 320, 240, 0x40);
    SectionView raw(SectionName().c_str());
    ASSERT_TRUE(raw.view);
    const size_t sectionBytes = raw.view.Size();
    ASSERT_GE(sectionBytes, kMaxPictureBlockBytes);
    TFrameBench bench(*m_pin, 230400);
    ASSERT_TRUE(bench.Ready());

    const size_t record = 16;
    struct Case {
        const char* what;
        size_t at;       // the number changed, SIZE_MAX for none
        uint32_t value;
        bool drawn;
    } cases[] = {
        {"the block as written", SIZE_MAX, 0, true},
        {"another magic", 0, 0x12345678, false},
        {"another version", 4, 7, false},
        {"a count of millions", 12, 4000000, true},
        {"a width of zero", record + 8, 0, false},
        {"a negative height", record + 12, 0xFFFFFFFF, false},
        {"a width over the limit", record + 8, kMaxOverlayPictureWidth + 1, false},
        {"bytes not width x height x 4", record + 20, 1000, false},
        {"an offset inside the header", record + 16, 4, false},
        {"an offset past the section", record + 16, 0xFFFFFFF0, false},
        {"pixels running past the section", record + 16, static_cast<uint32_t>(sectionBytes - 512), false},
        {"the block as written again", SIZE_MAX, 0, true},
    };
    uint32_t sequence = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = RedBlock(16);
        if (c.at != SIZE_MAX) WriteLe32(block, c.at, c.value);
        WriteLe32(block, 8, ++sequence);  // each a new block to the camera
        std::memcpy(raw.view.Data(), block.data(), block.size());
        ASSERT_FALSE(bench.FrameIsBlack());
        EXPECT_EQ(bench.RedAt(320, 240, 2, 2), c.drawn ? 255 : 0x40);
        EXPECT_EQ(bench.RedAt(320, 240, 12, 12), 0x40);
    }
}

// A section another process created first, smaller than the blocks it
// claims to hold: the camera reads nothing past it.
TEST_F(HostilePictures, ASectionSmallerThanItsBlockSaysIsReadOnlyAsFarAsItGoes) {
    win::UniqueHandle small(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                               SectionName().c_str()));
    ASSERT_TRUE(small);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another channel is open";
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    WriteFrame(producer, 320, 240, 0x40);
    SectionView raw(SectionName().c_str());
    ASSERT_TRUE(raw.view);
    ASSERT_LT(raw.view.Size(), size_t{16384});
    TFrameBench bench(*m_pin, 230400);
    ASSERT_TRUE(bench.Ready());

    // 64 x 48 pixels (12,288 bytes) said to follow the header: past the section.
    std::vector<uint8_t> header = RedBlock(64);
    header.resize(kPictureBlockHeaderBytes);
    std::memcpy(raw.view.Data(), header.data(), header.size());
    ASSERT_FALSE(bench.FrameIsBlack());
    EXPECT_EQ(bench.RedAt(320, 240, 2, 2), 0x40);
    // A block that fits is drawn; the writer's side refuses one that does not.
    producer.SetOverlayPictures(RedBlock(16));
    ASSERT_FALSE(bench.FrameIsBlack());
    EXPECT_EQ(bench.RedAt(320, 240, 2, 2), 255);
    producer.SetOverlayPictures(BuildPictureBlock({}, 0));
    producer.SetOverlayPictures(RedBlock(64));
    ASSERT_FALSE(bench.FrameIsBlack());
    EXPECT_EQ(bench.RedAt(320, 240, 2, 2), 0x40);
}

// A writer killed while it writes a block, holding the channel's mutex: the
// camera's frames go on (black while the mutex is held, as for any busy
// channel), the half-written block draws no more than its picture's place,
// and the next writer's block is drawn.
TEST_F(HostilePictures, AWriterKilledInTheMiddleOfABlockStopsNothing) {
    TSharedBitmap producer(win::Wide(kChannelName), kFrameSectionSize, false);
    WriteFrame(producer, 320, 240, 0x40);
    TFrameBench bench(*m_pin, 230400);
    ASSERT_TRUE(bench.Ready());
    const std::wstring name = win::Wide(kChannelName);
    win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerReady").c_str()));
    ResetEvent(ready.Get());
    test::ChildProcess writer(L"channel_peer.exe", L"stallpictures " + name);
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(bench.FrameIsBlack());
    writer.Kill();
    ASSERT_FALSE(bench.FrameIsBlack());
    // The 64 x 48 picture covers 32 x 24 of the frame; nothing is drawn past it.
    EXPECT_EQ(bench.RedAt(320, 240, 40, 30), 0x40);
    producer.SetOverlayPictures(BuildPictureBlock({}, 0));
    ASSERT_FALSE(bench.FrameIsBlack());
    EXPECT_EQ(bench.RedAt(320, 240, 2, 2), 0x40);
    producer.SetOverlayPictures(RedBlock(16));
    ASSERT_FALSE(bench.FrameIsBlack());
    EXPECT_EQ(bench.RedAt(320, 240, 2, 2), 255);
}

}  // namespace
}  // namespace qv
