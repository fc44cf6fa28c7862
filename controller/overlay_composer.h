// TForm4, "Overlay": the black canvas on which the user lays out the texts
// that every camera draws over its picture. Modeless; made once at start
// with the stored items, hidden when closed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "controller/text_font.h"
#include "platform/win/gdi.h"
#include "ui/controls.h"
#include "ui/form.h"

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

class TForm4 : public ui::Form {
public:
    explicit TForm4(TForm1& form1);

    // Made after the composer; "Insert text" and a double click open it.
    TForm5* TextDialog = nullptr;

    // The main window's "Overlay" and the preview's double click.
    void ShowComposer();

    TOverlayLabel& AddLabel(const std::wstring& text, const TextFont& font, int left, int top);
    void AddImage(const std::wstring& filename, int left, int top);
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

    // The text items in component order.
    std::vector<TOverlayLabel*> TextItems() const;
    // Their records for the cameras: each with its text box's centre.
    std::vector<OverlayItem> OverlayItems() const;
    // Their records as stored: each with its left and top.
    std::vector<uint8_t> StoredItems() const;

    ui::GraphicControl& Panel1() const { return *m_panel1; }
    bool Dragging() const { return m_drag; }

private:
    TForm1& m_form1;
    ui::GraphicControl* m_panel1 = nullptr;
    // Drag state: the flag and where the item was grabbed.
    bool m_drag = false;
    POINT m_grab{};
};

}  // namespace qv::controller
