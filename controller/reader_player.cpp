#include "controller/reader_player.h"

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "channel/shared_bitmap_win.h"
#include "core/image/decoded_frame.h"
#include "core/playback/screen_frame.h"
#include "platform/win/com_ptr.h"

namespace qv::controller {

using win::ComPtr;

namespace {

constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr int64_t kUnitsPerMs = 10'000;  // Media Foundation counts time in 100 ns units
// A frame whose successor is due already is dropped, unless nothing was
// written for this long: a decoder slower than the file still shows some.
constexpr int64_t kLongestWithoutFrameMs = 250;
// A decoder that never gives its last picture or the end of the stream (one
// did, here, at the end of files with B-frames) must not hold the playlist:
// a second after the clock passed the file's length, the end is told.
constexpr int64_t kEndGrace = 10'000'000;
constexpr DWORD kWatchEveryMs = 250;
// Stop waits this long for a read under way before it shuts the source down
// under the reader, which ends the read.
constexpr DWORD kReadGraceMs = 1000;

// Media Foundation's functions, found at run time: the "N" editions of
// Windows come without it, and the program must start there all the same
// (files then play through DirectShow alone). Loaded once, kept for the
// process's life.
struct MediaFoundation {
    decltype(&MFStartup) Startup = nullptr;
    decltype(&MFShutdown) Shutdown = nullptr;
    decltype(&MFCreateAttributes) CreateAttributes = nullptr;
    decltype(&MFCreateMediaType) CreateMediaType = nullptr;
    decltype(&MFGetStrideForBitmapInfoHeader) GetStrideForBitmapInfoHeader = nullptr;
    decltype(&MFCreateSourceReaderFromURL) CreateSourceReaderFromURL = nullptr;
};

template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
    function = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                      : nullptr;
}

const MediaFoundation* Mf() {
    static const MediaFoundation* const loaded = [] () -> const MediaFoundation* {
        static MediaFoundation api;
        const HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const HMODULE readWrite = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        Find(platform, "MFStartup", api.Startup);
        Find(platform, "MFShutdown", api.Shutdown);
        Find(platform, "MFCreateAttributes", api.CreateAttributes);
        Find(platform, "MFCreateMediaType", api.CreateMediaType);
        Find(platform, "MFGetStrideForBitmapInfoHeader", api.GetStrideForBitmapInfoHeader);
        Find(readWrite, "MFCreateSourceReaderFromURL", api.CreateSourceReaderFromURL);
        const bool complete = api.Startup && api.Shutdown && api.CreateAttributes && api.CreateMediaType &&
                              api.GetStrideForBitmapInfoHeader && api.CreateSourceReaderFromURL;
        return complete ? &api : nullptr;
    }();
    return loaded;
}

int64_t Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// The decoded layout the reader hands out, or nothing for one we do not convert.
std::optional<DecodedLayout> LayoutOf(const GUID& subtype) {
    if (subtype == MFVideoFormat_NV12) return DecodedLayout::Nv12;
    if (subtype == MFVideoFormat_I420 || subtype == MFVideoFormat_IYUV) return DecodedLayout::I420;
    if (subtype == MFVideoFormat_YUY2) return DecodedLayout::Yuy2;
    if (subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_ARGB32) return DecodedLayout::Rgb32;
    return std::nullopt;
}

// Asks for 32-bit RGB (Windows' video processing converts into it), else
// the YUV layouts a decoder gives itself.
bool ChooseOutputType(IMFSourceReader* reader) {
    for (const GUID* subtype : {&MFVideoFormat_RGB32, &MFVideoFormat_NV12, &MFVideoFormat_YUY2, &MFVideoFormat_I420}) {
        ComPtr<IMFMediaType> type;
        if (FAILED(Mf()->CreateMediaType(type.Put()))) return false;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, *subtype);
        if (SUCCEEDED(reader->SetCurrentMediaType(kVideoStream, nullptr, type.Get()))) return true;
    }
    return false;
}

