// The frame channel between real processes: this test program is one party,
// channel_peer.exe the other.
#include <gtest/gtest.h>
#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "platform/win/strings.h"
#include "tests/support/channel_pattern.h"
#include "tests/support/child_process_win.h"

// Allocations on this thread can be made to fail: from a size on, or after a
// count of further allocations. Everything else allocates as usual.
namespace {
// SIZE_MAX means no size limit. Being per thread, the limit spares threads such as the one
// MutexIsFree starts while this thread's requests fail.
thread_local size_t t_failFromBytes = SIZE_MAX;
// -1 switches counting off. A positive count goes down with each request and then stays at 0, so
// with 2 the next two requests pass and the third and all later ones fail, not just one.
thread_local long t_allocationsBeforeFailure = -1;
}  // namespace

// This replaces the global operator new, so vectors and strings in this program reach it as well
// as explicit new. countedOut is read before the count goes down; otherwise a count of 1 would
// already refuse the request it should let through. Memory comes straight from the process heap,
// which keeps the function from calling itself, and a request for 0 bytes becomes 1 so that it
// still gets a block of its own.
void* operator new(size_t bytes) {
    const bool countedOut = t_allocationsBeforeFailure == 0;
    if (t_allocationsBeforeFailure > 0) --t_allocationsBeforeFailure;
    if (countedOut || bytes >= t_failFromBytes) throw std::bad_alloc();
    if (void* memory = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1)) return memory;
    throw std::bad_alloc();
}
// Must stay the counterpart of the HeapAlloc above: a block freed through any other allocator
// would corrupt the heap. Deleting null is allowed and does nothing.
void operator delete(void* memory) noexcept {
    if (memory) HeapFree(GetProcessHeap(), 0, memory);
}
// The compiler may call this sized form instead, so it has to end in the same HeapFree.
void operator delete(void* memory, size_t) noexcept { operator delete(memory); }

