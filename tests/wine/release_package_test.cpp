// The x86_64 release as a user meets it: the zip's folder unpacked into a
// fresh prefix's user folder (release_test.sh does that and names the folder
// in QV_RELEASE_FOLDER). The first start installs the camera once the prompt
// is answered; a separate capture client finds "Quorvelline" and receives
// the clip the program plays; "Uninstall filter" takes the camera away again.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "core/version.h"
#include "platform/win/device_monikers.h"
#include "platform/win/unique_handle.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/other_bitness_win.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/version_info_win.h"

namespace qv {
namespace {

std::wstring ReleaseFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"QV_RELEASE_FOLDER", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

bool CameraListed() {
    for (const win::ComPtr<IMoniker>& device : win::DeviceMonikers())
        if (win::FriendlyName(device.Get()) == L"Quorvelline") return true;
    return false;
}

TEST(ReleasePackage, InstallPlayToAClientAndUninstallFromTheUnpackedZip) {
    const std::wstring folder = ReleaseFolder();
    ASSERT_FALSE(folder.empty())
        << "QV_RELEASE_FOLDER names no unpacked release (tests/release/release_test.sh sets it)";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring exe = folder + L"\\Quorvelline.exe";

    // The program is the version the sources name.
    const test::FileVersion version = test::ReadVersion(exe);
    ASSERT_TRUE(version.read);
    const std::string text = QV_VERSION_TEXT;
    EXPECT_TRUE(version.version == std::wstring(text.begin(), text.end()));
    ASSERT_FALSE(CameraListed()) << "the prefix is not fresh";

    // A playlist of one clip, played over and over.
    {
        const std::wstring clip = test::ExecutableFolder() + L"playback_media\\left_right.avi";
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(folder + L"\\Quorvelline.dat"));
        const std::vector<PlaylistEntry> entries = {{u"left_right.avi", u"File", std::u16string(clip.begin(), clip.end())}};
        ASSERT_TRUE(data.Write("playlist.txt", EncodePlaylist(entries)));
        ASSERT_TRUE(data.WriteText("settings.ini", "[SETTINGS]\r\nRepeatPlaylist=1\r\n"));
        ASSERT_TRUE(data.Close());
    }

    std::wstring commandLine = L"\"" + exe + L"\" -autoplay";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                               &startup, &info));
    const win::UniqueHandle process(info.hProcess);
    CloseHandle(info.hThread);
    const auto window = [] { return FindWindowW(L"TForm1", nullptr); };

    // The prompt, answered OK, and the message that the camera is installed.
    std::vector<std::wstring> seen;
    ASSERT_TRUE(test::WaitFor([&] {
        for (const wchar_t* caption : {test::kPromptCaption, L"Installation"}) {
            const test::MessageBoxSeen box = test::FindMessageBox(caption);
            if (!box.box) continue;
            if (seen.empty() || seen.back() != caption) seen.push_back(caption);
            test::Press(box.box, IDOK);
        }
        return window() && IsWindowVisible(window());
    }, 60000));
    EXPECT_EQ(seen, (std::vector<std::wstring>{test::kPromptCaption, L"Installation"}));
    EXPECT_TRUE(CameraListed());
    // The 32-bit camera, for 32-bit clients, is registered in the 32-bit
    // registry view wherever this machine runs 32-bit programs.
    const test::OtherBitness runs32 = test::OtherBitnessHere();
    ASSERT_TRUE(runs32.known) << "QV_RUNS_32BIT is not set: run the tests through the Wine launcher";
    EXPECT_EQ(test::RegisteredModule(KEY_WOW64_32KEY) == folder + L"\\Quorvelline32.ax", runs32.runs)
        << runs32.reason;

    // A client of its own finds the camera and receives the clip.
    {
        test::Client client(L"640x480");
        ASSERT_TRUE(client.Frames(20, 30000)) << "the client receives nothing";
        std::string patterns;
        for (const test::ClientFrame& frame : client.Stop()) patterns += test::Classify(frame.probes);
        EXPECT_NE(patterns.find('L'), std::string::npos) << patterns;
    }

    // Main > Filter > Uninstall filter, with the keyboard in the caption
    // button's menu; the program says so and ends, and no client lists the
    // camera any more.
    RECT frame{};
    GetWindowRect(window(), &frame);
    PostMessageW(window(), WM_NCLBUTTONUP, 30 /* the caption button */, MAKELPARAM(frame.left + 40, frame.top + 10));
    HWND popup = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (popup = test::VisibleMenu()) != nullptr; }));
    // Main, into it (Filter), into that (Install filter), Uninstall filter.
    test::Program::Keys(popup, {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN});
    test::MessageBoxSeen done;
    ASSERT_TRUE(test::WaitFor([&] { return (done = test::FindMessageBox(L"Deinstallation")).box != nullptr; }));
    EXPECT_NE(done.text.find(L"uninstalled successful"), std::wstring::npos);
    test::Press(done.box, IDOK);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    EXPECT_FALSE(CameraListed());
}

}  // namespace
}  // namespace qv