// The picture's description as the reader's current output type gives it;
// nothing for a type we cannot read.
std::optional<DecodedPicture> DescribeOutput(IMFSourceReader* reader) {
    ComPtr<IMFMediaType> type;
    if (FAILED(reader->GetCurrentMediaType(kVideoStream, type.Put()))) return std::nullopt;
    GUID subtype{};
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return std::nullopt;
    const std::optional<DecodedLayout> layout = LayoutOf(subtype);
    UINT32 width = 0, height = 0;
    if (!layout || FAILED(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height))) return std::nullopt;
    if (width == 0 || height == 0 || width > (1u << 15) || height > (1u << 15)) return std::nullopt;
    DecodedPicture picture;
    picture.layout = *layout;
    picture.codedWidth = static_cast<int32_t>(width);
    picture.codedHeight = static_cast<int32_t>(height);
    picture.width = picture.codedWidth;
    picture.height = picture.codedHeight;
    // A decoder whose blocks pad the picture (1080 rows coded as 1088) says
    // which part is shown; only a part at the top left is taken.
    MFVideoArea area{};
    if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof(area),
                                nullptr)) &&
        area.OffsetX.value == 0 && area.OffsetY.value == 0 && area.Area.cx > 0 && area.Area.cy > 0 &&
        area.Area.cx <= picture.codedWidth && area.Area.cy <= picture.codedHeight) {
        picture.width = area.Area.cx;
        picture.height = area.Area.cy;
    }
    UINT32 stride = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
        picture.pitch = static_cast<INT32>(stride);
    } else {
        LONG computed = 0;
        if (FAILED(Mf()->GetStrideForBitmapInfoHeader(subtype.Data1, width, &computed))) return std::nullopt;
        picture.pitch = computed;
    }
    const UINT32 matrix = MFGetAttributeUINT32(type.Get(), MF_MT_YUV_MATRIX, MFVideoTransferMatrix_Unknown);
    picture.matrix = matrix == MFVideoTransferMatrix_BT709   ? YuvMatrix::Bt709
                     : matrix == MFVideoTransferMatrix_BT601 ? YuvMatrix::Bt601
                                                             : DefaultMatrix(picture.height);
    return picture;
}

int64_t DurationOf(IMFSourceReader* reader) {
    PROPVARIANT value;
    PropVariantInit(&value);
    int64_t duration = 0;
    if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                   &value)) &&
        value.vt == VT_UI8)
        duration = static_cast<int64_t>(value.uhVal.QuadPart);
    PropVariantClear(&value);
    return duration;
}

int64_t FrameIntervalOf(IMFSourceReader* reader) {
    ComPtr<IMFMediaType> type;
    UINT32 numerator = 0, denominator = 0;
    if (SUCCEEDED(reader->GetCurrentMediaType(kVideoStream, type.Put())) &&
        SUCCEEDED(MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator)) && numerator > 0 &&
        denominator > 0) {
        const int64_t interval = int64_t{10'000'000} * denominator / numerator;
        if (interval >= 10'000 && interval <= 10'000'000) return interval;
    }
    return 333'333;
}

}  // namespace

// The open file. The reader, the picture and the sample waiting for its time
// belong to the pacing thread once it runs (before that, to OpenFile); the
// commands and the clock are shared under the player's lock.
struct ReaderPlayer::Session {
    ComPtr<IMFSourceReader> reader;
    ComPtr<IMFMediaSource> source;  // the reader's, to shut down under a read that hangs
    DecodedPicture format;
    int64_t duration = 0;       // 100 ns units; 0 when the file does not say
    int64_t frameInterval = 0;  // 100 ns units
    int64_t ticksPerSecond = TicksPerSecond();

    // Shared under the lock.
    bool quit = false;
    bool running = false;
    bool endTold = false;
    std::optional<int64_t> seekTo;
    int64_t anchorMedia = 0;  // the media time at anchorTicks
    int64_t anchorTicks = 0;
    Counts counts;

    // The pacing thread's own.
    struct Pending {
        ComPtr<IMFSample> sample;
        int64_t time = 0;
        int64_t duration = 0;
        // Converted ahead of its time into `ready`, so that only the copy
        // into the channel is left when it is due.
        bool prepared = false;
    };
    std::optional<ScreenFrameMaker::Frame> ready;
    std::optional<Pending> pending;
    bool endOfStream = false;
    int64_t lastFrameEnd = 0;  // where the last picture read ends
    bool failed = false;
    int64_t lastWriteTicks = 0;
    Bgr24Bitmap picture;
    ScreenFrameMaker frames;

    // The clock, not held at the file's length.
    int64_t ClockAt(int64_t ticks) const {
        return running ? anchorMedia + (ticks - anchorTicks) * 10'000'000 / ticksPerSecond : anchorMedia;
    }
    int64_t MediaNow(int64_t ticks) const {
        int64_t now = ClockAt(ticks);
        if (duration > 0) now = std::min(now, duration);
        return std::max<int64_t>(now, 0);
    }
};

ReaderPlayer::ReaderPlayer(TSharedBitmap& channel, HWND notifyWindow)
    : m_channel(channel), m_notifyWindow(notifyWindow), m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    m_started = Mf() && SUCCEEDED(Mf()->Startup(MF_VERSION, MFSTARTUP_FULL));
}

