// The ways a user adds clips to the real program's playlist, each as the user
// meets it: "Add file" in the playlist's menu opens the common file dialog, in
// which the clip is picked; the Insert key on the list opens the same dialog;
// files are dragged from another program onto the list with the real
// pointer. The rows are read from the list and from the store the program
// saves at its close.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/playlist/playlist_file.h"
#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "tests/support/host_display_win.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/wait_win.h"

namespace qv {
namespace {

using test::Program;
using test::ProgramFolder;
using test::WaitFor;

std::wstring Clip(const wchar_t* name) { return test::ExecutableFolder() + L"playback_media\\" + name; }

// The file dialog the program opened, owned by its main window.
HWND FileDialog(HWND owner) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr)
        if (GetWindow(dialog, GW_OWNER) == owner && IsWindowVisible(dialog)) return dialog;
    return nullptr;
}

// The dialog's file name box: the edit of the explorer-style combo box, or
// the plain edit of the older layout.
HWND FileNameBox(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47C)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return GetDlgItem(dialog, 0x480);
}

// Types `path` into the dialog's file name box and presses Open, as a user
// picks a file by its name; waits until the dialog has gone.
void PickInDialog(HWND dialog, const std::wstring& path) {
    HWND name = FileNameBox(dialog);
    ASSERT_NE(name, nullptr) << "no file name box";
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    HWND open = GetDlgItem(dialog, IDOK);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(open));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) << "the dialog stayed open";
}

class AddClips : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = std::make_unique<Program>(m_folder);
        ASSERT_TRUE(m_program->ReachMainWindow());
        m_list = FindWindowExW(m_program->Window(), nullptr, L"SysListView32", nullptr);
        ASSERT_NE(m_list, nullptr);
    }
    int Rows() const { return static_cast<int>(SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)); }
    HWND AwaitDialog() {
        HWND dialog = nullptr;
        WaitFor([&] { return (dialog = FileDialog(m_program->Window())) != nullptr; });
        return dialog;
    }
    // Closes the program and gives the playlist it stored.
    std::vector<PlaylistEntry> StoredRows() {
        PostMessageW(m_program->Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(m_program->Wait(), 0);
        m_program.reset();
        const std::string stored = m_folder.UnzipEntry("playlist.txt");
        return DecodePlaylist(std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()));
    }
    static PlaylistEntry FileRow(const wchar_t* name) {
        const std::wstring path = Clip(name);
        return {std::u16string(name, name + wcslen(name)), u"File", std::u16string(path.begin(), path.end())};
    }

    ProgramFolder m_folder;
    std::unique_ptr<Program> m_program;
    HWND m_list = nullptr;
};

// "Add file" in the playlist's menu, then the Insert key on the list: each
// opens the common dialog, and the file picked there becomes the next row.
// A dialog left with Cancel adds nothing.
TEST_F(AddClips, TheFileDialogFromTheMenuAndFromTheInsertKeyAddsThePickedFile) {
    // The Insert key as the keyboard sends it, down and up, to the list.
    const auto pressInsert = [&] {
        PostMessageW(m_list, WM_KEYDOWN, VK_INSERT, 0x01520001);
        PostMessageW(m_list, WM_KEYUP, VK_INSERT, 0xC1520001);
    };
    Program::Keys(m_program->OpenPlaylistMenu(), {VK_DOWN, VK_RETURN});  // "Add file", the first item
    HWND dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr) << "the menu opened no file dialog";
    PickInDialog(dialog, Clip(L"left_right.avi"));
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; })) << Rows();

    pressInsert();
    dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr) << "Insert opened no file dialog";
    PickInDialog(dialog, Clip(L"top_bottom.avi"));
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; })) << Rows();

    pressInsert();
    dialog = AwaitDialog();
    ASSERT_NE(dialog, nullptr);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitFor([&] { return FileDialog(m_program->Window()) == nullptr; }));

    const std::vector<PlaylistEntry> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], FileRow(L"left_right.avi"));
    EXPECT_EQ(rows[1], FileRow(L"top_bottom.avi"));
}

// Files dragged from another program with the real pointer and released on
// the list, as from a file manager. The list takes files the way Windows
// hands them to a window that accepts files (DragAcceptFiles, WM_DROPFILES):
// where the drag hands them over, they become rows, the clips only. Wine 8
// does not hand them over: its OLE drag gives files only to windows with a
// drop target registered by RegisterDragDrop, so there the drag ends over
// the list with nothing taken, and what is checked is that the real drag
// reached the list and that the list is a window that accepts files. (What a
// delivered drop adds is PlaybackTest.DropTakesOnlyTheExactVideoExtensions.)
TEST_F(AddClips, FilesDraggedFromAnotherProgramOntoTheList) {
    const std::wstring title = L"QvDragSource" + std::to_wstring(GetCurrentProcessId());
    win::UniqueHandle started(CreateEventW(nullptr, TRUE, FALSE, title.c_str()));
    const std::wstring notAClip = test::ExecutableFolder() + L"playback_media\\notes.txt";
    test::ChildProcess source(L"file_drag_source.exe", title + L" \"" + Clip(L"left_right.avi") + L"\" \"" +
                                                           notAClip + L"\" \"" + Clip(L"top_bottom.avi") + L"\"");
    ASSERT_TRUE(source.Started());
    ASSERT_TRUE(WaitFor([&] { return FindWindowW(nullptr, title.c_str()) != nullptr; }));
    RECT list{};
    GetWindowRect(m_list, &list);
    const POINT release{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
    const std::string desktop = "w=$(xdotool search --name 'Default - Wine desktop' | head -n 1); ";
    const std::string moveTo = "xdotool mousemove --sync --window $w ";
    ASSERT_TRUE(test::RunOnHost(desktop + moveTo + "50 50; xdotool mousedown 1"));
    ASSERT_EQ(WaitForSingleObject(started.Get(), 20000), WAIT_OBJECT_0) << "the drag did not start";
    ASSERT_TRUE(test::RunOnHost(desktop + moveTo + "60 60; " + moveTo + std::to_string(release.x - 4) + " " +
                                std::to_string(release.y - 4) + "; " + moveTo + std::to_string(release.x) + " " +
                                std::to_string(release.y) + "; xdotool mouseup 1"));
    const long ended = source.Wait();
    ASSERT_TRUE(ended == 0 || ended == 1) << "the drag was cancelled (" << ended << ")";
    EXPECT_EQ(WindowFromPoint(release), m_list) << "the drag was not released over the list";
    EXPECT_TRUE(GetWindowLongW(m_list, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the list does not accept files";
    if (ended == 1) {
        EXPECT_EQ(Rows(), 0);
        // scripts/test.sh lists this line in its summary: the part of the
        // test that this platform cannot show.
        std::printf("NOT RUN: the rows a drop from another program adds (the drag ended with nothing taken: "
                    "this Wine hands dragged files only to windows registered with RegisterDragDrop)\n");
        std::fflush(stdout);
        return;
    }
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }, 10000)) << Rows();
    const std::vector<PlaylistEntry> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], FileRow(L"left_right.avi"));
    EXPECT_EQ(rows[1], FileRow(L"top_bottom.avi"));
}

}  // namespace
}  // namespace qv
