// The composer's stored copy with the real program, each run as a copy in a
// folder of its own: a "textoverlay.txt" damaged by hand and zipped with the
// host's zip loads its good records and the program starts; "Close" sends
// the items to the channel, where another process reads them, and stores
// them back, as the host's unzip reads; a restart shows them again.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "channel/shared_records.h"
#include "core/store/data_store.h"
#include "core/utf16_records.h"
#include "platform/win/strings.h"
#include "tests/support/host_display_win.h"
#include "tests/support/program_copy_win.h"

namespace {

using qv::OverlayItem;
using qv::test::Program;
using qv::test::ProgramFolder;
using qv::test::ReadFile;
using qv::test::WaitFor;
using qv::test::WriteFile;

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs host shell commands in the program's folder.
void RunInFolder(const ProgramFolder& folder, const std::string& commands) {
    const std::wstring name = folder.Path().substr(folder.Path().rfind(L'\\') + 1);
    // The folder's name is ASCII.
    ASSERT_TRUE(qv::test::RunOnHost("cd /tmp/" + std::string(name.begin(), name.end()) + " && " + commands));
}

std::string StoredOverlay(const ProgramFolder& folder) {
    const std::string password(qv::store::StorePassword());
    RunInFolder(folder, "unzip -P " + password + " -p Quorvelline.dat textoverlay.txt > stored.bin");
    const std::string bytes = ReadFile(folder.Path() + L"\\stored.bin");
    DeleteFileW((folder.Path() + L"\\stored.bin").c_str());
    return bytes;
}

// The text box of a text in a face at a size, as the program measures it.
SIZE TextBox(const wchar_t* text, const wchar_t* face, int points) {
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontW(-MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, face);
    HGDIOBJ before = SelectObject(screen, font);
    SIZE size{};
    GetTextExtentPoint32W(screen, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(screen, before);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return size;
}

// The composer of the running program, opened by a double click on its
// preview; "Close" is pressed on it.
void OpenComposerAndPressClose(Program& program) {
    HWND preview = FindWindowExW(program.Window(), nullptr, L"QvColourPanel", nullptr);
    ASSERT_NE(preview, nullptr);
    PostMessageW(preview, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    HWND composer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (composer = FindWindowW(L"TForm4", nullptr)) && IsWindowVisible(composer); }));
    HWND close = FindWindowExW(composer, nullptr, L"Button", L"Close");
    ASSERT_NE(close, nullptr);
    PostMessageW(composer, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(close), BN_CLICKED), reinterpret_cast<LPARAM>(close));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(composer); }));
}

// Presses the button captioned `caption` of a visible window of `windowClass`.
void PressButtonOf(const wchar_t* windowClass, const wchar_t* caption) {
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowW(windowClass, nullptr)) && IsWindowVisible(window); }));
    HWND button = FindWindowExW(window, nullptr, L"Button", caption);
    ASSERT_NE(button, nullptr);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

std::vector<OverlayItem> ChannelOverlay() {
    qv::TSharedBitmap reader(qv::win::Wide(qv::kChannelName), qv::kFrameSectionSize, true);
    std::vector<uint8_t> stream;
    reader.GetTextOverlay(&stream);
    return qv::ParseOverlayStream(stream);
}

