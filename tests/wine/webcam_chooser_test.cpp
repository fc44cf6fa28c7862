// The webcam chooser TForm3 beside TForm1 in the test process, with the
// virtual camera, the test-pattern device and more test devices registered:
// the real combo box's lines, the entry OK adds, the preview's pixels as the
// screen shows them, the captions in German, and which device a stored
// entry starts after the devices were registered again in another order.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dshow.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/data_store_win.h"
#include "controller/main_window.h"
#include "controller/webcam_chooser.h"
#include "core/lang/translation.h"
#include "filter/class_ids.h"
#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "platform/win/strings.h"
#include "platform/win/unique_handle.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/screen_pattern_win.h"
#include "tests/support/test_devices_win.h"
#include "tests/support/test_pattern_device.h"
#include "tests/support/wait_win.h"
#include "ui/application.h"
#include "ui/text.h"

namespace qv::controller {
namespace {

using test::WaitFor;

// Instance keys that put the devices around the virtual camera
// ({7B7A12D3-...}) and the module's own test pattern ({A95DF895-...}).
constexpr wchar_t kLowerCaseName[] = L"quorvelline";
constexpr wchar_t kMirroredName[] = L"Second Camera Mirrored";
constexpr wchar_t kBrokenName[] = L"Unplugged Camera";
constexpr wchar_t kEarlyKey[] = L"{10000000-0000-0000-0000-000000000001}";
constexpr wchar_t kLateKey[] = L"{C0000000-0000-0000-0000-000000000002}";
constexpr wchar_t kLastKey[] = L"{E0000000-0000-0000-0000-000000000003}";
// A class that nothing in the prefix serves: the device cannot be opened.
constexpr CLSID kNoSuchClass = {0x0D15EA5E, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

struct Line {
    std::wstring name;
    LPARAM index;
    bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const TForm3& chooser) {
    std::vector<Line> lines;
    const ui::ComboBox& combo = chooser.ComboBox1();
    for (int i = 0; i < combo.Count(); ++i) lines.push_back({combo.ItemText(i), combo.ItemData(i)});
    return lines;
}

using test::ScreenPattern;

class WebcamChooserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        s_module = new test::FilterModule();
        if (s_module->Loaded()) s_module->RegisterServer();
    }
    static void TearDownTestSuite() {
        delete s_module;
        s_module = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_module->Loaded());
        ASSERT_TRUE(test::RegisterModule(L"test_pattern_camera.ax"));
        ASSERT_TRUE(devices.Add(kLowerCaseName, kEarlyKey));
        ASSERT_TRUE(devices.Add(kMirroredName, kLateKey));
        form.WebcamChooser = &chooser;
        form.Show();
    }
    ~WebcamChooserTest() override {
        form.WebcamChooser = nullptr;
        ui::Application::Instance().ClearMessageHooks();
    }

    // The user picks a line of the real combo box, as the list reports it.
    void Pick(const std::wstring& name) {
        const std::vector<Line> lines = Lines(chooser);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].name != name) continue;
            HWND combo = chooser.ComboBox1().Handle();
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            SendMessageW(chooser.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo));
            return;
        }
        ADD_FAILURE() << "no line " << ui::Utf8(name);
    }
    void Press(const wchar_t* button) {
        auto* control = chooser.Find<ui::PushButton>(button);
        ASSERT_NE(control, nullptr);
        SendMessageW(control->Handle(), BM_CLICK, 0, 0);
    }
    char Preview() { return ScreenPattern(chooser.VideoWindow().Handle()); }

    static test::FilterModule* s_module;
    test::TestDevices devices;
    TForm1 form;
    TForm3 chooser{form};
};

test::FilterModule* WebcamChooserTest::s_module = nullptr;

