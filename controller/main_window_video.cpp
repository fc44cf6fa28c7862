// The Video menu's items as the settings record of the frame channel.
#include <windows.h>

#include <optional>
#include <vector>

#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "controller/main_window.h"
#include "controller/overlay_composer.h"
#include "core/playback/playback_rules.h"

namespace qv::controller {

namespace {

// Turns the check marks of the Video menu into one settings record and hands it to the frame
// channel, followed by the overlay. A click rebuilds the whole record from the menu, so no copy of
// the settings is kept here. Without a channel nothing is sent.
constexpr const wchar_t* kScalingMenuItems[] = {L"Default1",         L"LowQuality1",          L"HighQuality1",
                                                 L"Bilinear1",        L"Bicubic1",             L"NearestNeighbor1",
                                                 L"HighQualityBilinear1", L"HighQualityBicubic1"};

}  // namespace

void TForm1::VideoSettingsClick() { WriteVideoSettings(); }

int32_t TForm1::AspectFromMenu() const {
    // The qv:: prefix is needed: unqualified, the name finds this member, which takes no
    // arguments.
    return qv::AspectFromMenu(Checked(L"Keepaspectratio1"), Checked(L"Strechvideo1"), Checked(L"Cropvideo1"));
}

int32_t TForm1::ScalingMethodFromMenu() const {
    bool checked[std::size(kScalingMenuItems)] = {};
    // Only the position identifies an item to the rule: Bicubic1 checked sets checked[4], so
    // reordering the names changes the result.
    for (size_t i = 0; i < std::size(kScalingMenuItems); ++i) checked[i] = Checked(kScalingMenuItems[i]);
    return qv::ScalingMethodFromMenu(checked);
}

TSharedSettings TForm1::VideoSettingsRecord() const {
    TSharedSettings settings{};
    settings.ScalingMethod = ScalingMethodFromMenu();
    settings.Aspect = AspectFromMenu();
    settings.Debug = Checked(L"Debug1") ? 1 : 0;
    settings.GrayScale = Checked(L"GrayScale1") ? 1 : 0;
    settings.Screen = 0;
    return settings;
}

void TForm1::WriteVideoSettings() {
    if (!m_channel) return;
    m_channel->SetSharedSettings(VideoSettingsRecord());
    WriteTextOverlay();
}

// The overlay composer's texts, each at its centre; none before the composer
// is made. Its pictures go with them, written only when they changed.
void TForm1::WriteTextOverlay() {
    if (!m_channel) return;
    // Without a composer an empty list is still sent.
    const std::vector<OverlayItem> items = OverlayComposer ? OverlayComposer->OverlayItems() : std::vector<OverlayItem>{};
    m_channel->SetTextOverlay(BuildOverlayStream(items));
    if (!OverlayComposer) return;
    // ChangedPictureBlock marks the pictures as given when it returns them, so a block dropped
    // here would not be offered again until they change.
    if (const std::optional<std::vector<uint8_t>> pictures = OverlayComposer->ChangedPictureBlock())
        m_channel->SetOverlayPictures(*pictures);
}

}  // namespace qv::controller