namespace qv {
namespace {

using test::ChildProcess;
using Clock = std::chrono::steady_clock;

// A channel name of this test alone, so that tests may run side by side.
std::wstring PrivateName(const wchar_t* what) {
    // The process id separates runs going on at once. Within one process only the suffix does, so
    // each test needs its own.
    return L"QvTest" + std::to_wstring(GetCurrentProcessId()) + what;
}

// Runs the peer to its end and gives its exit code, which callers compare with 0. A failed start
// is recorded with EXPECT because ASSERT cannot be used in a function that returns a value.
long RunPeer(const std::wstring& arguments) {
    ChildProcess peer(L"channel_peer.exe", arguments);
    EXPECT_TRUE(peer.Started());
    return peer.Wait();
}

// Compares raw memory, padding included, so structs have to agree in every byte and not just in
// their fields.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

TEST(SharedBitmap, FreshChannelHoldsNothing) {
    TSharedBitmap channel(PrivateName(L"Fresh"), kFrameSectionSize, false);
    ASSERT_TRUE(channel.HasFrameView());
    ASSERT_TRUE(channel.HasOverlayView());
    EXPECT_EQ(channel.PixelCapacity(), kPixelAreaSize);

    std::vector<uint8_t> pixels;
    TSharedData header;
    // The header starts as garbage so that a read which merely returned false and left it alone
    // would be noticed: without a frame, GetBuffer still has to zero it.
    std::memset(&header, 0xAB, sizeof(header));
    EXPECT_FALSE(channel.GetBuffer(pixels, header));
    const TSharedData zeroHeader{};
    EXPECT_TRUE(SameBytes(&header, &zeroHeader, sizeof(header)));

    TSharedSettings settings;
    std::memset(&settings, 0xCD, sizeof(settings));
    channel.GetSharedSettings(settings);
    const TSharedSettings zeroSettings{};
    EXPECT_TRUE(SameBytes(&settings, &zeroSettings, sizeof(settings)));

    // Starts with bytes in it, since only then does an empty result show that the call cleared the
    // vector.
    std::vector<uint8_t> overlay = {1, 2, 3};
    channel.GetTextOverlay(&overlay);
    EXPECT_TRUE(overlay.empty());
    EXPECT_FALSE(channel.GetBitmap());
}

TEST(SharedBitmap, HeaderWritesStampTimeAndNormaliseClear) {
    TSharedBitmap channel(PrivateName(L"Header"), kFrameSectionSize, false);
    struct Case {
        // Only exactly 1 is kept as 1. The values 2 and 255 become 0, so the flag is not treated
        // as "anything but zero is true".
        uint8_t passed, stored;
    } cases[] = {{2, 0}, {1, 1}, {0, 0}, {255, 0}};
    for (const Case& c : cases) {
        TSharedData header = test::MakePatternFrame(1).header;
        header.BitmapSize = 0;  // only the header: the pixels are optional then
        header.Clear = c.passed;
        // A value the caller has no say in: the channel must overwrite it with its own tick count.
        // The reads of GetTickCount on both sides bracket that stamp, and the bounds include
        // equality because the counter moves in steps of several milliseconds and may not change
        // during the call.
        header.SampleTime = 12345.0;
        const DWORD before = GetTickCount();
        channel.SetBuffer(nullptr, header);
        const DWORD after = GetTickCount();

        std::vector<uint8_t> pixels;
        TSharedData read{};
        EXPECT_FALSE(channel.GetBuffer(pixels, read));  // no frame, but the header is given
        EXPECT_EQ(read.Clear, c.stored);
        EXPECT_GE(read.SampleTime, static_cast<double>(before));
        EXPECT_LE(read.SampleTime, static_cast<double>(after));
        EXPECT_TRUE(SameBytes(&read.BitmapInfo, &header.BitmapInfo, sizeof(header.BitmapInfo)));
        EXPECT_EQ(channel.GetSharedData().Clear, c.stored);
    }
}

TEST(SharedBitmap, FramesThatDoNotFitAreNotWritten) {
    TSharedBitmap channel(PrivateName(L"Big"), kFrameSectionSize, false);
    // A valid frame goes in first, so that the refused writes below can be told from writes that
    // damage or clear what is stored.
    const auto frame = test::MakePatternFrame(7);
    channel.SetBuffer(frame.pixels.data(), frame.header);

    // The source really has the one byte too many, so the refusal is about the channel's capacity
    // and not about a short buffer.
    std::vector<uint8_t> huge(static_cast<size_t>(kPixelAreaSize) + 1, 0x55);
    TSharedData header = frame.header;
    header.BitmapSize = kPixelAreaSize + 1;
    channel.SetBuffer(huge.data(), header);
    // 100 bytes would fit easily, which leaves the null pointer as the only reason to refuse this
    // write.
    header.BitmapSize = 100;
    channel.SetBuffer(nullptr, header);  // pixels promised, none given

    std::vector<uint8_t> pixels;
    TSharedData read{};
    ASSERT_TRUE(channel.GetBuffer(pixels, read));
    EXPECT_EQ(pixels, frame.pixels);

    huge.resize(static_cast<size_t>(kPixelAreaSize));
    // The limit is inclusive: exactly the whole pixel area is accepted. The BitmapInfo still
    // describes the small pattern frame, so it is BitmapSize that decides how many bytes are
    // written and read back.
    header.BitmapSize = kPixelAreaSize;
    channel.SetBuffer(huge.data(), header);
    ASSERT_TRUE(channel.GetBuffer(pixels, read));
    EXPECT_EQ(pixels.size(), static_cast<size_t>(kPixelAreaSize));
}

TEST(SharedBitmap, ReaderNeverTrustsTheStoredSizes) {
    const std::wstring name = PrivateName(L"Lies");
    TSharedBitmap channel(name, kFrameSectionSize, false);
    // Another party writes nonsense straight into the sections.
    win::UniqueHandle frameSection(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    // The overlay lives in a section of its own, named after the frame section plus a suffix. Both
    // can be opened by name here because the channel object above keeps them alive.
    win::UniqueHandle overlaySection(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (name + win::Wide(kOverlaySectionSuffix)).c_str()));
    ASSERT_TRUE(frameSection && overlaySection);
    win::MappedView frameView = win::MappedView::Map(frameSection.Get(), FILE_MAP_ALL_ACCESS);
    win::MappedView overlayView = win::MappedView::Map(overlaySection.Get(), FILE_MAP_ALL_ACCESS);
    ASSERT_TRUE(frameView && overlayView);

    std::vector<uint8_t> stream = {9};
    // One above the limit, a negative length and the largest int32. A check for the upper limit
    // alone would let -1 through, and converted to size_t it would be an enormous count.
    for (int32_t length : {kOverlayMaxBytes + 1, -1, INT32_MAX}) {
        // The overlay section begins with its length as a 32-bit integer, so these four bytes are
        // enough to falsify it.
        std::memcpy(overlayView.Data(), &length, 4);
        channel.GetTextOverlay(&stream);
        EXPECT_TRUE(stream.empty()) << length;
    }
    for (int32_t size : {kPixelAreaSize + 1, INT32_MAX, -7}) {
        // BitmapSize is the first field of the frame section. The read refuses the pixels but
        // still hands out the header as stored, the false size included, which is why the header
        // after a failed read must not be used to size anything.
        std::memcpy(frameView.Data(), &size, 4);
        std::vector<uint8_t> pixels;
        TSharedData header{};
        EXPECT_FALSE(channel.GetBuffer(pixels, header)) << size;
        EXPECT_EQ(header.BitmapSize, size);
        EXPECT_FALSE(channel.GetBitmap());
    }
    // An 8-bit header with a huge colour count must not make the bitmap read past it.
    TSharedData header = test::MakePatternFrame(3).header;
    header.BitmapInfo.bmiHeader.biBitCount = 8;
    // At four bytes a colour, this count claims a table of about 16 GB behind a header that has no
    // such room.
    header.BitmapInfo.bmiHeader.biClrUsed = 0xFFFFFFFF;
    // The temporary frame lives until the end of this statement, so its pixel pointer is valid for
    // the whole call.
    channel.SetBuffer(test::MakePatternFrame(3).pixels.data(), header);
    EXPECT_FALSE(channel.GetBitmap());
}

// Whether another thread can take the channel's mutex at once.
bool MutexIsFree(const std::wstring& name) {
    // The check needs a second thread because a Windows mutex can be taken again by the thread
    // that owns it: asked from the test's own thread, a leaked mutex would look free.
    bool free = false;
    std::thread other([&] {
        // Opens the channel's mutex, or creates a new and therefore free one if nobody has it
        // open.
        win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, (name + win::Wide(kMutexSuffix)).c_str()));
        const DWORD result = WaitForSingleObject(mutex.Get(), 0);
        // An abandoned mutex is handed to the waiter too, so both results mean ownership and both
        // need the release below; otherwise this thread would abandon it in turn when it ends.
        free = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (free) ReleaseMutex(mutex.Get());
    });
    other.join();
    return free;
}

