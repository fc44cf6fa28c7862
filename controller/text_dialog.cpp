/*
 * Lets the user type a text, choose its face, size and colour, and add it to the composer as a
 * label, or change or delete an existing label. AddLabel and EditLabel set the mode and the
 * target, then show the dialog modally; its activation loads the controls for that mode. Choices
 * in the lists and the colour field end in SetMemoFont, which shows the font in the text box and
 * keeps it for OK. Closing resets mode and target, so no label pointer is kept between showings.
 */
#include "controller/text_dialog.h"

// The GDI+ headers need the COM types of objidl.h before them.
#include <objidl.h>
#include <gdiplus.h>

#include "core/lang/translation.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

namespace {

// The picker's first colour: red reads on the text box's white and on the
// canvas's black alike.
constexpr COLORREF kStartColour = RGB(255, 0, 0);
// System colour 8, the window text colour, in the stream's form.
constexpr int32_t kWindowTextColour = static_cast<int32_t>(0xFF000000u | COLOR_WINDOWTEXT);
const TextFont kDesignedMemoFont{L"Tahoma", 8, kWindowTextColour};

ui::FormStyle TextDialogStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TForm5";
    style.caption = L"Insert text";
    style.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    style.exStyle = WS_EX_DLGMODALFRAME;
    style.clientWidth = 439;
    style.clientHeight = 333;
    style.owner = owner;
    return style;
}


}  // namespace