ReaderPlayer::~ReaderPlayer() {
    Stop();
    if (m_started) Mf()->Shutdown();
}

namespace {

enum class ReadResult { kSample, kEnd, kError };

// The next video sample, with its time and length; a gap in the stream is
// read past. `typeChanged` is set when the decoder changed its output type
// on the way (the real size is often known only after the first picture).
ReadResult ReadNext(IMFSourceReader* reader, int64_t frameInterval, ComPtr<IMFSample>& sample, int64_t& time,
                    int64_t& duration, bool& typeChanged) {
    for (;;) {
        DWORD flags = 0;
        LONGLONG stamp = 0;
        sample.Reset();
        if (FAILED(reader->ReadSample(kVideoStream, 0, nullptr, &flags, &stamp, sample.Put())) ||
            (flags & MF_SOURCE_READERF_ERROR))
            return ReadResult::kError;
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) typeChanged = true;
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return ReadResult::kEnd;
        if (!sample) continue;
        time = stamp;
        LONGLONG length = 0;
        duration = SUCCEEDED(sample->GetSampleDuration(&length)) && length > 0 ? length : frameInterval;
        return ReadResult::kSample;
    }
}

}  // namespace

bool ReaderPlayer::OpenFile(const std::wstring& path) {
    Stop();
    if (!m_started || !m_wake) return false;
    auto session = std::make_unique<Session>();
    ComPtr<IMFAttributes> attributes;
    if (FAILED(Mf()->CreateAttributes(attributes.Put(), 1))) return false;
    attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, TRUE);
    IMFSourceReader* reader = nullptr;
    if (FAILED(Mf()->CreateSourceReaderFromURL(path.c_str(), attributes.Get(), &reader)) || !reader) return false;
    session->reader.Attach(reader);
    reader->GetServiceForStream(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), GUID_NULL, IID_IMFMediaSource,
                                session->source.PutVoid());
    // The video alone: audio is never played.
    reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    if (FAILED(reader->SetStreamSelection(kVideoStream, TRUE)) || !ChooseOutputType(reader)) return false;
    session->duration = DurationOf(reader);
    session->frameInterval = FrameIntervalOf(reader);
    // A file that cannot give its first picture is refused here, so that
    // the other engine can try it.
    Session::Pending first;
    bool typeChanged = false;
    if (ReadNext(reader, session->frameInterval, first.sample, first.time, first.duration, typeChanged) !=
        ReadResult::kSample)
        return false;
    std::optional<DecodedPicture> format = DescribeOutput(reader);
    if (!format) return false;
    session->format = *format;
    session->lastFrameEnd = first.time + first.duration;
    session->pending = std::move(first);
    m_session = std::move(session);
    m_session->seekTo = 0;  // the thread shows the first picture, paused
    HANDLE thread = CreateThread(nullptr, 0, &ThreadEntry, this, 0, nullptr);
    if (!thread) {
        m_session.reset();
        return false;
    }
    m_thread.Reset(thread);
    HANDLE watch = nullptr;
    if (CreateTimerQueueTimer(&watch, nullptr, &WatchEnd, this, kWatchEveryMs, kWatchEveryMs, WT_EXECUTEDEFAULT))
        m_watch = watch;
    return true;
}

void CALLBACK ReaderPlayer::WatchEnd(void* self, BOOLEAN) {
    auto* player = static_cast<ReaderPlayer*>(self);
    bool tell = false;
    {
        std::lock_guard hold(player->m_lock);
        Session* s = player->m_session.get();
        if (s && s->running && !s->endTold && s->duration > 0 && s->ClockAt(Ticks()) >= s->duration + kEndGrace)
            tell = s->endTold = true;
    }
    if (tell) player->Post(Event::kEnded);
}