// Allocations of this thread fail while it lives.
struct FailingAllocations {
    // Callers use one limit and switch the other off: (SIZE_MAX, 3) fails after three requests,
    // (900000, -1) fails by size. The destructor switches both off rather than restoring earlier
    // values, so these objects must not be nested.
    FailingAllocations(size_t fromBytes, long afterCount) {
        t_failFromBytes = fromBytes;
        t_allocationsBeforeFailure = afterCount;
    }
    ~FailingAllocations() {
        t_failFromBytes = SIZE_MAX;
        t_allocationsBeforeFailure = -1;
    }
};

TEST(SharedBitmap, FailedAllocationsNeitherThrowNorLeaveTheMutexOwned) {
    const std::wstring name = PrivateName(L"NoMemory");
    // Opening: whichever allocation fails, the object is merely dead.
    for (long after = 0; after < 6; ++after) {
        {
            // With 0 the very first allocation of the constructor fails, with 5 the sixth. The
            // inner block ends before MutexIsFree is called, since building the name and starting
            // a thread allocate on this thread and would fail as well.
            FailingAllocations failing(SIZE_MAX, after);
            EXPECT_NO_THROW(TSharedBitmap(name, kFrameSectionSize, false)) << after;
        }
        EXPECT_TRUE(MutexIsFree(name)) << after;
    }

    TSharedBitmap channel(name, kFrameSectionSize, false);
    // Large on purpose: at 24 bits a pixel this is 1920 * 3 * 1080 = 6,220,800 bytes, well above
    // the overlay's size, so a size limit between the two can fail one read and not the other.
    const auto frame = test::MakePatternFrame(4, 1920, 1080);
    channel.SetBuffer(frame.pixels.data(), frame.header);
    const std::vector<uint8_t> overlay(static_cast<size_t>(kOverlayMaxBytes), 0x31);
    channel.SetTextOverlay(overlay);

    struct Case {
        const char* what;
        // Requests of this many bytes or more fail. 1 << 20 is 1,048,576: the frame's six million
        // bytes are refused while the overlay still passes. 900,000 lies below both, so both reads
        // fail although small allocations go on working.
        size_t failFrom;
        bool frameRead, overlayRead;
    } cases[] = {
        {"no memory at all", 1, false, false},
        {"no memory for the frame's bytes", 1 << 20, false, true},  // the overlay's megabyte is less
        {"no memory for either", 900'000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh in every round: a vector that kept its capacity from the round before would need
        // no allocation, and nothing would fail.
        std::vector<uint8_t> pixels;
        TSharedData header{};
        // One marker byte, allocated before the failures begin. A read that runs out of memory
        // must leave it, hence the expected size of 1 below, whereas a read of an invalid length
        // empties the vector.
        std::vector<uint8_t> stream = {7};
        // Starts as true so that the expected false can only come from the call itself.
        bool frameRead = true;
        {
            FailingAllocations failing(c.failFrom, -1);
            EXPECT_NO_THROW(frameRead = channel.GetBuffer(pixels, header));
            EXPECT_NO_THROW(channel.GetTextOverlay(&stream));
        }
        EXPECT_EQ(frameRead, c.frameRead);
        EXPECT_EQ(stream.size(), c.overlayRead ? overlay.size() : 1u);
        EXPECT_TRUE(MutexIsFree(name));
        // And the next read with memory to spare works.
        ASSERT_TRUE(channel.GetBuffer(pixels, header));
        EXPECT_EQ(pixels.size(), frame.pixels.size());
        channel.GetTextOverlay(&stream);
        EXPECT_EQ(stream.size(), overlay.size());
    }
}

TEST(SharedBitmap, OverlayLimitAndEmptyStream) {
    TSharedBitmap channel(PrivateName(L"Overlay"), kFrameSectionSize, false);
    // Exactly the limit, which is still accepted.
    std::vector<uint8_t> limit(static_cast<size_t>(kOverlayMaxBytes), 0x21);
    channel.SetTextOverlay(limit);
    std::vector<uint8_t> read;
    channel.GetTextOverlay(&read);
    EXPECT_EQ(read, limit);

    std::vector<uint8_t> tooLong(static_cast<size_t>(kOverlayMaxBytes) + 1, 0x42);
    // One byte over is ignored as a whole: the stream is neither cut to the limit nor emptied, and
    // the previous one stays readable.
    channel.SetTextOverlay(tooLong);
    channel.GetTextOverlay(&read);
    EXPECT_EQ(read, limit);

    // Unlike the oversized stream, an empty one is a real write and removes what was stored.
    channel.SetTextOverlay({});
    read = {1};
    channel.GetTextOverlay(&read);
    EXPECT_TRUE(read.empty());
    channel.GetTextOverlay(nullptr);  // nothing to fill: nothing happens
}

// The pictures block: every write is a new sequence, also from a writer
// that comes after another (a restarted controller), so a reader holding the
// earlier block sees the change; a reader that has the stored block keeps
// it; a block without a valid header is not written; an empty one empties.
TEST(SharedBitmap, PictureBlocksAreNewToReadersAtEveryWrite) {
    const std::wstring name = PrivateName(L"Pictures");
    // The reader comes first and outlives the first writer. A named section lasts as long as
    // someone has it open, so the block is still there after that writer is gone.
    TSharedBitmap reader(name, kFrameSectionSize, true);
    const OverlayPicture dot{5, 6, {1, 1, {1, 2, 3, 4}}};
    std::vector<uint8_t> read;
    {
        TSharedBitmap writer(name, kFrameSectionSize, false);
        ASSERT_TRUE(writer.HasPictureView());
        writer.SetOverlayPictures(BuildPictureBlock(std::vector{dot}, 0));
    }
    // The vector goes in as well as out: the block it already holds decides whether a stored one
    // counts as new, which is why the same vector is passed to each read below.
    reader.GetOverlayPictures(read);
    ASSERT_EQ(ParsePictureBlock(read).size(), 1u);
    const std::optional<uint32_t> first = PictureBlockSequence(read);

    TSharedBitmap restarted(name, kFrameSectionSize, false);
    // Had the requested number been stored as it is, the reader would take the two pictures for
    // the one it already holds and keep showing the old block.
    restarted.SetOverlayPictures(BuildPictureBlock(std::vector{dot, dot}, *first));  // the same number, asked for
    reader.GetOverlayPictures(read);
    EXPECT_NE(PictureBlockSequence(read), first);
    EXPECT_EQ(ParsePictureBlock(read).size(), 2u);

    restarted.SetOverlayPictures(std::vector<uint8_t>(200, 0x55));  // no block: not written
    const std::vector<uint8_t> before = read;
    reader.GetOverlayPictures(read);
    EXPECT_EQ(read, before);

    reader.SetOverlayPictures(BuildPictureBlock({}, 0));  // a reader never writes
    reader.GetOverlayPictures(read);
    EXPECT_EQ(ParsePictureBlock(read).size(), 2u);

    // Emptying stores a valid block with no pictures in it. It still carries a sequence number,
    // and that is how the reader learns that the pictures are gone.
    restarted.SetOverlayPictures(BuildPictureBlock({}, 0));
    reader.GetOverlayPictures(read);
    ASSERT_TRUE(PictureBlockSequence(read));
    EXPECT_TRUE(ParsePictureBlock(read).empty());
}

TEST(SharedBitmap, GetBitmapGivesTheFrameAsADibSection) {
    TSharedBitmap channel(PrivateName(L"Bitmap"), kFrameSectionSize, false);
    // A row of 33 pixels takes 99 bytes and is padded to 100, so the frame has 1,700 bytes; code
    // that left out the padding would shift each row after the first.
    const auto frame = test::MakePatternFrame(11, 33, 17);  // odd width: padded rows
    channel.SetBuffer(frame.pixels.data(), frame.header);
    win::UniqueBitmap bitmap = channel.GetBitmap();
    ASSERT_TRUE(bitmap);
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section. For an ordinary bitmap it
    // returns the smaller size of a BITMAP, so this also checks the kind of bitmap.
    ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmWidth, 33);
    EXPECT_EQ(section.dsBm.bmHeight, 17);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    EXPECT_TRUE(SameBytes(section.dsBm.bmBits, frame.pixels.data(), frame.pixels.size()));
}

