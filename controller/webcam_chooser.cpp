#include "controller/webcam_chooser.h"

#include <dshow.h>

#include "controller/main_window.h"
#include "core/lang/translation.h"
#include "core/playlist/playlist_rules.h"
#include "filter/class_ids.h"
#include "platform/win/device_monikers.h"
#include "platform/win/strings.h"
#include "ui/text.h"

namespace qv::controller {

using ui::Translated;

namespace {

constexpr RECT kVideoWindowBounds{170, 8, 170 + 87, 8 + 66};

ui::FormStyle ChooserStyle(HWND owner) {
    ui::FormStyle style;
    style.className = L"TForm3";
    style.caption = L"Add webcamera";
    style.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    style.exStyle = WS_EX_TOOLWINDOW;
    style.clientWidth = 266;
    style.clientHeight = 81;
    style.owner = owner;
    return style;
}


}  // namespace

TForm3::TForm3(TForm1& form1) : ui::Form(ChooserStyle(form1.Handle())), m_form1(form1) {
    m_label1 = &Make<ui::Label>(L"Label1", POINT{8, 3}, L"Device:");
    m_comboBox1 = &Make<ui::ComboBox>(L"ComboBox1", POINT{8, 22}, 156);
    m_comboBox1->OnChange = [this] { ComboBox1Change(); };
    m_videoWindow = &Make<ui::ColourPanel>(L"VideoWindow", kVideoWindowBounds, RGB(0, 0, 0));
    auto& ok = Make<ui::PushButton>(L"Button1", RECT{8, 49, 8 + 75, 49 + 25}, L"OK");
    ok.OnClick = [this] { Button1Click(); };
    auto& cancel = Make<ui::PushButton>(L"Button2", RECT{89, 49, 89 + 75, 49 + 25}, L"Cancel");
    cancel.OnClick = [this] { Button2Click(); };
    OnClose = [this] { FormClose(); };
    // A previewed webcam that is unplugged or fails is let go, and the
    // window turns black as for a device that cannot be opened.
    HandleMessage(kGraphNotifyMessage, [this](WPARAM, LPARAM, const ui::InheritedMessage&) {
        for (const auto& [code, second] : m_filterGraph.TakeEvents())
            if (SourceFailed(code, second)) EndPreview();
        return LRESULT{0};
    });
    OnShortCut = [this](WPARAM key, bool& handled) {
        // Escape closes an open drop-down list first, as the list itself does.
        if (key == VK_ESCAPE && !SendMessageW(m_comboBox1->Handle(), CB_GETDROPPEDSTATE, 0, 0)) {
            Button2Click();
            handled = true;
        }
    };
    // FormCreate: the buttons take their translated captions.
    lang::TranslateForm(TranslatableComponents());
}

TForm3::~TForm3() { FormClose(); }

void TForm3::ShowChooser() {
    if (Visible()) {
        SetForegroundWindow(Handle());
        return;
    }
    FormShow();
    Show();
}

void TForm3::FormShow() {
    SetCaptionText(Translated("Add webcamera"));
    m_label1->SetText(Translated("Device"));
    EndPreview();
    m_comboBox1->Clear();
    m_sysDev = win::DeviceMonikers();
    for (size_t i = 0; i < m_sysDev.size(); ++i) {
        // The virtual camera is never offered, yet it keeps its place in the numbering.
        const std::wstring name = win::FriendlyName(m_sysDev[i].Get());
        if (name != kCameraFilterName) m_comboBox1->Add(name, static_cast<LPARAM>(i));
    }
}

void TForm3::ComboBox1Change() {
    EndPreview();
    const int line = m_comboBox1->ItemIndex();
    if (line < 0) return;
    const auto index = static_cast<size_t>(m_comboBox1->ItemData(line));
    if (index >= m_sysDev.size()) return;
    if (BuildDevicePreview(m_filterGraph, m_sysDev[index].Get(), m_videoWindow->Handle(),
                           SIZE{kVideoWindowBounds.right - kVideoWindowBounds.left,
                                kVideoWindowBounds.bottom - kVideoWindowBounds.top},
                           m_filter, m_renderer, Handle())) {
        m_filterGraph.Run();
    } else {
        // Nothing to show: the device is let go at once and the window stays black.
        EndPreview();
    }
}

void TForm3::Button1Click() {
    // An entry needs a device index: with no line picked nothing is added.
    if (const int line = m_comboBox1->ItemIndex(); line >= 0) {
        const std::u16string name = CameraEntryName(win::U16(Translated("Camera")), win::U16(m_comboBox1->ItemText(line)));
        m_form1.AddPlaylistEntry(win::Wide(name), L"Cam", std::to_wstring(m_comboBox1->ItemData(line)));
    }
    Close();
}

void TForm3::Button2Click() { Close(); }

void TForm3::FormClose() {
    m_sysDev.clear();
    EndPreview();
}

void TForm3::EndPreview() {
    ReleaseDevicePreview(m_filterGraph, m_filter, m_renderer);
    InvalidateRect(m_videoWindow->Handle(), nullptr, TRUE);
}

bool TForm3::PreviewRunning() const {
    return m_filterGraph.Exists() && m_filterGraph.State() == State_Running;
}

std::wstring TForm3::PreviewDeviceName() const { return FilterName(m_filter.Get()); }

}  // namespace qv::controller
