#include "channel/shared_bitmap_win.h"

#include "channel/channel_security_win.h"

#include <algorithm>
#include <cstring>

#include <uuids.h>


namespace qv {

// Owns the channel mutex for one operation: whatever happens inside it, even
// an exception, the mutex is released when the hold goes.
class TSharedBitmap::ChannelHold {
public:
    explicit ChannelHold(TSharedBitmap& channel) : m_channel(channel), m_owned(channel.Lock()) {}
    ~ChannelHold() {
        if (m_owned) m_channel.Unlock();
    }
    ChannelHold(const ChannelHold&) = delete;
    ChannelHold& operator=(const ChannelHold&) = delete;
    explicit operator bool() const { return m_owned; }

private:
    TSharedBitmap& m_channel;
    bool m_owned;
};

namespace {

// The channel's mutex, created or opened with only the rights every party
// needs of it (wait and release), so that opening it never asks for more
// than its descriptor grants a sandboxed camera.
HANDLE CreateChannelMutex(ChannelSecurity& security, const wchar_t* name) {
    constexpr DWORD kWaitAndRelease = SYNCHRONIZE | MUTEX_MODIFY_STATE;
    if (security.Attributes())
        if (HANDLE mutex = CreateMutexExW(security.Attributes(), name, 0, kWaitAndRelease)) return mutex;
    return CreateMutexExW(nullptr, name, 0, kWaitAndRelease);
}

// A section of the channel: a reader opens it for reading when it is there
// (a create call that finds it asks for all access, which a sandboxed
// camera is not granted), and creates it otherwise, as a writer always does.
HANDLE CreateChannelSection(ChannelSecurity& security, bool readOnly, DWORD size, const wchar_t* name) {
    if (readOnly)
        if (HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, name)) return section;
    if (security.Attributes())
        if (HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0, size, name))
            return section;
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

}  // namespace

TSharedBitmap::TSharedBitmap(std::wstring_view name, int32_t size, bool readOnly)
    : FMemorySize(size), m_readOnly(readOnly) {
    try {
        // Every name is made before the mutex is taken: nothing allocates under it.
        FMemoryName.assign(name);
        const std::wstring mutexName = FMemoryName + win::Wide(kMutexSuffix);
        const std::wstring overlayName = FMemoryName + win::Wide(kOverlaySectionSuffix);
        const std::wstring pictureName = FMemoryName + win::Wide(kPictureSectionSuffix);
        // Made before the mutex is taken as well; sandboxed cameras can use
        // what these describe (channel_security_win.h).
        ChannelSecurity mutexSecurity(ChannelObject::Mutex);
        ChannelSecurity sectionSecurity(ChannelObject::Section);
        FMutex.Reset(CreateChannelMutex(mutexSecurity, mutexName.c_str()));
        ChannelHold hold(*this);
        if (!hold) return;  // dead: no views, every operation does nothing

        const DWORD viewAccess = m_readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
        if (FMemorySize > 0) {
            m_frameSection.Reset(
                CreateChannelSection(sectionSecurity, m_readOnly, static_cast<DWORD>(FMemorySize), FMemoryName.c_str()));
            if (m_frameSection) FSharedMemory = win::MappedView::Map(m_frameSection.Get(), viewAccess);
        }
        m_overlaySection.Reset(CreateChannelSection(sectionSecurity, m_readOnly,
                                                    static_cast<DWORD>(FSharedTextOverlaySize), overlayName.c_str()));
        if (m_overlaySection) FSharedTextOverlay = win::MappedView::Map(m_overlaySection.Get(), viewAccess);
        m_pictureSection.Reset(CreateChannelSection(sectionSecurity, m_readOnly,
                                                    static_cast<DWORD>(kMaxPictureBlockBytes), pictureName.c_str()));
        if (m_pictureSection) m_pictureView = win::MappedView::Map(m_pictureSection.Get(), viewAccess);
    } catch (...) {
        // Out of memory for a name: the object stays dead.
        m_pictureView.Reset();
        FSharedTextOverlay.Reset();
        FSharedMemory.Reset();
    }
}

