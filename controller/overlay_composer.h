// TForm4, "Overlay": the black canvas on which the user lays out the texts
// and pictures that every camera draws over its picture. Modeless; made once
// at start with the stored items, hidden when closed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "core/image/picture_file.h"
#include "controller/text_font.h"
#include "platform/win/gdi.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/picture.h"

namespace qv::controller {

class TForm1;
class TForm5;

// The composer canvas's size, which every item position refers to.
inline constexpr int kCanvasWidth = 642;
inline constexpr int kCanvasHeight = 480;

// A text item: a one-line label on the canvas, sized to its text in its own
// font, clipped by the canvas.
class TOverlayLabel : public ui::GraphicControl {
public:
    TOverlayLabel(ui::Form& owner, RECT canvas, const std::wstring& text, const TextFont& font, int left, int top);

    void SetText(const std::wstring& text) override;
    const TextFont& ItemFont() const { return m_font; }
    void SetItemFont(const TextFont& font);
    // Position on the canvas.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    void MoveTo(int left, int top);
    OverlayTextBox Box() const;

    void Paint(HDC dc) override;
    bool Contains(POINT point) const override;

private:
    void Fit(int width, int height);
    RECT m_canvas;
    TextFont m_font;
    win::UniqueFont m_handle;
    int m_left;
    int m_top;
};

// A picture item: a picture at its own size, clipped by the canvas, kept
// with its straight-alpha pixels as the cameras and the store take them.
class TOverlayImage : public ui::GraphicControl {
public:
    TOverlayImage(ui::Form& owner, RECT canvas, BgraPicture picture, int left, int top);

    // Position on the canvas.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    void MoveTo(int left, int top);
    // The picture at its place, as the pictures block holds it.
    OverlayPicture Placed() const { return {m_left, m_top, m_pixels}; }

    void Paint(HDC dc) override;
    bool Contains(POINT point) const override;

private:
    RECT m_canvas;
    BgraPicture m_pixels;
    ui::Picture m_shown;
    int m_left;
    int m_top;
};

class TForm4 : public ui::Form {
public:
    explicit TForm4(TForm1& form1);

    // Made after the composer; "Insert text" and a double click open it.
    TForm5* TextDialog = nullptr;

    // The main window's "Overlay" and the preview's double click.
    void ShowComposer();

    TOverlayLabel& AddLabel(const std::wstring& text, const TextFont& font, int left, int top);
    // A picture file at left, top on the canvas, or why it was not taken.
    PictureRefusal AddImage(const std::wstring& filename, int left, int top);
    // A picture at its place, above the pictures and behind the texts; nothing
    // when the canvas holds the most pictures or the picture is invalid.
    TOverlayImage* AddPicture(const OverlayPicture& placed);
    void DeleteLabel(ui::GraphicControl& item);

    // Handlers, named after their components as the designer would.
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ItemMouseDown(int x, int y);
    void ItemMouseMove(ui::GraphicControl& sender, int x, int y);
    void ItemMouseUp();
    void LabelDblClick(TOverlayLabel& sender);
    // A right click on a picture opens PopupMenu1 for it; "Remove" takes it off.
    void ImageContextPopup(POINT client);
    void Remove1Click();

    // The items of one kind in component order, which for pictures is the
    // drawing order (the last on top).
    template <class Item>
    std::vector<Item*> ItemsOf() const {
        std::vector<Item*> items;
        for (ui::Component* component : Components())
            if (auto* item = dynamic_cast<Item*>(component)) items.push_back(item);
        return items;
    }
    // The texts' records for the cameras: each with its text box's centre.
    std::vector<OverlayItem> OverlayItems() const;
    // The texts' records as stored: each with its left and top.
    std::vector<uint8_t> StoredItems() const;
    // The pictures' block, as stored and as the cameras read it.
    std::vector<uint8_t> PictureBlock() const;
    // The block, when the pictures or their places differ from those of the
    // block this gave last: the overlay is sent on every mouse move, and an
    // unchanged block is not written again.
    std::optional<std::vector<uint8_t>> ChangedPictureBlock();

    ui::GraphicControl& Panel1() const { return *m_panel1; }
    ui::Menu& PopupMenu1() const { return *m_popupMenu1; }
    bool Dragging() const { return m_drag; }

private:
    TForm1& m_form1;
    // The pictures changed (one added or removed) since the block was last given.
    void PicturesChanged() { ++m_pictureGeneration; }
    // What tells one state of the pictures from another: their generation
    // and places.
    using PictureState = std::pair<uint64_t, std::vector<std::pair<int, int>>>;
    PictureState Pictures() const;
    // The message box for a picture not taken.
    void ShowRefusal(PictureRefusal refusal);

    ui::GraphicControl* m_panel1 = nullptr;
    ui::Menu* m_popupMenu1 = nullptr;
    // The picture the open context menu is for.
    TOverlayImage* m_popupTarget = nullptr;
    uint64_t m_pictureGeneration = 0;
    // The pictures as the last block given to the cameras, and as the store
    // holds them: a block of four large pictures is many megabytes, written
    // again only when they changed.
    std::optional<PictureState> m_pictureBlockGiven;
    std::optional<PictureState> m_pictureBlockStored;
    // Drag state: the flag and where the item was grabbed.
    bool m_drag = false;
    POINT m_grab{};
};

}  // namespace qv::controller
