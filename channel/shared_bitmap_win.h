// The frame channel object: named shared sections for the newest frame, the
// video settings and the overlay stream, guarded by one named mutex. Every
// wait is bounded; an operation that cannot get the mutex or lacks a view
// does nothing, and no error ever leaves the object.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/shared_records.h"
#include "platform/win/gdi.h"
#include "platform/win/strings.h"
#include "platform/win/unique_handle.h"

namespace qv {

class TSharedBitmap {
public:
    // Opens (or creates) the sections and the mutex named after `name`.
    // A read-only party maps its views read-only and never writes.
    TSharedBitmap(std::wstring_view name, int32_t size, bool readOnly);
    ~TSharedBitmap();
    TSharedBitmap(const TSharedBitmap&) = delete;
    TSharedBitmap& operator=(const TSharedBitmap&) = delete;

    // Copies the newest frame into `buffer` (resized to the frame's byte
    // count). `sharedData` receives the header whenever the mutex was had,
    // also when there is no frame; true only when pixels were copied.
    bool GetBuffer(std::vector<uint8_t>& buffer, TSharedData& sharedData);

    // Writes the header and then BitmapSize bytes of `buffer`, under one hold
    // of the mutex. `buffer` may be null when BitmapSize is 0. A frame that
    // does not fit the pixel area is not written at all.
    void SetBuffer(const void* buffer, const TSharedData& sharedData);

    // The newest frame as a new DIB section, or nothing without a frame.
    win::UniqueBitmap GetBitmap();

    // The BITMAPINFO of a VIDEOINFOHEADER or VIDEOINFOHEADER2 media type.
    static bool GetBitmapInfo(const AM_MEDIA_TYPE& mediaType, BITMAPINFO& bitmapInfo);

    // Replaces `stream` with the stored overlay stream; a length that cannot
    // be trusted reads as an empty stream. When the mutex cannot be had, or
    // there is no memory for the copy, `stream` keeps its content.
    void GetTextOverlay(std::vector<uint8_t>* stream);

    // What a camera reads for one frame, in one hold of the mutex (every
    // hold is a round trip to the system's object manager): the frame and
    // its header as GetBuffer gives them, the settings record, and the
    // overlay stream as GetTextOverlay gives it. True only when pixels were
    // copied; the header, settings and overlay are read whenever the mutex
    // was had.
    bool ReadFrame(std::vector<uint8_t>& pixels, TSharedData& header, TSharedSettings& settings,
                   std::vector<uint8_t>& overlay);
    // The same into memory of the reader's own (a sample, say): the frame's
    // bytes go to `target` when they fit it. The number of bytes copied, 0
    // when there is no frame or it does not fit.
    size_t ReadFrameInto(std::span<uint8_t> target, TSharedData& header, TSharedSettings& settings,
                         std::vector<uint8_t>& overlay);
    // Stores the stream unless it is longer than the limit.
    void SetTextOverlay(std::span<const uint8_t> stream);

    // The SharedSettings property. A read leaves `settings` as it was when
    // the mutex or the view is missing; a write is then dropped.
    void GetSharedSettings(TSharedSettings& settings);
    void SetSharedSettings(const TSharedSettings& settings);

    // The SharedData property's read: the header as it stands, without the mutex.
    TSharedData GetSharedData() const;

    bool HasFrameView() const { return static_cast<bool>(FSharedMemory); }
    bool HasOverlayView() const { return static_cast<bool>(FSharedTextOverlay); }
    // Bytes the pixel area can hold in this object's view.
    int64_t PixelCapacity() const;

private:
    class ChannelHold;

    // The SharedData property's write; its only caller holds the mutex.
    void SetSharedData(const TSharedData& sharedData);
    bool Lock();
    bool Unlock();
    // GetBuffer, with the settings and the overlay stream when asked for.
    bool Read(std::vector<uint8_t>& buffer, TSharedData& sharedData, TSharedSettings* settings,
              std::vector<uint8_t>* overlay);
    // Under the mutex: the header, and the settings and overlay when asked
    // for; the frame's readable size.
    int32_t ReadRecords(TSharedData& sharedData, TSharedSettings* settings, std::vector<uint8_t>* overlay);
    // The overlay stream's length as stored, as far as it can be trusted; its
    // room, made before the mutex is taken; its copy under the mutex.
    int32_t StoredOverlayBytes() const;
    void ReserveOverlay(std::vector<uint8_t>& stream);
    void CopyOverlay(std::vector<uint8_t>& stream);

    std::wstring FMemoryName;
    int32_t FMemorySize = 0;
    int32_t FSharedTextOverlaySize = kOverlaySectionSize;
    bool m_readOnly = false;
    win::UniqueHandle FMutex;
    win::UniqueHandle m_frameSection;
    win::UniqueHandle m_overlaySection;
    win::MappedView FSharedMemory;
    win::MappedView FSharedTextOverlay;
};

}  // namespace qv