TSharedBitmap::~TSharedBitmap() {
    ChannelHold hold(*this);
    m_pictureView.Reset();
    FSharedTextOverlay.Reset();
    FSharedMemory.Reset();
}

bool TSharedBitmap::Lock() {
    if (!FMutex) return false;
    const DWORD result = WaitForSingleObject(FMutex.Get(), kChannelWaitMs);
    // An abandoned mutex now belongs to us: go on, and release it as usual.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool TSharedBitmap::Unlock() { return FMutex && ReleaseMutex(FMutex.Get()) != FALSE; }

int64_t TSharedBitmap::PixelCapacity() const {
    if (!FSharedMemory) return 0;
    const int64_t sectionBytes = std::min<int64_t>(static_cast<int64_t>(FSharedMemory.Size()), FMemorySize);
    return std::max<int64_t>(0, sectionBytes - kPixelOffset);
}

TSharedData TSharedBitmap::GetSharedData() const {
    TSharedData data{};
    if (FSharedMemory && FSharedMemory.Size() >= sizeof(TSharedData))
        std::memcpy(&data, FSharedMemory.Data() + kFrameHeaderOffset, sizeof(data));
    return data;
}

void TSharedBitmap::SetSharedData(const TSharedData& sharedData) {
    TSharedData data = sharedData;
    data.Clear = data.Clear == 1 ? 1 : 0;
    data.SampleTime = static_cast<double>(GetTickCount());
    std::memcpy(FSharedMemory.Data() + kFrameHeaderOffset, &data, sizeof(data));
}

bool TSharedBitmap::GetBuffer(std::vector<uint8_t>& buffer, TSharedData& sharedData) {
    return Read(buffer, sharedData, nullptr, nullptr, nullptr);
}

bool TSharedBitmap::ReadFrame(std::vector<uint8_t>& pixels, TSharedData& header, TSharedSettings& settings,
                              std::vector<uint8_t>& overlay, std::vector<uint8_t>* pictures) {
    return Read(pixels, header, &settings, &overlay, pictures);
}

bool TSharedBitmap::Read(std::vector<uint8_t>& buffer, TSharedData& sharedData, TSharedSettings* settings,
                         std::vector<uint8_t>* overlay, std::vector<uint8_t>* pictures) {
    if (!FSharedMemory || FSharedMemory.Size() < kPixelOffset) return false;
    try {
        // Room for the frame as the header stands now, made before the mutex
        // is taken; under it the buffer only grows if a bigger frame came meanwhile.
        const int32_t expected = ReadableFrameBytes(GetSharedData(), PixelCapacity());
        if (expected > 0 && buffer.size() < static_cast<size_t>(expected)) buffer.resize(static_cast<size_t>(expected));
        if (overlay) ReserveOverlay(*overlay);
        if (pictures) ReservePictures(*pictures);

        ChannelHold hold(*this);
        if (!hold) return false;
        const int32_t bytes = ReadRecords(sharedData, settings, overlay, pictures);
        if (bytes <= 0) return false;
        buffer.resize(static_cast<size_t>(bytes));
        std::memcpy(buffer.data(), FSharedMemory.Data() + kPixelOffset, static_cast<size_t>(bytes));
        return true;
    } catch (...) {
        return false;  // no room for the frame: this read is missed
    }
}

void TSharedBitmap::SetBuffer(const void* buffer, const TSharedData& sharedData) {
    const TSharedData data = sharedData;
    if (m_readOnly || !FSharedMemory || FSharedMemory.Size() < kPixelOffset) return;
    if (data.BitmapSize > 0 && (!buffer || data.BitmapSize > PixelCapacity())) return;
    ChannelHold hold(*this);
    if (!hold) return;
    SetSharedData(data);
    if (data.BitmapSize > 0)
        std::memcpy(FSharedMemory.Data() + kPixelOffset, buffer, static_cast<size_t>(data.BitmapSize));
}

win::UniqueBitmap TSharedBitmap::GetBitmap() {
    std::vector<uint8_t> pixels;
    TSharedData header{};
    if (!GetBuffer(pixels, header)) return {};

    // Only the formats frames come in: uncompressed 16, 24 or 32 bits. The
    // header is given room for a full colour table so that nothing the
    // section claims can make the system read past it.
    const DibHeader& dib = header.BitmapInfo.bmiHeader;
    if (dib.biCompression != kBiRgb || (dib.biBitCount != 16 && dib.biBitCount != 24 && dib.biBitCount != 32))
        return {};
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[256];
    } info{};
    static_assert(sizeof(DibHeader) == sizeof(BITMAPINFOHEADER));
    std::memcpy(&info.bmiHeader, &dib, sizeof(BITMAPINFOHEADER));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biPlanes = 1;

    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                              nullptr, 0));
    if (!bitmap || !bits) return {};
    DIBSECTION section{};
    if (GetObjectW(bitmap.Get(), sizeof(section), &section) != sizeof(section)) return {};
    const size_t imageBytes =
        static_cast<size_t>(section.dsBm.bmWidthBytes) * static_cast<size_t>(section.dsBm.bmHeight);
    std::memcpy(bits, pixels.data(), std::min(imageBytes, pixels.size()));
    return bitmap;
}

