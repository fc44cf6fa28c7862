// TForm5, "Insert text": writes one overlay text and chooses its face, size
// and colour, for a new item of the composer or for one already on it. Modal;
// made once at start, and what it shows carries over to the next opening.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controller/overlay_composer.h"
#include "platform/win/gdi.h"
#include "ui/colour_picker.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace qv::controller {

// The sizes offered, in points.
inline constexpr const wchar_t* kTextSizes[] = {L"8",  L"9",  L"10", L"11", L"12", L"14", L"16", L"18",
                                                L"20", L"22", L"24", L"26", L"28", L"36", L"48", L"72"};

// Family names of the installed fonts, as GDI+ lists them, in its order.
std::vector<std::wstring> InstalledFontFamilies();

class TForm5 : public ui::Form {
public:
    explicit TForm5(TForm4& composer);

    // "Insert text": a new item. Shows the dialog modally.
    void AddLabel();
    // A double click on an item: that item. Shows the dialog modally.
    void EditLabel(TOverlayLabel& sender);

    // Handlers, named after their components as the designer would.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void ListBox1Click();
    void JvFullColorPanel1ColorChange();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    bool EditMode() const { return m_editMode; }
    // The text box's font, the preview of the choice.
    const TextFont& MemoFont() const { return m_memoFont; }
    HFONT MemoFontHandle() const { return m_memoHandle.Get(); }
    ui::Memo& Memo1() const { return *m_memo1; }
    ui::ListBox& ListBox1() const { return *m_listBox1; }
    ui::ListBox& ListBox2() const { return *m_listBox2; }
    ui::ColourField& JvFullColorPanel1() const { return *m_colorPanel; }

private:
    LRESULT ColourEdit(WPARAM dc, LPARAM edit, const ui::InheritedMessage& inherited);
    void SetMemoFont(const TextFont& font);
    TForm4& m_composer;
    ui::Memo* m_memo1 = nullptr;
    ui::ListBox* m_listBox1 = nullptr;
    ui::ListBox* m_listBox2 = nullptr;
    ui::ColourField* m_colorPanel = nullptr;
    ui::PushButton* m_button3 = nullptr;
    TextFont m_memoFont;
    win::UniqueFont m_memoHandle;
    bool m_editMode = false;
    TOverlayLabel* m_target = nullptr;
};

}  // namespace qv::controller
