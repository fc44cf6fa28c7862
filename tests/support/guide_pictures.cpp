// guide_pictures OUTPUT_FOLDER: pictures of the real program for the user
// guide, taken from the X server's screen as a user would see them. It
// drives a copy of the program the way the end-to-end tests do: a first run
// with an empty list adds a webcam through the chooser and a screen region
// through the picker; a second run plays a clip with an overlay text and a
// logo, saves bookmarks, opens the menus and the overlay composer, and a
// capture client receives the camera's picture. OUTPUT_FOLDER is a host path (docs/images);
// each picture is written there as PNG. Exit code 0 when every picture was
// taken.
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "tests/support/child_process_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/host_display_win.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/test_pattern_device.h"

namespace {

using namespace qv;

std::string g_output;
int g_missing = 0;

// The screen's pixels of `area` as a PNG named `name` in the output folder.
void Picture(const char* name, RECT area) {
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    const std::string crop = std::to_string(area.right - area.left) + "x" + std::to_string(area.bottom - area.top) +
                             "+" + std::to_string(area.left) + "+" + std::to_string(area.top);
    const bool taken =
        test::RunOnHost("import -window root -crop " + crop + " +repage png:'" + g_output + "/" + name + "'");
    std::fprintf(stderr, "%s %s\n", taken ? "wrote" : "could not write", name);
    if (!taken) ++g_missing;
}

void Missing(const char* name, const char* why) {
    std::fprintf(stderr, "no %s: %s\n", name, why);
    ++g_missing;
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT Union(RECT a, RECT b) {
    RECT both{};
    UnionRect(&both, &a, &b);
    return both;
}

// Every visible menu of the screen, as one rectangle around `start`.
RECT WithMenus(RECT start) {
    HWND menu = nullptr;
    while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr)
        if (IsWindowVisible(menu)) start = Union(start, WindowRect(menu));
    return start;
}

void CloseMenus() {
    while (HWND menu = test::VisibleMenu()) {
        test::Program::Keys(menu, {VK_ESCAPE});
        if (!test::WaitFor([&] { return !IsWindowVisible(menu); })) break;
    }
}

HWND Visible(const wchar_t* className) {
    HWND window = nullptr;
    test::WaitFor([&] { return (window = FindWindowW(className, nullptr)) && IsWindowVisible(window); });
    return window && IsWindowVisible(window) ? window : nullptr;
}

void Click(HWND window, UINT down, UINT up, POINT at) {
    PostMessageW(window, down, down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window, up, 0, MAKELPARAM(at.x, at.y));
}

void PressButton(HWND form, const wchar_t* caption) {
    HWND button = FindWindowExW(form, nullptr, L"Button", caption);
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void Close(test::Program& program) {
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    program.Wait();
}

// The first run: an empty list, a webcam added through the chooser and a
// region through the picker.
void AddingSources(const test::ProgramFolder& folder) {
    test::Program program(folder);
    if (!program.ReachMainWindow()) return Missing("webcam-chooser.png", "the program did not start");
    // "Add webcamera", the list's second item.
    test::Program::Keys(program.OpenPlaylistMenu(), {VK_DOWN, VK_DOWN, VK_RETURN});
    if (HWND chooser = Visible(L"TForm3")) {
        HWND combo = FindWindowExW(chooser, nullptr, L"ComboBox", nullptr);
        const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int line = 0; line < count; ++line) {
            wchar_t name[128] = {};
            if (SendMessageW(combo, CB_GETLBTEXTLEN, line, 0) >= 128) continue;
            SendMessageW(combo, CB_GETLBTEXT, line, reinterpret_cast<LPARAM>(name));
            if (std::wstring(name) != test::kTestPatternName) continue;
            SendMessageW(combo, CB_SETCURSEL, line, 0);
            PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
        }
        // The preview of the device shows its coloured quadrants.
        HWND preview = nullptr;
        test::WaitFor([&] {
            RECT place = WindowRect(chooser);
            test::ScreenShot shot = test::ScreenShot::Take(place);
            return !shot.Empty() && (preview = chooser) != nullptr &&
                   shot.At(shot.Width() / 2, shot.Height() / 2) != shot.At(2, shot.Height() / 2);
        });
        Picture("webcam-chooser.png", WindowRect(chooser));
        PressButton(chooser, L"OK");
        test::WaitFor([&] { return !IsWindowVisible(chooser); });
    } else {
        Missing("webcam-chooser.png", "the chooser did not open");
    }
    // "Add screen region", the fourth item; a drag over the veiled screen.
    test::WaitFor([] { return test::VisibleMenu() == nullptr; });
    test::Program::Keys(program.OpenPlaylistMenu(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    if (HWND picker = Visible(L"TForm6")) {
        // Beside the program's window, so that the frame stands on its own.
        test::PointerTo({680, 470});
        test::PointerDown();
        test::PointerTo({800, 600});
        test::PointerTo({980, 700});
        test::PointerUp();
        test::WaitFor([&] { return !IsWindowVisible(picker); });
        test::PointerTo({GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
        // The new row (the second) played: the frame stands around the region.
        HWND list = FindWindowExW(program.Window(), nullptr, WC_LISTVIEWW, nullptr);
        Click(list, WM_LBUTTONDOWN, WM_LBUTTONUP, {30, 20});
        PostMessageW(list, WM_KEYUP, VK_RETURN, 0);
        if (HWND frame = Visible(L"TForm9"))
            Picture("region-picker.png", Union(WindowRect(frame), WindowRect(program.Window())));
        else
            Missing("region-picker.png", "no frame stood around the region");
    } else {
        Missing("region-picker.png", "the picker did not open");
    }
    Close(program);
}

// A logo with a half-transparent blue ground, a white disc and a yellow bar.
BgraPicture Logo() {
    constexpr int kWidth = 120, kHeight = 60;
    BgraPicture logo{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 4)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &logo.pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            const int dx = x - 30, dy = y - 30;
            if (dx * dx + dy * dy <= 20 * 20) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else if (x >= 60 && x < 110 && y >= 24 && y < 36) {
                p[0] = 0, p[1] = 210, p[2] = 255, p[3] = 255;
            } else {
                p[0] = 200, p[1] = 90, p[2] = 40, p[3] = 150;
            }
        }
    return logo;
}

// The second run: a clip playing with an overlay text and a logo.
void Playing(const test::ProgramFolder& folder) {
    {
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(folder.Store()));
        const std::wstring clip = test::ExecutableFolder() + L"playback_media\\wide.avi";
        const std::vector<PlaylistEntry> entries = {
            {u"wide.avi", u"File", std::u16string(clip.begin(), clip.end())}};
        data.Write("playlist.txt", EncodePlaylist(entries));
        data.WriteText("settings.ini", "[SETTINGS]\r\nRepeatPlaylist=1\r\n");
        data.Write(std::string(kTextOverlayEntry),
                   BuildOverlayStream(std::vector<OverlayItem>{{u"Hello from Quorvelline", u"Arial", 28, 0x00FFFF, 40, 400}}));
        data.Write(std::string(kPictureOverlayEntry), BuildPictureBlock(std::vector<OverlayPicture>{{506, 16, Logo()}}, 0));
        data.Close();
    }
    test::Program program(folder, L"-autoplay");
    if (!program.ReachMainWindow()) return Missing("main-window.png", "the program did not start");
    HWND window = program.Window();
    TSharedBitmap channel(std::wstring_view(L"Quorvelline"), kFrameSectionSize, true);
    test::WaitFor([&] {
        const char shown = test::ChannelPattern(channel);
        return shown != '-' && shown != '!';
    });
    // A few bookmarks: right clicks on slots 1 to 3 a little apart.
    for (int slot = 1; slot <= 3; ++slot) {
        const double before = channel.GetSharedData().SampleTime;
        test::WaitFor([&] { return channel.GetSharedData().SampleTime > before + 1500; });
        Click(window, WM_RBUTTONDOWN, WM_RBUTTONUP, {337 + 26, 61 + (slot - 1) * 40 + 20});
    }
    const RECT main = WindowRect(window);
    test::WaitFor([&] {
        test::ScreenShot slots = test::ScreenShot::Take(RECT{main.left + 340, main.top + 90, main.left + 400,
                                                             main.top + 220});
        return !slots.Empty() && slots.At(30, 100) != slots.At(30, 10);
    });
    Picture("main-window.png", main);
    Picture("bookmarks.png", RECT{main.left, main.top + 60, main.right, main.bottom});

    test::Program::Keys(program.OpenMainMenu(), {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT});
    test::WaitFor([] {
        int open = 0;
        HWND menu = nullptr;
        while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) open += IsWindowVisible(menu) ? 1 : 0;
        return open >= 2;
    });
    Picture("caption-menu.png", WithMenus(main));
    CloseMenus();

    // The playlist's menu where a right click on the list opens it.
    HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    const RECT listPlace = WindowRect(list);
    const POINT inList{listPlace.left + 60, listPlace.top + 60};
    test::PointerTo(inList);
    PostMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(inList.x, inList.y));
    test::WaitFor([] { return test::VisibleMenu() != nullptr; });
    Picture("playlist-menu.png", WithMenus(main));
    CloseMenus();

    // The composer, opened by a double click on the preview, and its text dialog.
    HWND preview = FindWindowExW(window, nullptr, L"QvColourPanel", nullptr);
    PostMessageW(preview, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    if (HWND composer = Visible(L"TForm4")) {
        PressButton(composer, L"Insert text");
        if (HWND dialog = Visible(L"TForm5")) {
            // Once the dialog is painted whole: its colour field spans hues.
            test::WaitFor([&] {
                const test::ScreenShot shot = test::ScreenShot::Take(WindowRect(dialog));
                const COLORREF left = shot.At(270, 150), right = shot.At(400, 150);
                return !shot.Empty() && left != right && left != RGB(255, 255, 255) && right != RGB(255, 255, 255);
            });
            Picture("overlay-composer.png", Union(WindowRect(composer), WindowRect(dialog)));
            PressButton(dialog, L"Cancel");
        } else {
            Missing("overlay-composer.png", "the text dialog did not open");
        }
        PressButton(composer, L"Close");
    } else {
        Missing("overlay-composer.png", "the composer did not open");
    }

    // A client's frame: the camera's picture with the overlay text and the logo.
    test::ChildProcess client(L"capture_client.exe", L"size=640x480 frames=15 save=1 out=Z:\\tmp\\qv_guide_client");
    if (client.Wait(60000) == 0 &&
        test::RunOnHost("convert /tmp/qv_guide_client_0_0_14.bmp '" + g_output + "/client-frame.png' && rm -f /tmp/qv_guide_client*"))
        std::fprintf(stderr, "wrote client-frame.png\n");
    else
        Missing("client-frame.png", "the client received no picture");
    Close(program);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: guide_pictures OUTPUT_FOLDER (a host path)\n");
        return 2;
    }
    const std::wstring output = argv[1];
    g_output.assign(output.begin(), output.end());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        test::ProgramFolder first;
        AddingSources(first);
    }
    {
        test::ProgramFolder second;
        Playing(second);
    }
    CoUninitialize();
    return g_missing == 0 ? 0 : 1;
}