// Gives no names when GDI+ does not start or its list cannot be read, and leaves out a family
// whose own name cannot be read. GDI+ runs only for this call, so the names are copied into
// strings before it is shut down.
std::vector<std::wstring> InstalledFontFamilies() {
    using namespace Gdiplus::DllExports;
    std::vector<std::wstring> names;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return names;
    Gdiplus::GpFontCollection* installed = nullptr;
    INT count = 0;
    if (GdipNewInstalledFontCollection(&installed) == Gdiplus::Ok &&
        GdipGetFontCollectionFamilyCount(installed, &count) == Gdiplus::Ok && count > 0) {
        std::vector<Gdiplus::GpFontFamily*> families(static_cast<size_t>(count));
        INT found = 0;
        // The families belong to the installed collection, which is never freed.
        if (GdipGetFontCollectionFamilyList(installed, count, families.data(), &found) == Gdiplus::Ok) {
            for (INT i = 0; i < found && i < count; ++i) {
                // GdipGetFamilyName takes no buffer length and expects room for LF_FACESIZE
                // characters.
                WCHAR name[LF_FACESIZE] = {};
                if (GdipGetFamilyName(families[static_cast<size_t>(i)], name, LANG_NEUTRAL) == Gdiplus::Ok)
                    names.emplace_back(name);
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return names;
}

TForm5::TForm5(TForm4& composer) : ui::Form(TextDialogStyle(composer.Handle())), m_composer(composer) {
    m_memo1 = &Make<ui::Memo>(L"Memo1", RECT{8, 8, 8 + 422, 8 + 82});
    m_listBox1 = &Make<ui::ListBox>(L"ListBox1", RECT{8, 96, 8 + 169, 96 + 193});
    m_listBox1->OnClick = [this] { ListBox1Click(); };
    m_listBox2 = &Make<ui::ListBox>(L"ListBox2", RECT{183, 96, 183 + 50, 96 + 193});
    m_listBox2->OnClick = [this] { ListBox1Click(); };
    m_colorPanel = &Make<ui::ColourField>(L"JvFullColorPanel1", RECT{239, 96, 239 + 192, 96 + 169});
    // The colour is set before its handler is attached, so this first value does not reach the
    // text box's font.
    m_colorPanel->SetColour(kStartColour);
    m_colorPanel->OnColorChange = [this] { JvFullColorPanel1ColorChange(); };
    Make<ui::ColourSlider>(L"JvFullColorTrackBar1", RECT{239, 264, 239 + 191, 264 + 25}, *m_colorPanel);
    auto& ok = Make<ui::PushButton>(L"Button1", RECT{272, 300, 272 + 75, 300 + 25}, L"OK");
    ok.OnClick = [this] { Button1Click(); };
    auto& cancel = Make<ui::PushButton>(L"Button2", RECT{353, 300, 353 + 75, 300 + 25}, L"Cancel");
    cancel.OnClick = [this] { Button2Click(); };
    m_button3 = &Make<ui::PushButton>(L"Button3", RECT{8, 300, 8 + 75, 300 + 25}, L"Delete");
    m_button3->OnClick = [this] { Button3Click(); };
    EnableWindow(m_button3->Handle(), FALSE);
    OnClose = [this] { FormClose(); };
    HandleMessage(WM_ACTIVATE, [this](WPARAM state, LPARAM window, const ui::InheritedMessage& inherited) {
        if (LOWORD(state) != WA_INACTIVE) FormActivate();
        return inherited(state, window);
    });
    HandleMessage(WM_CTLCOLOREDIT, [this](WPARAM dc, LPARAM edit, const ui::InheritedMessage& inherited) {
        return ColourEdit(dc, edit, inherited);
    });
    OnShortCut = [this](WPARAM key, bool& handled) {
        if (key == VK_ESCAPE) {
            Button2Click();
            handled = true;
        }
    };
    FormCreate();
}

void TForm5::FormCreate() {
    SetCaptionText(Translated("Insert text"));
    lang::TranslateForm(TranslatableComponents());
    m_memo1->SetText(Translated("Enter text here"));
    for (const std::wstring& family : InstalledFontFamilies()) m_listBox1->Add(family);
    // Without Arial no face is selected here, and a click on a size or a colour changes nothing
    // until one is.
    if (const int arial = m_listBox1->IndexOf(L"Arial"); arial >= 0) m_listBox1->SetItemIndex(arial);
    for (const wchar_t* size : kTextSizes) m_listBox2->Add(size);
    m_listBox2->SetItemIndex(6);
    // Until a face and size are chosen, the text box has the window's font
    // in the system's window text colour.
    SetMemoFont(kDesignedMemoFont);
}

void TForm5::AddLabel() {
    m_editMode = false;
    m_target = nullptr;
    ShowModal();
}

void TForm5::EditLabel(TOverlayLabel& sender) {
    // Target and mode are set before ShowModal, which activates the dialog: FormActivate reads
    // both.
    m_target = &sender;
    m_editMode = true;
    ShowModal();
}

void TForm5::FormActivate() {
    if (m_editMode && m_target) {
        EnableWindow(m_button3->Handle(), TRUE);
        m_memo1->SetText(L"");
        m_memo1->SetText(m_target->Text());
        const TextFont font = m_target->ItemFont();
        SetMemoFont(font);
        // A face or size the lists do not offer leaves their choice as it was.
        if (const int face = m_listBox1->IndexOf(font.face); face >= 0) m_listBox1->SetItemIndex(face);
        if (const int size = m_listBox2->IndexOf(std::to_wstring(font.size)); size >= 0) m_listBox2->SetItemIndex(size);
        // Another colour than the picker's brings the lists' choice with it.
        m_colorPanel->SetColour(ItemColour(font.color));
        return;
    }
    // For a new label the text box keeps the text it last held; only the font is taken anew from
    // the lists and the colour field.
    EnableWindow(m_button3->Handle(), FALSE);
    if (m_listBox1->ItemIndex() >= 0 && m_listBox2->ItemIndex() >= 0)
        SetMemoFont({m_listBox1->ItemText(m_listBox1->ItemIndex()),
                     static_cast<int32_t>(_wtoi(m_listBox2->ItemText(m_listBox2->ItemIndex()).c_str())),
                     static_cast<int32_t>(m_colorPanel->Colour())});
}

void TForm5::FormClose() {
    m_editMode = false;
    m_target = nullptr;
}

// Serves both lists and the colour field, and rebuilds the font from all three each time. A
// negative index means no choice: without both a face and a size the text box keeps its font.
void TForm5::ListBox1Click() {
    if (m_listBox1->ItemIndex() < 0 || m_listBox2->ItemIndex() < 0) return;
    SetMemoFont({m_listBox1->ItemText(m_listBox1->ItemIndex()),
                 static_cast<int32_t>(_wtoi(m_listBox2->ItemText(m_listBox2->ItemIndex()).c_str())),
                 static_cast<int32_t>(m_colorPanel->Colour())});
}

void TForm5::JvFullColorPanel1ColorChange() { ListBox1Click(); }

// The font is stored first because ColourEdit reads its colour when the box repaints. WM_SETFONT
// does not hand over ownership, so m_memoHandle keeps the font alive while the box draws with it.
void TForm5::SetMemoFont(const TextFont& font) {
    m_memoFont = font;
    m_memoHandle.Reset(CreateItemFont(font));
    SendMessageW(m_memo1->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(m_memoHandle.Get()), TRUE);
    InvalidateRect(m_memo1->Handle(), nullptr, TRUE);
}

// Empty text adds and changes nothing, yet the dialog still closes with IDOK. A new label starts
// at 0, 0; an edited one gets only its text and font replaced.
void TForm5::Button1Click() {
    const std::wstring text = m_memo1->Text();
    if (!text.empty()) {
        if (m_editMode && m_target) {
            m_target->SetText(text);
            m_target->SetItemFont(m_memoFont);
        } else if (!m_editMode) {
            m_composer.AddLabel(text, m_memoFont, 0, 0);
        }
    }
    SetModalResult(IDOK);
    Close();
}

void TForm5::Button2Click() { Close(); }

void TForm5::Button3Click() {
    if (m_editMode && m_target) m_composer.DeleteLabel(*m_target);
    // Dropped before closing, so that nothing on the way out can reach the deleted label.
    m_target = nullptr;
    Close();
}

// Windows asks for an edit control's colours before it is painted; edits other than the text box
// keep the inherited ones. Text background and brush share one system colour, so no patches show
// behind the letters. The brush belongs to the system and must not be deleted.
LRESULT TForm5::ColourEdit(WPARAM dc, LPARAM edit, const ui::InheritedMessage& inherited) {
    if (reinterpret_cast<HWND>(edit) != m_memo1->Handle()) return inherited(dc, edit);
    SetTextColor(reinterpret_cast<HDC>(dc), ItemColour(m_memoFont.color));
    SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace qv::controller
