#include "controller/bookmarks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "channel/shared_bitmap_win.h"
#include "core/image/bmp_file.h"
#include "core/image/camera_picture.h"
#include "platform/win/dc.h"
#include "ui/picture.h"

namespace qv::controller {
namespace {

constexpr int kThumbWidth = 52;
constexpr int kThumbHeight = 41;

// A DIB section of `header`'s size and format with `bits` as its rows.
win::UniqueBitmap BitmapOf(const DibHeader& header, std::span<const uint8_t> bits) {
    BITMAPINFOHEADER info{};
    static_assert(sizeof(info) == sizeof(DibHeader));
    std::memcpy(&info, &header, sizeof(DibHeader));
    void* target = nullptr;
    win::UniqueBitmap bitmap = win::DibSection(info, &target);
    if (!bitmap) return {};
    std::memcpy(target, bits.data(), std::min<size_t>(bits.size(), header.biSizeImage));
    return bitmap;
}

// The header and rows of a DIB section; nothing for any other bitmap.
struct DibBits {
    DibHeader header;
    std::span<const uint8_t> bits;
};
std::optional<DibBits> BitsOf(HBITMAP bitmap) {
    DIBSECTION section{};
    if (!bitmap || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits)
        return std::nullopt;
    GdiFlush();
    DibBits dib{};
    std::memcpy(&dib.header, &section.dsBmih, sizeof(DibHeader));
    dib.bits = {static_cast<const uint8_t*>(section.dsBm.bmBits),
                static_cast<size_t>(section.dsBm.bmWidthBytes) * static_cast<size_t>(section.dsBm.bmHeight)};
    dib.header.biSizeImage = static_cast<uint32_t>(dib.bits.size());
    return dib;
}

// The frame fitted into a slot-sized 24-bit picture, keeping its aspect
// ratio with black bars, in the default interpolation mode.
win::UniqueBitmap Thumbnail(HBITMAP frame) {
    const std::optional<DibBits> source = BitsOf(frame);
    if (!source) return {};
    const std::optional<PixelView> view = ViewDibFrame(source->header, source->bits);
    if (!view) return {};
    void* bits = nullptr;
    win::UniqueBitmap thumbnail = win::DibSection(kThumbWidth, kThumbHeight, 24, &bits);
    if (!thumbnail) return {};
    const size_t size = static_cast<size_t>(DibStride(kThumbWidth, 24)) * kThumbHeight;
    const std::optional<Bgr24View> out =
        ViewBgr24BottomUp({static_cast<uint8_t*>(bits), size}, kThumbWidth, kThumbHeight);
    if (!out) return {};
    Resampler resampler;
    ResizeBitmap(resampler, *view, *out, 0, 1);
    return thumbnail;
}

// The film frame, alpha-blended over the whole picture.
void DrawMovieFrame(HBITMAP thumbnail) {
    const ui::Picture frame = ui::Picture::FromResource(L"MovieFrame");
    win::UniqueMemoryDc dc(nullptr);
    win::SelectScope selected(dc.Get(), thumbnail);
    frame.Draw(dc.Get(), 0, 0);
    GdiFlush();
}

HBITMAP EmptyFramePreview() {
    return static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), L"EmptyFramePreview", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The slot number is the text after "Image" in the component's name.
int SlotOf(const ui::Component& image) {
    const std::wstring& name = image.Name();
    constexpr std::wstring_view kPrefix = L"Image";
    if (name.size() != kPrefix.size() + 1 || name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    const int slot = name.back() - L'0';
    return slot >= 1 && slot <= kBookmarkSlots ? slot : 0;
}

}  // namespace

Bookmarks::Bookmarks(Slots slots, ui::TAmBar& bar, StoreAccess store, ui::PlaybackPosition& position,
                     std::function<std::optional<std::string>()> owner, std::function<TSharedBitmap*()> channel)
    : m_slots(slots),
      m_bar(bar),
      m_store(std::move(store)),
      m_position(position),
      m_owner(std::move(owner)),
      m_channel(std::move(channel)) {}

void Bookmarks::Load() {
    const std::optional<std::string> owner = m_owner();
    if (!owner) return;
    for (int slot = 1; slot <= kBookmarkSlots; ++slot) {
        ui::Image& image = *m_slots[slot - 1];
        image.Tag = ParseBookmarkPosition(m_store.data.Read(BookmarkEntryName(*owner, slot, ".txt")));
        m_bar.SetFav(slot, image.Tag);
        const std::vector<uint8_t> bmp = m_store.data.Read(BookmarkEntryName(*owner, slot, ".bmp"));
        win::UniqueBitmap picture;
        if (const std::optional<BmpPicture> stored = DecodeBmpFile(bmp)) picture = BitmapOf(stored->header, stored->bits);
        image.SetBitmap(picture ? picture.Release() : EmptyFramePreview());
    }
}

void Bookmarks::EmptySlots() {
    for (ui::Image* image : m_slots) {
        image->SetBitmap(EmptyFramePreview());
        image->Tag = 0;
    }
}

void Bookmarks::ClearMarkers() {
    for (int slot = 1; slot <= kBookmarkSlots; ++slot) m_bar.SetFav(slot, 0);
}

void Bookmarks::SlotMouseUp(ui::Image& sender, int button, int x, int y) {
    // A button let go outside the slot changes its mind, as with a click.
    if (x < 0 || y < 0 || x >= sender.Width() || y >= sender.Height()) return;
    const int slot = SlotOf(sender);
    if (slot == 0) return;
    if (button == VK_RBUTTON)
        Save(sender, slot);
    else if (sender.Tag != 0)
        m_bar.SetPosition(sender.Tag);
}

void Bookmarks::SlotMouseEnter(ui::Image& sender) { m_bar.SetHighlight(SlotOf(sender)); }

void Bookmarks::SlotMouseLeave() { m_bar.SetHighlight(0); }

void Bookmarks::Save(ui::Image& image, int slot) {
    const std::optional<std::string> owner = m_owner();
    TSharedBitmap* channel = m_channel();
    if (!owner || !channel) return;
    win::UniqueBitmap thumbnail;
    {
        const win::UniqueBitmap frame = channel->GetBitmap();
        thumbnail = Thumbnail(frame.Get());
    }
    if (!thumbnail) return;
    const int64_t position = m_position.PositionMs();
    DrawMovieFrame(thumbnail.Get());
    const std::optional<DibBits> dib = BitsOf(thumbnail.Get());
    if (!dib) return;
    // A slot holds what a tag holds; a longer position would read back as empty.
    const int64_t saved = std::clamp<int64_t>(position, 0, std::numeric_limits<int32_t>::max());
    const std::string text = FormatBookmarkPosition(saved);

    // The slot's old picture and position make way for the new ones in one
    // write of the store. When that write fails the slot keeps its old
    // bookmark, in the store and on the window.
    if (m_store.data.IsOpen() &&
        !m_store.replace(BookmarkEntryName(*owner, slot, "*"),
                         {{BookmarkEntryName(*owner, slot, ".bmp"), EncodeBmpFile(dib->header, dib->bits)},
                          {BookmarkEntryName(*owner, slot, ".txt"), std::vector<uint8_t>(text.begin(), text.end())}}))
        return;
    // Without a length the bar has no place for it: SetFav hides the marker.
    m_bar.SetFav(slot, position);
    image.SetBitmap(thumbnail.Release());
    image.Tag = static_cast<int>(saved);
}

void Bookmarks::ClearCurrent() {
    const std::optional<std::string> owner = m_owner();
    if (!owner) return;
    EmptySlots();
    m_store.deleteMatching(BookmarkOwnerPattern(*owner));
    ClearMarkers();
}

void Bookmarks::ClearAll() {
    EmptySlots();
    m_store.deleteIf(IsBookmarkStoreEntry);
    ClearMarkers();
}

}  // namespace qv::controller