TEST(SharedBitmap, ReadOnlyPartyNeverWrites) {
    const std::wstring name = PrivateName(L"ReadOnly");
    // The writer is there to look at the channel from outside: it would see anything the read-only
    // party managed to store.
    TSharedBitmap writer(name, kFrameSectionSize, false);
    TSharedBitmap reader(name, kFrameSectionSize, true);
    const auto frame = test::MakePatternFrame(5);
    reader.SetBuffer(frame.pixels.data(), frame.header);
    reader.SetSharedSettings(test::MakePatternSettings(5));
    reader.SetTextOverlay(test::MakePatternOverlay(5));

    std::vector<uint8_t> pixels;
    TSharedData header{};
    EXPECT_FALSE(writer.GetBuffer(pixels, header));
    TSharedSettings settings{};
    writer.GetSharedSettings(settings);
    EXPECT_EQ(settings.ScalingMethod, 0);
    std::vector<uint8_t> overlay;
    writer.GetTextOverlay(&overlay);
    EXPECT_TRUE(overlay.empty());
}

TEST(SharedBitmap, BitmapInfoFromMediaTypes) {
    // Room for the larger of the two formats. The bitmap header, 40 bytes long, starts at 48 in a
    // VIDEOINFOHEADER and at 72 in a VIDEOINFOHEADER2, which gives the sizes 88 and 112 in the
    // table.
    BYTE block[112] = {};
    const DibHeader dib = test::MakePatternFrame(1).header.BitmapInfo.bmiHeader;
    AM_MEDIA_TYPE type{};
    type.pbFormat = block;
    struct Case {
        GUID format;
        ULONG size;
        size_t offset;
        bool ok;
    } cases[] = {
        {FORMAT_VideoInfo, 88, 48, true},      {FORMAT_VideoInfo2, 112, 72, true},
        {FORMAT_VideoInfo, 112, 48, false},    {FORMAT_VideoInfo2, 88, 72, false},
        {FORMAT_WaveFormatEx, 88, 48, false},  {FORMAT_VideoInfo, 87, 48, false},
    };
    // The size must match the format exactly: 112 bytes are refused for VideoInfo although they
    // would hold its header, and so are 87, one byte too few.
    for (const Case& c : cases) {
        std::memset(block, 0, sizeof(block));
        std::memcpy(block + c.offset, &dib, sizeof(dib));
        type.formattype = c.format;
        type.cbFormat = c.size;
        BITMAPINFO info{};
        EXPECT_EQ(TSharedBitmap::GetBitmapInfo(type, info), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(info.bmiHeader.biWidth, 64);
            EXPECT_EQ(info.bmiHeader.biHeight, 48);
        }
    }
    // Format and size are valid again, so only the null pointer is left as a reason to refuse.
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = 88;
    type.pbFormat = nullptr;
    BITMAPINFO info{};
    EXPECT_FALSE(TSharedBitmap::GetBitmapInfo(type, info));
}

