/*
 * Points the grabber at the primary screen or at a clipped region, then enables the timer, in that
 * order so that the first tick already has its rectangle.
 */
#include "controller/screen_source.h"

#include <windows.h>

#include "controller/region_frame.h"

namespace qv::controller {

namespace {

ScreenRect VirtualScreen() {
    // The origin is negative when a screen lies left of or above the primary: a left of -1920 and
    // a width of 3840 give a right edge of 1920.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

ScreenSource::ScreenSource(ui::Timer& timer, TSharedBitmap& channel) : m_timer(timer), m_channel(channel) {}

void ScreenSource::StartScreen() {
    m_grabber.SetCaptureRectangle({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    m_timer.SetEnabled(true);
}

void ScreenSource::StartRegion(const ScreenRect& region, TForm9* frame) {
    const ScreenRect grabbed = ClipToScreen(region, VirtualScreen());
    m_grabber.SetCaptureRectangle(grabbed);
    m_timer.SetEnabled(true);
    if (frame) frame->ShowAround(grabbed);
}

void ScreenSource::Grab() {
    // Runs on the interface thread and never waits for messages, so a tick
    // is never re-entered.
    m_grabber.Grab(m_channel);
}

}  // namespace qv::controller
