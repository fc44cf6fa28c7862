// TForm9, the region frame: four corner brackets shown around the rectangle
// a "Region" entry captures, just outside it, so the user sees what the
// camera shows without the frame ever being in the picture.
#pragma once

#include "core/playback/screen_region.h"
#include "ui/form.h"

namespace qv::controller {

class TForm9 : public ui::Form {
public:
    // The margin between the frame's outer edge and the region.
    static constexpr int kMargin = 2;
    static constexpr int kCornerSize = 25;

    explicit TForm9(HWND owner);

    // Placed kMargin pixels outside `region` on every side and shown on top
    // of everything, without taking the focus.
    void ShowAround(const ScreenRect& region);

private:
    void FollowFaceColour();
};

}  // namespace qv::controller