DWORD WINAPI ReaderPlayer::ThreadEntry(void* self) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        static_cast<ReaderPlayer*>(self)->Pace();
    } catch (...) {
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

void ReaderPlayer::Post(Event event) {
    {
        std::lock_guard hold(m_lock);
        m_events.push_back(event);
    }
    if (m_notifyWindow) PostMessageW(m_notifyWindow, kPlayerNotifyMessage, 0, 0);
}

void ReaderPlayer::Pace() {
    Session& s = *m_session;
    const int64_t longestWithoutFrame = s.ticksPerSecond * kLongestWithoutFrameMs / 1000;
    // The picture converted into the channel's layout, kept in `ready`;
    // false for a buffer that does not hold what its type says.
    const auto prepare = [&](Session::Pending& frame) {
        frame.prepared = true;
        s.ready.reset();
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(frame.sample->ConvertToContiguousBuffer(buffer.Put())) || !buffer) return false;
        BYTE* data = nullptr;
        DWORD capacity = 0, length = 0;
        if (FAILED(buffer->Lock(&data, &capacity, &length)) || !data) return false;
        DecodedPicture picture = s.format;
        picture.bytes = {data, std::min(length, capacity)};
        const bool converted = ConvertDecoded(picture, s.picture);
        buffer->Unlock();
        if (!converted) return false;
        s.ready = s.frames.Make(s.picture.Bytes(), s.picture.Width(), s.picture.Height(), m_channel.PixelCapacity());
        return s.ready.has_value();
    };
    const auto publish = [&] {
        TSharedData header{};
        header.BitmapSize = static_cast<int32_t>(s.ready->pixels.size());
        header.BitmapInfo.bmiHeader = s.ready->header;
        m_channel.SetBuffer(s.ready->pixels.data(), header);
        s.lastWriteTicks = Ticks();
    };
    const auto count = [&](bool written, int64_t frameTime) {
        std::lock_guard hold(m_lock);
        ++(written ? s.counts.written : s.counts.dropped);
        if (written) {
            const int64_t lateMs = (s.MediaNow(s.lastWriteTicks) - frameTime) / kUnitsPerMs;
            ++s.counts.lateMs[static_cast<size_t>(std::clamp<int64_t>(lateMs, 0, 100))];
        }
    };
    // The reader's output type may change on the way (a new resolution).
    const auto read = [&]() -> ReadResult {
        Session::Pending next;
        bool typeChanged = false;
        const ReadResult result =
            ReadNext(s.reader.Get(), s.frameInterval, next.sample, next.time, next.duration, typeChanged);
        if (result == ReadResult::kSample) {
            s.lastFrameEnd = next.time + next.duration;
            if (typeChanged) {
                // A type we cannot read leaves the old one, whose size the
                // conversion checks against each buffer.
                if (std::optional<DecodedPicture> format = DescribeOutput(s.reader.Get())) s.format = *format;
            }
            s.pending = std::move(next);
        }
        return result;
    };
    const auto fail = [&] {
        s.failed = true;
        s.pending.reset();
        Post(Event::kFailed);
    };

    for (;;) {
        bool running = false;
        std::optional<int64_t> seekTo;
        int64_t now = 0;
        {
            std::lock_guard hold(m_lock);
            if (s.quit) return;
            seekTo = s.seekTo;
            s.seekTo.reset();
            running = s.running;
            now = s.MediaNow(Ticks());
        }
        if (s.failed) {
            WaitForSingleObject(m_wake.Get(), INFINITE);
            continue;
        }
        if (seekTo) {
            // Decoding starts at the key frame before the asked time; the
            // pictures before it are read past, and the first at or after it
            // shows at once, paused or not.
            const int64_t target = *seekTo;
            if (target > 0 || !s.pending || s.pending->time > 0) {
                PROPVARIANT position;
                PropVariantInit(&position);
                position.vt = VT_I8;
                position.hVal.QuadPart = target;
                const HRESULT sought = s.reader->SetCurrentPosition(GUID_NULL, position);
                s.pending.reset();
                if (FAILED(sought)) {
                    fail();
                    continue;
                }
            }
            s.endOfStream = false;
            {
                std::lock_guard hold(m_lock);
                s.endTold = false;
            }
            ReadResult result = ReadResult::kSample;
            while (!s.pending || s.pending->time + s.pending->duration <= target) {
                result = read();
                if (result != ReadResult::kSample) break;
            }
            if (result == ReadResult::kError) {
                fail();
                continue;
            }
            if (result == ReadResult::kEnd) s.endOfStream = true;
            const bool shown = s.pending && prepare(*s.pending);
            if (shown) publish();
            {
                std::lock_guard hold(m_lock);
                s.anchorMedia = target;
                s.anchorTicks = Ticks();
            }
            if (s.pending) count(shown, target);
            s.pending.reset();
            continue;
        }
        if (!s.pending && !s.endOfStream) {
            const ReadResult result = read();
            if (result == ReadResult::kError) {
                fail();
                continue;
            }
            if (result == ReadResult::kEnd) s.endOfStream = true;
        }
        if (!running) {
            WaitForSingleObject(m_wake.Get(), INFINITE);
            continue;
        }
        if (!s.pending) {
            // The end: told once the clock has passed the last picture's
            // time, as a graph tells it.
            const int64_t end = s.duration > 0 ? std::min(s.lastFrameEnd, s.duration) : s.lastFrameEnd;
            bool told = false, tell = false;
            {
                std::lock_guard hold(m_lock);
                tell = !s.endTold && now >= end;
                told = s.endTold = s.endTold || tell;
            }
            if (tell) Post(Event::kEnded);
            const DWORD wait = told ? INFINITE : static_cast<DWORD>(std::max<int64_t>(end - now, 0) / kUnitsPerMs + 1);
            WaitForSingleObject(m_wake.Get(), wait);
            continue;
        }
        Session::Pending& frame = *s.pending;
        // Late already, with its successor due: dropped without converting,
        // unless nothing was shown for a while.
        const bool late = now >= frame.time + frame.duration;
        const bool starved = Ticks() - s.lastWriteTicks >= longestWithoutFrame;
        if (late && !starved) {
            count(false, frame.time);
            s.pending.reset();
            continue;
        }
        if (!frame.prepared) {
            if (!prepare(frame)) {
                count(false, frame.time);
                s.pending.reset();
            }
            continue;  // converting took time: the clock and the commands are read again
        }
        if (now < frame.time) {
            WaitForSingleObject(m_wake.Get(), static_cast<DWORD>((frame.time - now + kUnitsPerMs - 1) / kUnitsPerMs));
            continue;
        }
        publish();
        count(true, frame.time);
        s.pending.reset();
    }
}