TEST(OverlayStore, DamagedRecordsAreSkippedAndTheGoodOnesComeBackAtTheirPlaces) {
    const OverlayItem hello{u"Hello", u"Arial", 16, 255, 100, 50};
    // A text with the delimiter and a leading quote reads back as typed.
    const OverlayItem quoted{u"\"Say | cheese\"", u"Times New Roman", 20, 16711680, -30, 470};
    std::vector<uint8_t> damaged;
    qv::AppendOverlayRecord(damaged, hello);
    qv::AppendUtf16Record(damaged, u"five|fields|16|255|1");
    qv::AppendUtf16Record(damaged, u"size|Arial|big|255|1|2");
    // An odd length: the record's bytes are skipped, the stream goes on.
    const std::u16string odd = u"odd|Arial|16|255|1|2";
    const auto oddLength = static_cast<int32_t>(odd.size() * 2 - 1);
    for (int i = 0; i < 4; ++i) damaged.push_back(static_cast<uint8_t>(oddLength >> (8 * i)));
    for (size_t i = 0; i < odd.size() * 2 - 1; ++i)
        damaged.push_back(static_cast<uint8_t>(odd[i / 2] >> (8 * (i % 2))));
    qv::AppendOverlayRecord(damaged, quoted);

    ProgramFolder folder;
    WriteFile(folder.Path() + L"\\textoverlay.txt", Bytes(damaged));
    RunInFolder(folder, "zip -q -P " + std::string(qv::store::StorePassword()) +
                          " Quorvelline.dat textoverlay.txt && rm textoverlay.txt");

    const SIZE helloBox = TextBox(L"Hello", L"Arial", 16);
    const SIZE quotedBox = TextBox(L"\"Say | cheese\"", L"Times New Roman", 20);
    const std::vector<OverlayItem> expected = {
        {hello.text, hello.face, 16, 255, 100 + helloBox.cx / 2, 50 + helloBox.cy / 2},
        {quoted.text, quoted.face, 20, 16711680, -30 + quotedBox.cx / 2, 470 + quotedBox.cy / 2}};
    std::vector<uint8_t> stored;
    qv::AppendOverlayRecord(stored, hello);
    qv::AppendOverlayRecord(stored, quoted);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the damaged store" : "after a restart");
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        OpenComposerAndPressClose(program);
        EXPECT_EQ(ChannelOverlay(), expected);
        EXPECT_EQ(StoredOverlay(folder), Bytes(stored));
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
}

// A first run: an empty canvas, and "Close" stores an empty entry and sends
// no texts.
TEST(OverlayStore, FirstRunStoresAnEmptyEntry) {
    ProgramFolder folder;
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    OpenComposerAndPressClose(program);
    EXPECT_TRUE(ChannelOverlay().empty());
    const std::string password(qv::store::StorePassword());
    RunInFolder(folder, "unzip -P " + password + " -l Quorvelline.dat > listing.txt");
    EXPECT_NE(ReadFile(folder.Path() + L"\\listing.txt").find("textoverlay.txt"), std::string::npos);
    DeleteFileW((folder.Path() + L"\\listing.txt").c_str());
    EXPECT_EQ(StoredOverlay(folder), "");
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(), 0);
}

// The composer is modeless and often left open: a text added with it is
// stored however the program ends while it is still shown.
TEST(OverlayStore, TextsOfAComposerLeftOpenAreStoredOnEveryWayTheProgramEnds) {
    struct Ending {
        const char* name;
        bool killed;  // ended by Program::Kill once the program has answered
        std::function<void(Program&)> end;
    };
    const Ending endings[] = {
        {"main menu Close", false, [](Program& p) { Program::Keys(p.OpenMainMenu(), {VK_UP, VK_RETURN}); }},
        {"tray menu Close", false, [](Program& p) { Program::Keys(p.OpenTrayMenu(), {VK_DOWN, VK_RETURN}); }},
        {"session end", true,
         [](Program& p) {
             DWORD_PTR answer = 0;
             ASSERT_TRUE(SendMessageTimeoutW(p.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                             10000, &answer));
             ASSERT_TRUE(SendMessageTimeoutW(p.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                             10000, &answer));
             // Windows may end the process at any moment after the answer.
             p.Kill();
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ProgramFolder folder;
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        HWND preview = FindWindowExW(program.Window(), nullptr, L"QvColourPanel", nullptr);
        ASSERT_NE(preview, nullptr);
        PostMessageW(preview, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
        // "Insert text", then OK on the dialog's first text.
        PressButtonOf(L"TForm4", L"Insert text");
        PressButtonOf(L"TForm5", L"OK");
        ASSERT_TRUE(WaitFor([] { return !IsWindowVisible(FindWindowW(L"TForm5", nullptr)); }));
        ASSERT_TRUE(IsWindowVisible(FindWindowW(L"TForm4", nullptr)));
        ending.end(program);
        // Closed by the program itself, or (at the session's end) by the
        // Kill above with its code 99; a crash has a code of its own.
        const long exitCode = program.Wait();
        EXPECT_TRUE(exitCode == 0 || (ending.killed && exitCode == 99)) << "exit code " << exitCode;

        const std::string stored = StoredOverlay(folder);
        const std::vector<OverlayItem> items = qv::ParseOverlayStream(std::vector<uint8_t>(stored.begin(), stored.end()));
        EXPECT_EQ(items.size(), 1u) << stored.size() << " bytes stored";
        if (items.size() != 1) continue;
        EXPECT_EQ(items[0].text, u"Enter text here");
        EXPECT_EQ(items[0].x, 0);
        EXPECT_EQ(items[0].y, 0);
    }
}

}  // namespace
