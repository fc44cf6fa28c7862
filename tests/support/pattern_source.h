// A push source made from our own base classes, as an upstream filter for
// renderer tests: one output pin offering one given media type, delivering
// numbered frames time-stamped at a fixed frame duration.
#pragma once

#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <cstring>

#include "filter/base/source.h"

namespace qv::test {

// Numbers a frame: the first three bytes hold the index (blue, green) and a
// marker, the rest a plain fill.
inline void WritePatternFrame(BYTE* data, long size, long index) {
    // The fill comes first because it covers the whole buffer and would wipe out a number written
    // earlier. A buffer under three bytes keeps only the fill and reads back as -1.
    std::memset(data, 0x40, static_cast<size_t>(size));
    if (size >= 3) {
        // Low byte first: index 300 (0x12C) is stored as 0x2C, 0x01 and read back as 44 + 256 =
        // 300. Only 16 bits are kept, so frame 65536 reads as 0 again.
        data[0] = static_cast<BYTE>(index & 0xFF);
        data[1] = static_cast<BYTE>((index >> 8) & 0xFF);
        data[2] = 0x5A;
    }
}

inline long PatternFrameIndex(const uint8_t* data, size_t size) {
    if (size < 3 || data[2] != 0x5A) return -1;
    return data[0] | (data[1] << 8);
}

class TPatternSource final : public ds::TSourceFilter {
public:
    // `frames` < 0 streams until stopped.
    TPatternSource(const AM_MEDIA_TYPE& mediaType, REFERENCE_TIME frameDuration, long frames)
        : ds::TSourceFilter(L"Pattern source", nullptr, GUID_NULL), m_stream(*this, mediaType, frameDuration, frames) {}

    IPin* OutputPin() { return m_stream.AsPin(); }
    // Runs add up here: a restart sets the numbering back to 0 but not this count.
    long Delivered() const { return m_stream.Delivered(); }
    bool Streaming() const { return m_stream.ThreadExists(); }

private:
    class TPatternStream final : public ds::TSourceStream {
    public:
        TPatternStream(TPatternSource& filter, const AM_MEDIA_TYPE& mediaType, REFERENCE_TIME frameDuration,
                       long frames)
            : ds::TSourceStream(L"Pattern stream", nullptr, filter, L"Out"),
              m_frameDuration(frameDuration),
              m_frames(frames) {
            m_offered.Set(mediaType);
        }

        HRESULT CheckMediaType(const AM_MEDIA_TYPE* mediaType) override {
            // Only the subtype is compared, so a type that differs from the offered one in size or
            // format block passes too.
            return mediaType && mediaType->subtype == m_offered->subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mediaType) override {
            if (position < 0) return E_INVALIDARG;
            // This is a success code, so a caller must compare with S_OK to know it got a type.
            if (position > 0) return VFW_S_NO_MORE_ITEMS;
            return ds::CopyMediaType(*mediaType, m_offered.Get()) ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
            properties->cBuffers = 2;
            properties->cbBuffer = static_cast<long>(m_offered->lSampleSize);
            ALLOCATOR_PROPERTIES actual{};
            const HRESULT hr = allocator->SetProperties(properties, &actual);
            if (FAILED(hr)) return hr;
            // An allocator can succeed and still grant less than asked; a buffer too small for one
            // frame is refused here.
            return actual.cbBuffer < properties->cbBuffer ? E_FAIL : S_OK;
        }
        HRESULT OnThreadCreate() override {
            m_next = 0;
            return S_OK;
        }
        HRESULT FillBuffer(IMediaSample* sample) override {
            // With 3 frames, indices 0, 1 and 2 go out and the fourth call ends the stream; 0
            // sends none.
            if (m_frames >= 0 && m_next >= m_frames) return S_FALSE;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            const long size = sample->GetSize();
            WritePatternFrame(data, size, m_next);
            sample->SetActualDataLength(size);
            // Each stop is the next start, so there are no gaps: at 400000 units (40 ms) a frame,
            // frame 3 runs from 1200000 to 1600000.
            REFERENCE_TIME start = m_next * m_frameDuration;
            REFERENCE_TIME stop = start + m_frameDuration;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            ++m_next;
            ++m_delivered;
            return S_OK;
        }
        long Delivered() const { return m_delivered; }

    private:
        ds::TMediaType m_offered;
        REFERENCE_TIME m_frameDuration;
        long m_frames;
        long m_next = 0;
        // Atomic because the streaming thread raises it while a test's thread may read it.
        std::atomic<long> m_delivered{0};
    };

    TPatternStream m_stream;
};

}  // namespace qv::test