// The product's own channel name: the peer writes, this process reads, and
// the other way round.
TEST(SharedBitmapProcesses, WriterAndReaderExchangeEverything) {
    // This name is not private to the test, so another process using the product's channel at the
    // same time would disturb it.
    const std::wstring name = win::Wide(kChannelName);
    TSharedBitmap channel(name, kFrameSectionSize, false);
    // The channel above is already open, which keeps the sections and the peer's data alive after
    // the peer exits. Both sides build the same pattern from the number 41, so no expected data
    // has to be passed between them.
    ASSERT_EQ(RunPeer(L"write " + name + L" 41"), 0);

    std::vector<uint8_t> pixels;
    TSharedData header{};
    ASSERT_TRUE(channel.GetBuffer(pixels, header));
    EXPECT_EQ(pixels, test::MakePatternFrame(41).pixels);
    TSharedSettings settings{};
    channel.GetSharedSettings(settings);
    const TSharedSettings expected = test::MakePatternSettings(41);
    EXPECT_TRUE(SameBytes(&settings, &expected, sizeof(settings)));
    std::vector<uint8_t> overlay;
    channel.GetTextOverlay(&overlay);
    EXPECT_EQ(overlay, test::MakePatternOverlay(41));
    ASSERT_EQ(ParseOverlayStream(overlay).size(), 1u);
    // All three in one read, as a camera takes them for a frame.
    std::vector<uint8_t> framePixels, frameOverlay;
    TSharedData frameHeader{};
    TSharedSettings frameSettings{};
    ASSERT_TRUE(channel.ReadFrame(framePixels, frameHeader, frameSettings, frameOverlay));
    EXPECT_EQ(framePixels, pixels);
    EXPECT_TRUE(SameBytes(&frameHeader, &header, sizeof(header)));
    EXPECT_TRUE(SameBytes(&frameSettings, &expected, sizeof(expected)));
    EXPECT_EQ(frameOverlay, overlay);
    // Into memory of the reader's own: only when the frame fits it.
    std::vector<uint8_t> sample(pixels.size() + 7, 0xEE);
    // One byte too small: the call returns 0 and leaves the buffer untouched instead of copying
    // part of a frame.
    EXPECT_EQ(channel.ReadFrameInto(std::span(sample).first(pixels.size() - 1), frameHeader, frameSettings,
                                    frameOverlay),
              0u);
    EXPECT_EQ(sample, std::vector<uint8_t>(pixels.size() + 7, 0xEE));
    // With 7 bytes to spare, the result is the frame's size and not the buffer's, and the bytes
    // behind the frame keep their 0xEE.
    ASSERT_EQ(channel.ReadFrameInto(sample, frameHeader, frameSettings, frameOverlay), pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), sample.begin()));
    EXPECT_EQ(sample.back(), 0xEE);

    // A different number from the peer's own write, so data left over from 41 cannot satisfy the
    // peer's check.
    const auto frame = test::MakePatternFrame(42);
    channel.SetBuffer(frame.pixels.data(), frame.header);
    channel.SetSharedSettings(test::MakePatternSettings(42));
    channel.SetTextOverlay(test::MakePatternOverlay(42));
    EXPECT_EQ(RunPeer(L"read " + name + L" 42"), 0);
}

