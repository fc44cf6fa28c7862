// Quorvelline.exe: one instance per user session; a second start only tells
// the first to come to the front.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "controller/about_box.h"
#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "controller/overlay_composer.h"
#include "controller/text_dialog.h"
#include "controller/webcam_chooser.h"
#include "controller/region_frame.h"
#include "controller/region_picker.h"
#include "core/ui/command_line.h"
#include "platform/win/unique_handle.h"
#include "ui/application.h"

namespace {

std::vector<std::u16string> Arguments() {
    std::vector<std::u16string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(words[i], words[i] + wcslen(words[i]));
    LocalFree(words);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    SetLastError(0);
    qv::win::UniqueHandle instance(CreateMutexW(nullptr, TRUE, L"QuorvellineInstance"));
    if (!instance || GetLastError() == ERROR_ALREADY_EXISTS) {
        PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"Quorvelline"), 0, 0);
        return 0;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    auto& application = qv::ui::Application::Instance();
    application.SetTitle(L"Quorvelline");
    int exitCode = 0;
    {
        qv::controller::TForm1 form1({qv::controller::ExecutableFolder(), true});
        // The module file could not be written (the error has been shown):
        // nothing else is made and the program ends.
        if (form1.StartFailed()) return 1;
        application.SetMainForm(&form1);
        // Webcam chooser, overlay composer, text item dialog, region picker
        // and region frame are made here, in this order, as they arrive.
        qv::controller::TForm3 form3(form1);
        form1.WebcamChooser = &form3;
        qv::controller::TForm4 form4(form1);
        form1.OverlayComposer = &form4;
        qv::controller::TForm5 form5(form4);
        form4.TextDialog = &form5;
        qv::controller::TForm6 regionPicker(form1.Handle());
        form1.RegionPicker = &regionPicker;
        // The region frame stays up while the main window is minimised: its
        // owner is the application's window, not the main window.
        qv::controller::TForm9 regionFrame(application.Handle());
        form1.RegionFrame = &regionFrame;
        qv::controller::TAboutBox aboutBox(form1.Handle());
        form1.AboutBox = &aboutBox;
        // Refusing the filter installation ends the program before it shows.
        const bool ending = application.Terminated();
        // "-autoplay" starts the first entry before the window is shown.
        if (qv::ui::WantsAutoplay(Arguments()) && !ending) form1.AutoPlay();
        if (!form1.StartsMinimized() && !ending) form1.Show();
        exitCode = application.Run();
        form1.AboutBox = nullptr;
        form4.TextDialog = nullptr;
        form1.OverlayComposer = nullptr;
        form1.WebcamChooser = nullptr;
        form1.RegionFrame = nullptr;
        form1.RegionPicker = nullptr;
        application.SetMainForm(nullptr);
    }
    CoUninitialize();
    return exitCode;
}
