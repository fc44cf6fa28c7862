// TForm6, the region picker: a faint veil over the primary screen on which
// the user drags the rectangle a "Region" entry captures.
#pragma once

#include <functional>

#include "core/playback/screen_region.h"
#include "ui/form.h"

namespace qv::controller {

class TForm6 : public ui::Form {
public:
    explicit TForm6(HWND owner);

    // Covers the primary screen and waits, modally, for one drag; a mouse
    // release with any button hands its region to OnRegion and closes the
    // veil. Closed otherwise, it hands over nothing.
    void PickRegion();
    std::function<void(const ScreenRect&)> OnRegion;
};

}  // namespace qv::controller
