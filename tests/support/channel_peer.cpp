// A second party on the frame channel, for tests that need another process.
//   channel_peer write NAME SEED          writes frame, settings and overlay of SEED
//   channel_peer read NAME SEED           exits 0 when it reads exactly those
//   channel_peer hold NAME                owns the channel mutex until the event NAME + "PeerRelease"
//                                         is set (or for a minute, should the test never set it)
//   channel_peer abandon NAME             takes the channel mutex and exits holding it
//   channel_peer stall NAME SEED          owns the channel mutex in the middle of writing
//                                         frame SEED (640 x 480) until it is killed
//   channel_peer stallpictures NAME       owns the channel mutex in the middle of writing a
//                                         pictures block (one 64 x 48 red picture, half its
//                                         pixels written) until it is killed
// "hold", "abandon", "stall" and "stallpictures" signal the event NAME + "PeerReady" once they own the mutex.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "channel/shared_bitmap_win.h"
#include "tests/support/channel_pattern.h"

namespace {

enum Exit : int { kOk = 0, kUsage = 2, kNoFrame = 3, kWrongFrame = 4, kWrongSettings = 5, kWrongOverlay = 6, kNoMutex = 7 };

void SignalReady(const std::wstring& name) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerReady").c_str());
    if (ready) SetEvent(ready);
}

int TakeMutex(const std::wstring& name, bool release) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + qv::win::Wide(qv::kMutexSuffix)).c_str());
    if (!mutex || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return kNoMutex;
    // Made before the test hears of the hold, so a release it sets at once is not missed.
    HANDLE releaseEvent = release ? CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerRelease").c_str()) : nullptr;
    SignalReady(name);
    if (releaseEvent) WaitForSingleObject(releaseEvent, 60000);
    if (release) ReleaseMutex(mutex);
    return kOk;  // handles are closed by the exit; without a release the mutex is abandoned
}

// Writes the header and half the pixels of a frame straight into the section,
// as a writer does under the mutex, and stops there.
int Stall(const std::wstring& name, uint32_t seed) {
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, false);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + qv::win::Wide(qv::kMutexSuffix)).c_str());
    HANDLE section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    auto* view = section ? static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!mutex || !view || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return kNoMutex;
    const auto frame = qv::test::MakePatternFrame(seed, 640, 480);
    std::memcpy(view + qv::kFrameHeaderOffset, &frame.header, sizeof(frame.header));
    std::memcpy(view + qv::kPixelOffset, frame.pixels.data(), frame.pixels.size() / 2);
    SignalReady(name);
    Sleep(INFINITE);
    return kOk;
}

// The same for the overlay's pictures: the block's header and record with a
// new sequence, then half of the pixels.
int StallPictures(const std::wstring& name) {
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, false);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + qv::win::Wide(qv::kMutexSuffix)).c_str());
    HANDLE section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (name + qv::win::Wide(qv::kPictureSectionSuffix)).c_str());
    auto* view = section ? static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!mutex || !view || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return kNoMutex;
    qv::OverlayPicture red{0, 0, {64, 48, std::vector<uint8_t>(64 * 48 * 4, 0)}};
    for (size_t i = 0; i < red.picture.pixels.size(); i += 4) red.picture.pixels[i + 2] = red.picture.pixels[i + 3] = 255;
    std::vector<uint8_t> block = qv::BuildPictureBlock(std::vector{red}, 0);
    const std::optional<uint32_t> stored = qv::PictureBlockSequence({view, qv::kPictureBlockHeaderBytes});
    qv::SetPictureBlockSequence(block, stored.value_or(0) + 1);
    std::memcpy(view, block.data(), qv::kPictureBlockHeaderBytes + red.picture.pixels.size() / 2);
    SignalReady(name);
    Sleep(INFINITE);
    return kOk;
}

int Write(const std::wstring& name, uint32_t seed) {
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, false);
    const auto frame = qv::test::MakePatternFrame(seed);
    channel.SetBuffer(frame.pixels.data(), frame.header);
    channel.SetSharedSettings(qv::test::MakePatternSettings(seed));
    channel.SetTextOverlay(qv::test::MakePatternOverlay(seed));
    return kOk;
}

int Read(const std::wstring& name, uint32_t seed) {
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, true);
    std::vector<uint8_t> pixels;
    qv::TSharedData header{};
    if (!channel.GetBuffer(pixels, header)) return kNoFrame;
    const auto expected = qv::test::MakePatternFrame(seed);
    if (pixels != expected.pixels ||
        std::memcmp(&header.BitmapInfo, &expected.header.BitmapInfo, sizeof(header.BitmapInfo)) != 0)
        return kWrongFrame;
    qv::TSharedSettings settings{};
    channel.GetSharedSettings(settings);
    const qv::TSharedSettings expectedSettings = qv::test::MakePatternSettings(seed);
    if (std::memcmp(&settings, &expectedSettings, sizeof(settings)) != 0) return kWrongSettings;
    std::vector<uint8_t> overlay;
    channel.GetTextOverlay(&overlay);
    if (overlay != qv::test::MakePatternOverlay(seed)) return kWrongOverlay;
    return kOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return kUsage;
    const std::wstring verb = argv[1];
    const std::wstring name = argv[2];
    const uint32_t number = argc > 3 ? static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10)) : 0;
    if (verb == L"write") return Write(name, number);
    if (verb == L"read") return Read(name, number);
    if (verb == L"hold") return TakeMutex(name, true);
    if (verb == L"abandon") return TakeMutex(name, false);
    if (verb == L"stall") return Stall(name, number);
    if (verb == L"stallpictures") return StallPictures(name);
    return kUsage;
}