TEST(SharedBitmapProcesses, ReadOnlyCreatorLaterSeesAWriter) {
    const std::wstring name = PrivateName(L"LateWriter");
    // Here the read-only party creates the channel, and must do so in a way that lets a later
    // process open it for writing.
    TSharedBitmap reader(name, kFrameSectionSize, true);
    std::vector<uint8_t> pixels;
    TSharedData header{};
    EXPECT_FALSE(reader.GetBuffer(pixels, header));

    ASSERT_EQ(RunPeer(L"write " + name + L" 8"), 0);
    // The same reader object sees the frame; it does not have to be opened again.
    ASSERT_TRUE(reader.GetBuffer(pixels, header));
    EXPECT_EQ(pixels, test::MakePatternFrame(8).pixels);
}

// The time one call takes, in milliseconds.
template <typename F>
double TimeMs(F&& call) {
    // The steady clock never jumps when the system time is set, so the measured waits stay
    // meaningful.
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(SharedBitmapProcesses, BusyMutexCostsOneBoundedWaitPerOperation) {
    const std::wstring name = PrivateName(L"Busy");
    TSharedBitmap channel(name, kFrameSectionSize, false);
    // Pattern 1 is what the channel holds before the mutex is taken, pattern 2 what is written in
    // vain meanwhile; the reads at the end tell them apart.
    const auto before = test::MakePatternFrame(1);
    channel.SetBuffer(before.pixels.data(), before.header);
    channel.SetSharedSettings(test::MakePatternSettings(1));
    channel.SetTextOverlay(test::MakePatternOverlay(1));

    // The peer holds the mutex until this test lets it go, so every
    // operation below runs while it is held, however slow the machine.
    win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerReady").c_str()));
    // Both events are manual-reset and exist before the peer starts, so a signal given before the
    // other side waits is not lost.
    win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerRelease").c_str()));
    ChildProcess holder(L"channel_peer.exe", L"hold " + name);
    // Nothing may be timed before the peer reports that it owns the mutex, or the first operations
    // could succeed at once.
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 20000), WAIT_OBJECT_0);

    // Each operation waits for the mutex (about 200 ms; the lower bound shows
    // that it does wait, and a slow machine only lengthens it), then gives up
    // while the mutex is still held: it returns at all only because its wait
    // has a bound, and the peer is still there holding.
    const auto waitedAndGaveUp = [&](double ms) {
        // A process handle is signalled when the process ends, so a timeout with no wait means
        // that the holder is still running.
        return ms >= 150 && WaitForSingleObject(holder.Handle(), 0) == WAIT_TIMEOUT;
    };
    const auto after = test::MakePatternFrame(2);
    std::vector<uint8_t> pixels;
    TSharedData header{};
    TSharedSettings settings;
    // Filled with 0x77 so that an int32 reads 0x77777777. A settings read that gets no mutex must
    // leave the caller's values as they are, not zero them.
    std::memset(&settings, 0x77, sizeof(settings));
    std::vector<uint8_t> overlay = {5, 5};

    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { channel.SetBuffer(after.pixels.data(), after.header); }));
    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { EXPECT_FALSE(channel.GetBuffer(pixels, header)); }));
    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { channel.SetSharedSettings(test::MakePatternSettings(2)); }));
    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { channel.GetSharedSettings(settings); }));
    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { channel.SetTextOverlay(test::MakePatternOverlay(2)); }));
    EXPECT_PRED1(waitedAndGaveUp, TimeMs([&] { channel.GetTextOverlay(&overlay); }));
    EXPECT_EQ(settings.ScalingMethod, 0x77777777);
    EXPECT_EQ(overlay, (std::vector<uint8_t>{5, 5}));
    // An object created now stays dead, also after the mutex is free again.
    TSharedBitmap late(name, kFrameSectionSize, false);
    // Creating the object needs the mutex too. It does not try again later, so its reads still
    // fail after the release below.
    EXPECT_FALSE(late.HasFrameView());

    SetEvent(release.Get());
    // Once the peer has exited it can no longer hold the mutex, so the reads that follow do not
    // race with its release.
    ASSERT_EQ(holder.Wait(), 0);
    ASSERT_TRUE(channel.GetBuffer(pixels, header));
    EXPECT_EQ(pixels, before.pixels);  // the write during the hold was dropped
    channel.GetSharedSettings(settings);
    EXPECT_EQ(settings.ScalingMethod, test::MakePatternSettings(1).ScalingMethod);
    channel.GetTextOverlay(&overlay);
    EXPECT_EQ(overlay, test::MakePatternOverlay(1));
    EXPECT_FALSE(late.GetBuffer(pixels, header));

    // Having timed out does no lasting harm to an object that was opened properly: it writes and
    // reads again.
    channel.SetBuffer(after.pixels.data(), after.header);
    ASSERT_TRUE(channel.GetBuffer(pixels, header));
    EXPECT_EQ(pixels, after.pixels);
}