bool TSharedBitmap::GetBitmapInfo(const AM_MEDIA_TYPE& mediaType, BITMAPINFO& bitmapInfo) {
    const BYTE* source = nullptr;
    if (!mediaType.pbFormat) return false;
    if (mediaType.formattype == FORMAT_VideoInfo && mediaType.cbFormat == 88)
        source = mediaType.pbFormat + 48;
    else if (mediaType.formattype == FORMAT_VideoInfo2 && mediaType.cbFormat == 112)
        source = mediaType.pbFormat + 72;
    else
        return false;
    static_assert(sizeof(BITMAPINFO) == sizeof(DibInfo));
    std::memcpy(&bitmapInfo, source, sizeof(BITMAPINFO));
    return true;
}

size_t TSharedBitmap::ReadFrameInto(std::span<uint8_t> target, TSharedData& header, TSharedSettings& settings,
                                    std::vector<uint8_t>& overlay, std::vector<uint8_t>* pictures) {
    if (!FSharedMemory || FSharedMemory.Size() < kPixelOffset) return 0;
    try {
        ReserveOverlay(overlay);
        if (pictures) ReservePictures(*pictures);
    } catch (...) {
        // The copies will find out.
    }
    ChannelHold hold(*this);
    if (!hold) return 0;
    const int32_t bytes = ReadRecords(header, &settings, &overlay, pictures);
    if (bytes <= 0 || static_cast<size_t>(bytes) > target.size()) return 0;
    std::memcpy(target.data(), FSharedMemory.Data() + kPixelOffset, static_cast<size_t>(bytes));
    return static_cast<size_t>(bytes);
}

int32_t TSharedBitmap::ReadRecords(TSharedData& sharedData, TSharedSettings* settings, std::vector<uint8_t>* overlay,
                                   std::vector<uint8_t>* pictures) {
    TSharedData header;
    std::memcpy(&header, FSharedMemory.Data() + kFrameHeaderOffset, sizeof(header));
    sharedData = header;
    if (settings) std::memcpy(settings, FSharedMemory.Data() + kSettingsOffset, sizeof(*settings));
    if (overlay) CopyOverlay(*overlay);
    if (pictures) CopyPictures(*pictures);
    // The size is read once, from our own copy: the section may hold anything.
    return ReadableFrameBytes(header, PixelCapacity());
}

void TSharedBitmap::GetTextOverlay(std::vector<uint8_t>* stream) {
    if (!stream) return;
    try {
        ReserveOverlay(*stream);
        ChannelHold hold(*this);
        if (hold) CopyOverlay(*stream);
    } catch (...) {
        // No room for the copy: this read is missed.
    }
}

int32_t TSharedBitmap::StoredOverlayBytes() const {
    if (!FSharedTextOverlay || FSharedTextOverlay.Size() < 4) return 0;
    const int64_t sectionBytes =
        std::min<int64_t>(static_cast<int64_t>(FSharedTextOverlay.Size()), FSharedTextOverlaySize);
    int32_t stored = 0;
    std::memcpy(&stored, FSharedTextOverlay.Data(), sizeof(stored));
    return ReadableOverlayBytes(stored, sectionBytes);
}