// Every device but the virtual camera, with its place in the system's list:
// the virtual camera counts there, so the lines after it carry an index one
// more than their line. A name that is "Quorvelline" in other letters is a
// device like any other.
TEST_F(WebcamChooserTest, ListsEveryDeviceButTheVirtualCameraWithItsIndex) {
    const int camera = test::DeviceIndex(kCameraFilterName);
    const int lowerCase = test::DeviceIndex(kLowerCaseName);
    const int pattern = test::DeviceIndex(test::kTestPatternName);
    const int mirrored = test::DeviceIndex(kMirroredName);
    ASSERT_TRUE(lowerCase >= 0 && lowerCase < camera && camera < pattern && pattern < mirrored)
        << lowerCase << " " << camera << " " << pattern << " " << mirrored;

    form.Addwebcam1Click();
    EXPECT_TRUE(chooser.Visible());
    EXPECT_EQ(chooser.CaptionText(), L"Add webcamera");
    EXPECT_EQ(chooser.Find<ui::Label>(L"Label1")->Text(), L"Device");
    std::vector<Line> expected;
    const std::vector<win::ComPtr<IMoniker>> listed = win::DeviceMonikers();
    for (size_t i = 0; i < listed.size(); ++i)
        if (win::FriendlyName(listed[i].Get()) != kCameraFilterName)
            expected.push_back({win::FriendlyName(listed[i].Get()), static_cast<LPARAM>(i)});
    EXPECT_EQ(Lines(chooser), expected);
    const std::vector<Line> ours = {{kLowerCaseName, lowerCase}, {test::kTestPatternName, pattern}, {kMirroredName, mirrored}};
    for (const Line& line : ours)
        EXPECT_NE(std::find(expected.begin(), expected.end(), line), expected.end()) << ui::Utf8(line.name);
    // Nothing is picked and nothing previews until the user picks a line.
    EXPECT_EQ(chooser.ComboBox1().ItemIndex(), -1);
    EXPECT_FALSE(chooser.PreviewRunning());
    EXPECT_EQ(Preview(), 'K');

    // Shown again, the list is made anew: a device added meanwhile is there.
    chooser.Close();
    ASSERT_TRUE(devices.Add(kBrokenName, kLastKey, kNoSuchClass));
    form.Addwebcam1Click();
    EXPECT_EQ(Lines(chooser).back(), (Line{kBrokenName, test::DeviceIndex(kBrokenName)}));
    chooser.Close();
}

