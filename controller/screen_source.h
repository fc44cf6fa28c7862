// The screen source of the main window: the whole primary screen, or the
// part of a region that lies on the screen, grabbed into the frame channel
// at every tick of the window's ScreenTimer, with the region frame shown
// around a region meanwhile. No DirectShow graph is involved.
#pragma once

#include "controller/screen_grabber.h"
#include "core/playback/screen_region.h"
#include "ui/controls.h"

namespace qv {
class TSharedBitmap;
}

namespace qv::controller {

class TForm9;

class ScreenSource {
public:
    // Grabs into `channel` while `timer` runs; both outlive the source.
    ScreenSource(ui::Timer& timer, TSharedBitmap& channel);

    void StartScreen();
    // The region clipped to the virtual screen first: a stored region of any
    // size makes nothing larger than the screen. `frame`, when there is one,
    // is shown around what is grabbed.
    void StartRegion(const ScreenRect& region, TForm9* frame);
    // One tick of the timer: one grab.
    void Grab();

    const ScreenRect& CaptureRectangle() const { return m_grabber.CaptureRectangle(); }

private:
    ui::Timer& m_timer;
    TSharedBitmap& m_channel;
    ScreenGrabber m_grabber;  // the screen bitmap
};

}  // namespace qv::controller
