// The frame channel object: named shared sections for the newest frame, the
// video settings, the overlay stream and the overlay's pictures, guarded by one named mutex. Every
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

#include "channel/overlay_pictures.h"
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
    // With `pictures`, the pictures block as GetOverlayPictures gives it, in
    // the same hold.
    bool ReadFrame(std::vector<uint8_t>& pixels, TSharedData& header, TSharedSettings& settings,
                   std::vector<uint8_t>& overlay, std::vector<uint8_t>* pictures = nullptr);
    // The same into memory of the reader's own (a sample, say): the frame's
    // bytes go to `target` when they fit it. The number of bytes copied, 0
    // when there is no frame or it does not fit.
    size_t ReadFrameInto(std::span<uint8_t> target, TSharedData& header, TSharedSettings& settings,
                         std::vector<uint8_t>& overlay, std::vector<uint8_t>* pictures = nullptr);
    // Stores the stream unless it is longer than the limit.
    void SetTextOverlay(std::span<const uint8_t> stream);

    // Stores a pictures block unless it has no valid header or does not fit
    // the section. Its sequence is replaced by one more than the stored
    // block's, so that every reader sees the pictures changed, also when the
    // writer is a program started after the one that stored them.
    void SetOverlayPictures(std::span<const uint8_t> block);
    // Makes `block` the stored pictures block (its header and valid
    // pictures), copied only when its sequence differs from that of the block
    // `block` already holds: unchanged pictures cost a reader nothing. A
    // section without a valid block empties `block`; when the mutex cannot be
    // had, or there is no memory for the copy, `block` keeps its content.
    void GetOverlayPictures(std::vector<uint8_t>& block);

    // The SharedSettings property. A read leaves `settings` as it was when
    // the mutex or the view is missing; a write is then dropped.
    void GetSharedSettings(TSharedSettings& settings);
    void SetSharedSettings(const TSharedSettings& settings);

    // The SharedData property's read: the header as it stands, without the mutex.
    TSharedData GetSharedData() const;

    bool HasFrameView() const { return static_cast<bool>(FSharedMemory); }
    bool HasOverlayView() const { return static_cast<bool>(FSharedTextOverlay); }
    bool HasPictureView() const { return static_cast<bool>(m_pictureView); }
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
              std::vector<uint8_t>* overlay, std::vector<uint8_t>* pictures);
    // Under the mutex: the header, and the settings, overlay and pictures
    // when asked for; the frame's readable size.
    int32_t ReadRecords(TSharedData& sharedData, TSharedSettings* settings, std::vector<uint8_t>* overlay,
                        std::vector<uint8_t>* pictures);
    // The overlay stream's length as stored, as far as it can be trusted; its
    // room, made before the mutex is taken; its copy under the mutex.
    int32_t StoredOverlayBytes() const;
    void ReserveOverlay(std::vector<uint8_t>& stream);
    void CopyOverlay(std::vector<uint8_t>& stream);
    // The pictures block as stored; room for its copy, made before the mutex
    // is taken (a hint: the block may change before the hold); the copy
    // under the mutex, skipped when the block is unchanged or outgrew the room.
    std::span<const uint8_t> StoredPictures() const;
    void ReservePictures(std::vector<uint8_t>& block);
    void CopyPictures(std::vector<uint8_t>& block);

    std::wstring FMemoryName;
    int32_t FMemorySize = 0;
    int32_t FSharedTextOverlaySize = kOverlaySectionSize;
    bool m_readOnly = false;
    win::UniqueHandle FMutex;
    win::UniqueHandle m_frameSection;
    win::UniqueHandle m_overlaySection;
    win::UniqueHandle m_pictureSection;
    win::MappedView FSharedMemory;
    win::MappedView FSharedTextOverlay;
    win::MappedView m_pictureView;
};

}  // namespace qv