// How the dialog ends decides what reaches the playlist; every way of
// ending it ends the preview and hides it.
TEST_F(WebcamChooserTest, OnlyOkWithAPickedLineAddsAnEntry) {
    struct Case {
        const wchar_t* picked;  // nullptr: no line picked
        const char* end;        // "OK", "Cancel", "close box", "Escape"
        bool adds;
    };
    const Case cases[] = {
        {test::kTestPatternName, "OK", true}, {kMirroredName, "OK", true},     {kLowerCaseName, "OK", true},
        {nullptr, "OK", false},               {kMirroredName, "Cancel", false}, {kMirroredName, "close box", false},
        {kMirroredName, "Escape", false},
    };
    for (const Case& c : cases) {
        const std::string context = std::string(c.end) + " after " + (c.picked ? ui::Utf8(c.picked) : "nothing");
        form.Clearlist1Click();
        form.Addwebcam1Click();
        if (c.picked) {
            Pick(c.picked);
            EXPECT_TRUE(WaitFor([] { return test::TestPatternStreams() == 1; }))
                << context << ": the picked device does not stream (" << test::TestPatternStreams() << ")";
        }
        const std::string end = c.end;
        if (end == "OK") Press(L"Button1");
        if (end == "Cancel") Press(L"Button2");
        if (end == "close box") SendMessageW(chooser.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (end == "Escape") {
            // Keys reach the dialog through the application's loop, as in the program.
            SetActiveWindow(chooser.Handle());
            SetFocus(chooser.ComboBox1().Handle());
            PostMessageW(chooser.ComboBox1().Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
            WaitFor([&] {
                ui::Application::Instance().ProcessMessages();
                return !chooser.Visible();
            });
        }
        EXPECT_FALSE(chooser.Visible()) << context;
        EXPECT_TRUE(WaitFor([] { return test::TestPatternStreams() == 0; }))
            << context << ": the device still streams (" << test::TestPatternStreams() << ")";
        const std::vector<PlaylistEntry> entries = form.PlaylistEntries();
        if (!c.adds) {
            EXPECT_TRUE(entries.empty()) << context;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << context;
        EXPECT_EQ(entries[0].Name, u"Camera: " + win::U16(c.picked)) << context;
        EXPECT_EQ(entries[0].Type, u"Cam") << context;
        EXPECT_EQ(entries[0].Filename, win::U16(std::to_wstring(test::DeviceIndex(c.picked)))) << context;
    }
}

// The picked device's pictures fill the video window; picking another stops
// the first device before the second shows, and one that cannot be opened
// leaves the window black and the dialog as usable as before.
TEST_F(WebcamChooserTest, PreviewShowsThePickedDeviceAndStopsThePreviousOne) {
    ASSERT_TRUE(devices.Add(kBrokenName, kLastKey, kNoSuchClass));
    form.Addwebcam1Click();
    Pick(test::kTestPatternName);
    EXPECT_EQ(chooser.PreviewDeviceName(), test::kTestPatternName);
    EXPECT_TRUE(WaitFor([&] { return Preview() == 'Q'; }, 10000)) << Preview();

    ASSERT_NE(chooser.PreviewFilter(), nullptr);
    win::ComPtr<IBaseFilter> first = win::ComPtr<IBaseFilter>::Share(chooser.PreviewFilter());
    Pick(kMirroredName);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(first->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    FILTER_INFO info{};
    ASSERT_EQ(first->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr) << "the first device is still in the preview graph";
    if (info.pGraph) info.pGraph->Release();
    EXPECT_TRUE(WaitFor([&] { return Preview() == 'M'; }, 10000)) << Preview();

    Pick(kBrokenName);
    EXPECT_FALSE(chooser.PreviewRunning());
    EXPECT_TRUE(WaitFor([&] { return Preview() == 'K'; })) << Preview();
    Pick(test::kTestPatternName);
    EXPECT_TRUE(WaitFor([&] { return Preview() == 'Q'; }, 10000)) << Preview();

    // The device fails as an unplugged webcam does: the preview lets it go
    // and turns black; picked again once it works, it shows again.
    const win::UniqueHandle unplugged(CreateEventW(nullptr, TRUE, TRUE, test::kTestPatternFailEvent));
    ASSERT_TRUE(unplugged);
    EXPECT_TRUE(WaitFor([&] { return chooser.PreviewFilter() == nullptr && Preview() == 'K'; }, 10000)) << Preview();
    ResetEvent(unplugged.Get());
    Pick(test::kTestPatternName);
    EXPECT_TRUE(WaitFor([&] { return Preview() == 'Q'; }, 10000)) << Preview();
    Press(L"Button1");
    ASSERT_EQ(form.PlaylistCount(), 1);
    EXPECT_EQ(form.PlaylistEntryAt(0).Name, u"Camera: " + win::U16(test::kTestPatternName));
}

// With German loaded the dialog made after it reads German, and so does the
// entry it adds.
TEST_F(WebcamChooserTest, GermanCaptionsAndEntryName) {
    lang::LoadTranslation(RawResource(L"Deutsch"), AnsiCodePage());
    struct English {
        ~English() { lang::LoadTranslation(RawResource(L"English"), AnsiCodePage()); }
    } english;
    TForm3 german(form);
    form.WebcamChooser = &german;
    form.Addwebcam1Click();
    EXPECT_EQ(german.CaptionText(), L"Kamera hinzuf\u00fcgen");
    EXPECT_EQ(german.Find<ui::Label>(L"Label1")->Text(), L"Ger\u00e4t");
    EXPECT_EQ(german.Find<ui::PushButton>(L"Button1")->Text(), L"OK");
    EXPECT_EQ(german.Find<ui::PushButton>(L"Button2")->Text(), L"Abbrechen");
    const std::vector<Line> lines = Lines(german);
    ASSERT_FALSE(lines.empty());
    german.ComboBox1().SetItemIndex(0);
    german.Button1Click();
    ASSERT_EQ(form.PlaylistCount(), 1);
    EXPECT_EQ(form.PlaylistEntryAt(0).Name, u"Kamera: " + win::U16(lines[0].name));
    form.WebcamChooser = &chooser;
}

// A stored webcam entry keeps its device when the devices come back in
// another order; only when no device of its name is left does its index
// decide.
TEST_F(WebcamChooserTest, CamEntryFindsItsDeviceByNameAfterTheOrderChanged) {
    ASSERT_TRUE(form.HasNullRenderer()) << "the sink renderer is not registered";
    TSharedBitmap channel(kCameraFilterName, kFrameSectionSize, true);
    form.Addwebcam1Click();
    Pick(kMirroredName);
    Press(L"Button1");
    ASSERT_EQ(form.PlaylistCount(), 1);
    const int stored = test::DeviceIndex(kMirroredName);
    auto play = [&] {
        form.SelectRow(0);
        form.ListView1DblClick();
        // The first picture that plays, read whole.
        char seen = '-';
        WaitFor([&] { return (seen = test::ChannelPattern(channel)) != '-' && seen != '!'; }, 20000);
        form.AmImageButton3Click();
        return seen;
    };
    EXPECT_EQ(play(), 'M');

    // Registered again with the keys swapped: the mirrored device now comes
    // first, and the plain pattern takes the stored index's place.
    devices.RemoveAll();
    ASSERT_TRUE(devices.Add(kMirroredName, kEarlyKey));
    ASSERT_TRUE(devices.Add(kLowerCaseName, kLateKey));
    ASSERT_EQ(test::DeviceIndex(kLowerCaseName), stored);
    EXPECT_EQ(play(), 'M');

    // Gone altogether: the index as stored, where another device is now.
    devices.RemoveAll();
    ASSERT_TRUE(devices.Add(kLowerCaseName, kEarlyKey));
    ASSERT_TRUE(devices.Add(L"Third Camera", kLateKey));
    ASSERT_EQ(test::DeviceIndex(kMirroredName), -1);
    ASSERT_EQ(test::DeviceIndex(L"Third Camera"), stored);
    EXPECT_EQ(play(), 'Q');
}

}  // namespace
}  // namespace qv::controller