bool ReaderPlayer::Run() {
    {
        std::lock_guard hold(m_lock);
        if (!m_session) return false;
        if (!m_session->running) {
            m_session->anchorTicks = Ticks();
            m_session->running = true;
        }
    }
    SetEvent(m_wake.Get());
    return true;
}

void ReaderPlayer::Pause() {
    {
        std::lock_guard hold(m_lock);
        if (!m_session || !m_session->running) return;
        const int64_t ticks = Ticks();
        m_session->anchorMedia = m_session->MediaNow(ticks);
        m_session->anchorTicks = ticks;
        m_session->running = false;
    }
    SetEvent(m_wake.Get());
}

void ReaderPlayer::Stop() {
    // Waits for a watch under way.
    if (m_watch) DeleteTimerQueueTimer(nullptr, m_watch, INVALID_HANDLE_VALUE);
    m_watch = nullptr;
    if (m_thread) {
        {
            std::lock_guard hold(m_lock);
            m_session->quit = true;
        }
        SetEvent(m_wake.Get());
        if (WaitForSingleObject(m_thread.Get(), kReadGraceMs) == WAIT_TIMEOUT && m_session->source)
            m_session->source->Shutdown();
        WaitForSingleObject(m_thread.Get(), INFINITE);
        m_thread.Reset();
    }
    if (!m_session) return;
    m_session.reset();
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
    }
    // The channel keeps the last format with no frame, as after a graph.
    TSharedData header = m_channel.GetSharedData();
    header.BitmapSize = 0;
    m_channel.SetBuffer(nullptr, header);
}

Player::State ReaderPlayer::CurrentState() {
    std::lock_guard hold(m_lock);
    if (!m_session) return State::kStopped;
    return m_session->running ? State::kRunning : State::kPaused;
}

bool ReaderPlayer::IsOpen() const { return static_cast<bool>(m_session); }

std::vector<Player::Event> ReaderPlayer::TakeEvents() {
    std::lock_guard hold(m_lock);
    return std::exchange(m_events, {});
}

int64_t ReaderPlayer::PositionMs() {
    std::lock_guard hold(m_lock);
    return m_session ? m_session->MediaNow(Ticks()) / kUnitsPerMs : 0;
}

int64_t ReaderPlayer::DurationMs() {
    std::lock_guard hold(m_lock);
    return m_session ? m_session->duration / kUnitsPerMs : 0;
}

void ReaderPlayer::SetPositionMs(int64_t position) {
    {
        std::lock_guard hold(m_lock);
        if (!m_session) return;
        int64_t target = std::max<int64_t>(position, 0) * kUnitsPerMs;
        if (m_session->duration > 0) target = std::min(target, m_session->duration);
        m_session->seekTo = target;
        // The clock shows the new place at once; the thread sets it again
        // when the picture there is shown.
        m_session->anchorMedia = target;
        m_session->anchorTicks = Ticks();
    }
    SetEvent(m_wake.Get());
}

ReaderPlayer::Counts ReaderPlayer::FrameCounts() {
    std::lock_guard hold(m_lock);
    return m_session ? m_session->counts : Counts{};
}

}  // namespace qv::controller
