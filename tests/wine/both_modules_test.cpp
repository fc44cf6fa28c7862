// Quorvelline.exe carries the filter module of its own bitness and the one of
// the other bitness, writes both beside itself and registers each with the
// tools of its bitness, so that 32-bit and 64-bit client programs alike find
// the camera. Each test starts a copy in a folder of its own and reads the
// registry views, the files and the message boxes the user sees.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>

#include "channel/shared_bitmap_win.h"
#include "platform/win/com_ptr.h"
#include "platform/win/device_monikers.h"
#include "platform/win/unique_handle.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/other_bitness_win.h"
#include "tests/support/program_copy_win.h"

namespace {

using qv::test::FindMessageBox;
using qv::test::kOtherModuleFileName;
using qv::test::kPromptCaption;
using qv::test::MessageBoxSeen;
using qv::test::OtherBitness;
using qv::test::OtherBitnessHere;
using qv::test::Press;
using qv::test::Program;
using qv::test::ProgramFolder;
using qv::test::ReadFile;
using qv::test::RegisteredModule;
using qv::test::WaitFor;

constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
// The capture client of the other bitness, built beside the tests.
constexpr const wchar_t* kOtherClient = sizeof(void*) == 8 ? L"capture_client32.exe" : L"capture_client64.exe";
const std::initializer_list<WPARAM> kInstallFilter = {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN};
const std::initializer_list<WPARAM> kUninstallFilter = {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN};

bool CameraListed() {
    for (const qv::win::ComPtr<IMoniker>& device : qv::win::DeviceMonikers())
        if (qv::win::FriendlyName(device.Get()) == L"Quorvelline") return true;
    return false;
}

MessageBoxSeen AwaitBox(const wchar_t* caption) {
    MessageBoxSeen seen;
    WaitFor([&] { return (seen = FindMessageBox(caption)).box != nullptr; });
    return seen;
}

class BothModules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // A fresh machine: no registration of this bitness's camera. (One of
    // the other bitness cannot be removed from here; each test writes its
    // own folder's, so an earlier one never matches.)
    void SetUp() override {
        qv::test::FilterModule module;
        ASSERT_TRUE(module.Loaded());
        module.UnregisterServer();
        ASSERT_EQ(RegisteredModule(), L"");
    }
    // The build's module registered again, as the other tests expect it.
    void TearDown() override {
        CoFreeUnusedLibrariesEx(0, 0);
        qv::test::FilterModule module;
        ASSERT_TRUE(module.Loaded());
        EXPECT_EQ(module.RegisterServer(), S_OK);
    }
};

// The first start writes both modules from the program's own bytes, and the
// installation the user agrees to registers each in its own registry view;
// the message has a line for each, saying what happened to it.
TEST_F(BothModules, FirstStartWritesBothAndRegistersEachInItsOwnView) {
    const OtherBitness otherBitness = OtherBitnessHere();
    ASSERT_TRUE(otherBitness.known) << "QV_RUNS_32BIT is not set: run the tests through the Wine launcher";
    ProgramFolder folder;
    Program program(folder);
    const MessageBoxSeen prompt = AwaitBox(kPromptCaption);
    ASSERT_NE(prompt.box, nullptr);
    EXPECT_EQ(ReadFile(folder.Module()), ReadFile(qv::test::ExecutableFolder() + L"Quorvelline.ax"));
    const std::string other = ReadFile(folder.OtherModule());
    EXPECT_FALSE(other.empty());
    EXPECT_TRUE(other == ReadFile(qv::test::ExecutableFolder() + kOtherModuleFileName));
    Press(prompt.box, IDOK);

    const MessageBoxSeen installed = AwaitBox(L"Installation");
    ASSERT_NE(installed.box, nullptr);
    EXPECT_EQ(RegisteredModule(), folder.Module());
    EXPECT_TRUE(CameraListed());
    const bool otherRegistered = RegisteredModule(kOtherView) == folder.OtherModule();
    // Where Windows runs the other bitness, its module is registered; where
    // it cannot (a machine without 32-bit support), that is what the user is told.
    EXPECT_EQ(otherRegistered, otherBitness.runs) << otherBitness.reason;
    const std::wstring otherLine = std::wstring(L"Filter ") + kOtherModuleFileName +
                                   (otherRegistered ? L" installed successful" : L" could not be installed");
    EXPECT_EQ(installed.text, L"Filter Quorvelline.ax installed successful\r\n" + otherLine);
    Press(installed.box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return program.Shown(); }));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(), 0);
}