TEST(SharedBitmapProcesses, AbandonedMutexIsTakenOverAndReleased) {
    const std::wstring name = PrivateName(L"Abandoned");
    TSharedBitmap channel(name, kFrameSectionSize, false);
    ASSERT_EQ(RunPeer(L"abandon " + name), 0);

    // Windows reports an abandoned mutex to the next waiter with a result of its own but still
    // makes it the owner. Treating that result as a failure would lose this write and leave the
    // mutex owned.
    const auto frame = test::MakePatternFrame(9);
    channel.SetBuffer(frame.pixels.data(), frame.header);
    std::vector<uint8_t> pixels;
    TSharedData header{};
    ASSERT_TRUE(channel.GetBuffer(pixels, header));
    EXPECT_EQ(pixels, frame.pixels);

    // The mutex is free for another thread: nothing left it owned.
    bool otherThreadGotIt = false;
    std::thread other([&] {
        win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, (name + win::Wide(kMutexSuffix)).c_str()));
        // Unlike MutexIsFree, this accepts only a plain acquisition: the channel has taken the
        // mutex over and released it, so it must no longer be reported as abandoned.
        otherThreadGotIt = WaitForSingleObject(mutex.Get(), 1000) == WAIT_OBJECT_0;
        if (otherThreadGotIt) ReleaseMutex(mutex.Get());
    });
    other.join();
    EXPECT_TRUE(otherThreadGotIt);
}

}  // namespace
}  // namespace qv