void TSharedBitmap::ReserveOverlay(std::vector<uint8_t>& stream) {
    const auto expected = static_cast<size_t>(StoredOverlayBytes());
    if (stream.capacity() < expected) stream.reserve(expected);
}

void TSharedBitmap::CopyOverlay(std::vector<uint8_t>& stream) {
    if (!FSharedTextOverlay || FSharedTextOverlay.Size() < 4) return;
    const int32_t length = StoredOverlayBytes();
    try {
        stream.assign(FSharedTextOverlay.Data() + 4, FSharedTextOverlay.Data() + 4 + length);
    } catch (...) {
        // No room for the copy: the stream keeps what it had.
    }
}

void TSharedBitmap::SetTextOverlay(std::span<const uint8_t> stream) {
    if (m_readOnly || !FSharedTextOverlay) return;
    if (stream.size() > static_cast<size_t>(kOverlayMaxBytes) || stream.size() + 4 > FSharedTextOverlay.Size()) return;
    ChannelHold hold(*this);
    if (!hold) return;
    const auto length = static_cast<int32_t>(stream.size());
    std::memcpy(FSharedTextOverlay.Data(), &length, sizeof(length));
    if (length != 0) std::memcpy(FSharedTextOverlay.Data() + 4, stream.data(), stream.size());
}

std::span<const uint8_t> TSharedBitmap::StoredPictures() const {
    if (!m_pictureView) return {};
    return {m_pictureView.Data(), std::min(m_pictureView.Size(), kMaxPictureBlockBytes)};
}

void TSharedBitmap::ReservePictures(std::vector<uint8_t>& block) {
    const std::span<const uint8_t> stored = StoredPictures();
    if (PictureBlockSequence(stored) == PictureBlockSequence(block)) return;
    const size_t expected = PictureBlockExtent(stored);
    if (block.capacity() < expected) block.reserve(expected);
}

void TSharedBitmap::CopyPictures(std::vector<uint8_t>& block) {
    const std::span<const uint8_t> stored = StoredPictures();
    const std::optional<uint32_t> sequence = PictureBlockSequence(stored);
    if (!sequence) {
        block.clear();
        return;
    }
    if (sequence == PictureBlockSequence(block)) return;
    // The extent is worked out once, here; the copy is checked again by
    // whoever reads the pictures out of it.
    const size_t extent = PictureBlockExtent(stored);
    if (extent > block.capacity()) return;  // grew since the room was made: the next read has room
    block.assign(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(extent));
}

void TSharedBitmap::GetOverlayPictures(std::vector<uint8_t>& block) {
    try {
        ReservePictures(block);
        ChannelHold hold(*this);
        if (hold) CopyPictures(block);
    } catch (...) {
        // No room for the copy: this read is missed.
    }
}

void TSharedBitmap::SetOverlayPictures(std::span<const uint8_t> block) {
    if (m_readOnly || !m_pictureView || !PictureBlockSequence(block)) return;
    if (block.size() > StoredPictures().size()) return;
    ChannelHold hold(*this);
    if (!hold) return;
    const uint32_t sequence = PictureBlockSequence(StoredPictures()).value_or(0) + 1;
    std::memcpy(m_pictureView.Data(), block.data(), block.size());
    SetPictureBlockSequence({m_pictureView.Data(), block.size()}, sequence);
}

void TSharedBitmap::GetSharedSettings(TSharedSettings& settings) {
    if (!FSharedMemory || FSharedMemory.Size() < kPixelOffset) return;
    ChannelHold hold(*this);
    if (hold) std::memcpy(&settings, FSharedMemory.Data() + kSettingsOffset, sizeof(settings));
}

void TSharedBitmap::SetSharedSettings(const TSharedSettings& settings) {
    if (m_readOnly || !FSharedMemory || FSharedMemory.Size() < kPixelOffset) return;
    ChannelHold hold(*this);
    if (hold) std::memcpy(FSharedMemory.Data() + kSettingsOffset, &settings, sizeof(settings));
}

}  // namespace qv