// A picture of one of the clips' patterns ('L' or 'T') written into the
// product's channel by this process, as the program writes its frames.
void WritePattern(qv::TSharedBitmap& channel, char pattern) {
    constexpr int kWidth = 64, kHeight = 48;
    const size_t stride = qv::test::DibRowBytes(kWidth);
    std::vector<uint8_t> pixels(stride * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const qv::test::Rgb c = pattern == 'L'
                                        ? (x < kWidth / 2 ? qv::test::Rgb{255, 0, 0} : qv::test::Rgb{0, 0, 255})
                                        : (y < kHeight / 2 ? qv::test::Rgb{0, 255, 0} : qv::test::Rgb{255, 255, 255});
            uint8_t* at = pixels.data() + stride * static_cast<size_t>(kHeight - 1 - y) + static_cast<size_t>(x) * 3;
            at[0] = static_cast<uint8_t>(c.b), at[1] = static_cast<uint8_t>(c.g), at[2] = static_cast<uint8_t>(c.r);
        }
    qv::TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(pixels.size());
    header.BitmapInfo.bmiHeader = {40, kWidth, kHeight, 1, 24, 0, static_cast<uint32_t>(pixels.size()), 0, 0, 0, 0};
    channel.SetBuffer(pixels.data(), header);
}

// A capture client of the other bitness opens the camera that the program
// registered for it (the module it wrote beside itself) and receives the
// pictures this bitness writes into the channel, as they change. Where
// Windows cannot run the other bitness, there is nothing to run.
TEST_F(BothModules, AClientOfTheOtherBitnessReceivesThePictures) {
    const OtherBitness otherBitness = OtherBitnessHere();
    ASSERT_TRUE(otherBitness.known) << "QV_RUNS_32BIT is not set: run the tests through the Wine launcher";
    if (!otherBitness.runs)
        GTEST_SKIP() << "this machine runs no programs of the other bitness: " << otherBitness.reason;
    ProgramFolder folder;
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    ASSERT_EQ(RegisteredModule(kOtherView), folder.OtherModule());

    qv::TSharedBitmap channel(qv::win::Wide(qv::kChannelName), qv::kFrameSectionSize, false);
    ASSERT_TRUE(channel.HasFrameView());
    WritePattern(channel, 'L');
    qv::test::Client client(L"320x240", kOtherClient);
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Frames(1)) << "the client of the other bitness receives nothing";
    // The second frame to arrive after a write was made after it.
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(2));
    WritePattern(channel, 'T');
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(2));
    const std::vector<qv::test::ClientFrame> frames = client.Stop();
    std::string sequence;
    for (const qv::test::ClientFrame& frame : frames) {
        const char pattern = qv::test::Classify(frame.probes);
        if (sequence.empty() || sequence.back() != pattern) sequence += pattern;
    }
    EXPECT_EQ(sequence, "LT");
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(), 0);
}

// A module of the other bitness that cannot be registered (here a file of
// the right size that is no module, kept by the size rule): the user is
// told which one failed, the camera of this bitness works, "Install filter"
// stays there to try again, and "Uninstall filter" removes this bitness's.
TEST_F(BothModules, AnOtherModuleThatCannotBeRegisteredIsToldAndThisBitnessStillWorks) {
    ProgramFolder folder;
    const std::string built = ReadFile(qv::test::ExecutableFolder() + kOtherModuleFileName);
    ASSERT_FALSE(built.empty());
    const std::string broken(built.size(), 'Q');
    qv::test::WriteFile(folder.OtherModule(), broken);
    const std::wstring failedLine = std::wstring(L"Filter ") + kOtherModuleFileName + L" could not be installed";

    Program program(folder);
    const MessageBoxSeen prompt = AwaitBox(kPromptCaption);
    ASSERT_NE(prompt.box, nullptr);
    Press(prompt.box, IDOK);
    const MessageBoxSeen installed = AwaitBox(L"Installation");
    ASSERT_NE(installed.box, nullptr);
    EXPECT_EQ(installed.text, L"Filter Quorvelline.ax installed successful\r\n" + failedLine);
    Press(installed.box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return program.Shown(); }));
    EXPECT_TRUE(ReadFile(folder.OtherModule()) == broken);
    EXPECT_EQ(RegisteredModule(), folder.Module());
    EXPECT_NE(RegisteredModule(kOtherView), folder.OtherModule());
    EXPECT_TRUE(CameraListed());

    // Still offered, and trying again tells the same.
    Program::Keys(program.OpenMainMenu(), kInstallFilter);
    const MessageBoxSeen again = AwaitBox(L"Installation");
    ASSERT_NE(again.box, nullptr);
    EXPECT_EQ(again.text, L"Filter Quorvelline.ax installed successful\r\n" + failedLine);
    Press(again.box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return FindMessageBox(L"Installation").box == nullptr; }));

    Program::Keys(program.OpenMainMenu(), kUninstallFilter);
    const MessageBoxSeen removed = AwaitBox(L"Deinstallation");
    ASSERT_NE(removed.box, nullptr);
    EXPECT_EQ(removed.text, std::wstring(L"Filter ") + kOtherModuleFileName +
                                L" could not be uninstalled\r\n"
                                L"Filter Quorvelline.ax uninstalled successful, now the program closes");
    EXPECT_EQ(RegisteredModule(), L"");
    Press(removed.box, IDOK);
    EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
