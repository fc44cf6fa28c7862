// TForm1's screen and region entries: the two playlist commands that make
// them, and their start; the grabbing is the screen source's.
#include "controller/main_window.h"
#include "controller/region_frame.h"
#include "controller/region_picker.h"
#include "controller/screen_source.h"
#include "platform/win/strings.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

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
    TForm6 picker(Handle());
    picker.OnRegion = append;
    picker.PickRegion();
}

void TForm1::StartScreen() {
    if (!m_screenSource) return;  // start-up did not get that far
    m_screenSource->StartScreen();
    SetCurrentItemToSelected();
}

void TForm1::StartRegion(int left, int top, int right, int bottom) {
    if (!m_screenSource) return;
    m_screenSource->StartRegion({left, top, right, bottom}, RegionFrame);
    SetCurrentItemToSelected();
}

void TForm1::ScreenTimerTimer() {
    if (m_screenSource) m_screenSource->Grab();
}

}  // namespace qv::controller
