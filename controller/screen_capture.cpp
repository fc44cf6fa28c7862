/*
 * Adds screen and region entries to the playlist, starts them, and copies the screen into the
 * frame channel while they run. Starting an entry sets the grabber's capture rectangle and then
 * enables the timer. From then on each tick calls Grab, which blits into one reused 24-bit bitmap,
 * has a frame made that fits the channel, and writes it, or clears the channel when there is none.
 */
#include "controller/screen_capture.h"

#include <cstring>
#include <limits>

#include "channel/shared_bitmap_win.h"
#include "controller/main_window.h"
#include "controller/region_frame.h"
#include "controller/region_picker.h"
#include "core/lang/translation.h"
#include "platform/win/dc.h"
#include "platform/win/strings.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

namespace {

// With null pixels the header must claim none either, so it goes in zeroed, with a BitmapSize of
// 0.
void ClearFrame(TSharedBitmap& channel) {
    const TSharedData empty{};
    channel.SetBuffer(nullptr, empty);
}

}  // namespace

bool ScreenGrabber::EnsureBitmap(int32_t width, int32_t height) {
    if (m_bitmap && m_width == width && m_height == height) return true;
    // The old bitmap goes first and the fields are zeroed with it, so a failure below leaves no
    // pointer into freed pixels and the next tick tries again.
    m_bitmap.Reset();
    m_bits = nullptr;
    m_width = m_height = 0;
    void* bits = nullptr;
    win::UniqueBitmap bitmap = win::DibSection(width, height, 24, &bits);
    if (!bitmap) return false;
    m_bitmap = std::move(bitmap);
    m_bits = static_cast<const uint8_t*>(bits);
    m_width = width;
    m_height = height;
    return true;
}

void ScreenGrabber::Grab(TSharedBitmap& channel) {
    // The sides are compared as 64-bit numbers before they are narrowed: a side of 2147483648
    // would turn negative as int32_t.
    const int64_t width = m_rectangle.Width(), height = m_rectangle.Height();
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest ||
        !EnsureBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        ClearFrame(channel);
        return;
    }
    {
        // Device contexts live for this grab only.
        win::WindowDc screen(nullptr);
        win::UniqueMemoryDc memory(screen.Get());
        win::SelectScope selected(memory.Get(), m_bitmap.Get());
        BitBlt(memory.Get(), 0, 0, m_width, m_height, screen.Get(), m_rectangle.left, m_rectangle.top, SRCCOPY);
    }
    // GDI may still hold the blit in its batch. The pixels are read straight from memory next, so
    // it must be finished first.
    GdiFlush();
    const size_t grabBytes = static_cast<size_t>(DibStride(m_width, 24)) * static_cast<size_t>(m_height);
    const auto frame = m_frames.Make({m_bits, grabBytes}, m_width, m_height, channel.PixelCapacity());
    if (!frame) {
        ClearFrame(channel);
        return;
    }
    TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(frame->pixels.size());
    header.Clear = 0;
    header.BitmapInfo.bmiHeader = frame->header;
    channel.SetBuffer(frame->pixels.data(), header);
}

}  // namespace qv::controller

// ---- TForm1: screen and region entries -------------------------------------

namespace qv::controller {

void TForm1::Addfullscreen1Click() { AddPlaylistEntry(Translated("Entire screen"), L"Screen", L""); }

void TForm1::Addscreenregion1Click() {
    const auto append = [this](const ScreenRect& region) {
        const std::u16string name = RegionEntryName(win::U16(Translated("Screen region")), region);
        AddPlaylistEntry(win::Wide(name), L"Region", win::Wide(RegionText(region)));
    };
    if (RegionPicker) {
        RegionPicker->OnRegion = append;
        RegionPicker->PickRegion();
        return;
    }
    // PickRegion is modal and calls back before it returns, so this picker can live on the stack.
    TForm6 picker(Handle());
    picker.OnRegion = append;
    picker.PickRegion();
}

void TForm1::StartScreen() {
    if (!m_screenBitmap) return;  // start-up did not get that far
    m_screenBitmap->SetCaptureRectangle({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    m_screenTimer->SetEnabled(true);
    SetCurrentItemToSelected();
}

void TForm1::StartRegion(int left, int top, int right, int bottom) {
    if (!m_screenBitmap) return;
    // Only the part on the screen can be grabbed; a stored region of any size
    // makes nothing larger than the screen.
    const ScreenRect screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                            GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                            GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // On a single 1920 by 1080 screen, {-100, 50, 300, 250} becomes {0, 50, 300, 250}, and the
    // region frame goes around that. With another screen to the left, the part at negative
    // coordinates stays.
    const ScreenRect region = ClipToScreen({left, top, right, bottom}, screen);
    m_screenBitmap->SetCaptureRectangle(region);
    m_screenTimer->SetEnabled(true);
    if (RegionFrame) RegionFrame->ShowAround(region);
    SetCurrentItemToSelected();
}

void TForm1::ScreenTimerTimer() {
    // Runs on the interface thread and never waits for messages, so a tick
    // is never re-entered.
    if (m_screenBitmap && m_channel) m_screenBitmap->Grab(*m_channel);
}

}  // namespace qv::controller
