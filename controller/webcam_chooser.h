// TForm3, "Add webcamera": lists the system's video input devices except the
// virtual camera, previews the one picked, and adds it to the playlist as a
// "Cam" entry. Modeless; made once at start and hidden when closed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controller/capture_graph.h"
#include "platform/win/com_ptr.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace qv::controller {

class TForm1;

class TForm3 : public ui::Form {
public:
    explicit TForm3(TForm1& form1);
    ~TForm3() override;

    // The playlist menu's "Add webcamera": lists the devices anew and shows
    // the dialog (or brings it to the front when it is open already).
    void ShowChooser();
    // Ends the preview; a webcam entry that starts may need the device.
    void EndPreview();

    // Handlers, named after their components as the designer would.
    void FormShow();
    void ComboBox1Change();
    void Button1Click();
    void Button2Click();
    void FormClose();

    ui::ComboBox& ComboBox1() const { return *m_comboBox1; }
    ui::ColourPanel& VideoWindow() const { return *m_videoWindow; }
    bool PreviewRunning() const;
    // The previewed device's filter and the name it was put into the graph under.
    IBaseFilter* PreviewFilter() const { return m_filter.Get(); }
    std::wstring PreviewDeviceName() const;

private:
    TForm1& m_form1;
    ui::Label* m_label1 = nullptr;
    ui::ComboBox* m_comboBox1 = nullptr;
    ui::ColourPanel* m_videoWindow = nullptr;
    // SysDev: the video input devices in the system's order, from showing to closing.
    std::vector<win::ComPtr<IMoniker>> m_sysDev;
    CaptureGraph m_filterGraph;
    win::ComPtr<IBaseFilter> m_filter;
    win::ComPtr<IBaseFilter> m_renderer;
};

}  // namespace qv::controller
