// Bookmarks as a user meets them: the real program, a copy in a folder of
// its own, playing a 16:9 clip of 123.6 s; right and left clicks on the
// slots and clicks on the bar posted to its window as the mouse sends them;
// the store read back with the host's unzip, the slots and the bar read from
// the window's pixels, the jumps from a separate capture client's frames.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "core/playlist/playlist_file.h"
#include "core/store/data_store.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/filter_module_win.h"
#include "tests/support/frame_patterns.h"
#include "tests/support/program_copy_win.h"

namespace qv {
namespace {

using test::Rgb;

// The main window's places, in client pixels.
constexpr POINT kPauseButton = {110, 318};
constexpr POINT kNextButton = {185, 332};
constexpr POINT kPreviousButton = {40, 330};
constexpr int kBarLeft = 8, kBarTop = 364, kBarWidth = 618;
constexpr int kMarkerRow = kBarTop + 25;  // inside the 8 rows of ticks under the bar
constexpr int kDurationMs = 123600;      // wide.avi: 200 ms to a pixel of the bar

POINT Slot(int n) { return {337 + 26, 61 + (n - 1) * 40 + 20}; }
POINT SlotPixel(int n, int x, int y) { return {337 + x, 61 + (n - 1) * 40 + y}; }

constexpr Rgb kGreen{0, 255, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlack{0, 0, 0};
constexpr Rgb kMarkerGrey{125, 125, 125}, kHighlight{75, 255, 75};
constexpr Rgb kFilm{22, 24, 30};

void Post(HWND window, UINT message, WPARAM keys, POINT at) {
    PostMessageW(window, message, keys, MAKELPARAM(at.x, at.y));
}
void LeftClick(HWND window, POINT at) {
    Post(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(window, WM_LBUTTONUP, 0, at);
}
void RightClick(HWND window, POINT at) {
    Post(window, WM_RBUTTONDOWN, MK_RBUTTON, at);
    Post(window, WM_RBUTTONUP, 0, at);
}
// A click on the position bar at x seeks to 200 x ms once the bar knows the clip's length.
void ClickBar(HWND window, int x) { LeftClick(window, {kBarLeft + x, kBarTop + 10}); }

// What the window shows at a client point.
Rgb Pixel(HWND window, POINT at) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, at.x, at.y);
    ReleaseDC(window, dc);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}
bool Near(Rgb seen, Rgb wanted) {
    return std::abs(seen.r - wanted.r) < 12 && std::abs(seen.g - wanted.g) < 12 && std::abs(seen.b - wanted.b) < 12;
}
std::string Text(Rgb c) {
    std::ostringstream out;
    out << "(" << c.r << "," << c.g << "," << c.b << ")";
    return out.str();
}

// A stored thumbnail as a file reader sees it: width, height and the colour
// of a pixel counted from the top left.
struct Thumbnail {
    int width = 0, height = 0, bits = 0;
    std::string file;
    Rgb At(int x, int y) const {
        const size_t offset = *reinterpret_cast<const uint32_t*>(file.data() + 10);
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        const size_t at = offset + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
        if (at + 3 > file.size()) return {-1, -1, -1};
        const auto byte = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(file[at + i])); };
        return {byte(2), byte(1), byte(0)};
    }
};
Thumbnail ReadThumbnail(const std::string& file) {
    Thumbnail t;
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return t;
    t.file = file;
    std::memcpy(&t.width, file.data() + 18, 4);
    std::memcpy(&t.height, file.data() + 22, 4);
    t.bits = static_cast<uint8_t>(file[28]);
    return t;
}

class Bookmarks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    void SetUp() override {
        RegisterBuildModule();
        // The same clip under the same file name in a second folder.
        m_copy = m_folder.Path() + L"\\wide.avi";
        ASSERT_TRUE(CopyFileW(Clip().c_str(), m_copy.c_str(), FALSE));
    }
    void TearDown() override {
        Close();
        DeleteFileW(m_copy.c_str());
        RegisterBuildModule();
    }
    static void RegisterBuildModule() {
        test::FilterModule module;
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.RegisterServer(), S_OK);
    }
    static std::wstring Clip() { return test::ExecutableFolder() + L"playback_media\\wide.avi"; }

    // The playlist `entries` (Name, Filename) and, beside them, entries of
    // other programs and owners that bookmarks must leave alone.
    void WriteStore(const std::vector<std::pair<std::u16string, std::wstring>>& entries) {
        store::DataStore data(std::string(store::StorePassword()));
        data.Open(std::filesystem::path(m_folder.Store()));
        std::vector<PlaylistEntry> list;
        for (const auto& [name, file] : entries) list.push_back({name, u"File", std::u16string(file.begin(), file.end())});
        ASSERT_TRUE(data.Write("playlist.txt", EncodePlaylist(list)));
        for (const char* name : kOthers) ASSERT_TRUE(data.WriteText(name, "7"));
        ASSERT_TRUE(data.Close());
    }
    static constexpr const char* kOthers[] = {"thumbs/wide.avi2/Image3.txt", "thumbs/other.avi/Image1.txt",
                                              "misc/old thumbs.txt", "Thumbs/keep.txt"};

    void Start() {
        m_program = std::make_unique<test::Program>(m_folder, L"-autoplay");
        ASSERT_TRUE(m_program->ReachMainWindow());
        m_window = m_program->Window();
        if (!m_channel)
            m_channel = std::make_unique<TSharedBitmap>(std::wstring_view(L"Quorvelline"), kFrameSectionSize, true);
        // The bar takes the clip's length on its first tick, when the time label shows it.
        ASSERT_TRUE(test::WaitFor([&] { return TimeLabel().find("/00:02:0") != std::string::npos; })) << TimeLabel();
    }
    void Close() {
        if (!m_program) return;
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        EXPECT_EQ(m_program->Wait(), 0);
        m_program.reset();
    }
    std::string TimeLabel() const {
        std::string found;
        EnumChildWindows(m_window, KeepTimeText, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // A named function: the i686 compiler cannot pass a lambda as a stdcall one.
    static BOOL CALLBACK KeepTimeText(HWND child, LPARAM out) {
        char text[64] = {};
        GetWindowTextA(child, text, sizeof(text));
        if (std::strchr(text, '/') && std::strchr(text, ':')) *reinterpret_cast<std::string*>(out) = text;
        return TRUE;
    }

    // Starts the program on wide.avi, pauses, goes to 83.4 s (the green
    // frame) and saves slot 3 there.
    void StartAndSaveSlot3() {
        ASSERT_NO_FATAL_FAILURE(Start());
        LeftClick(m_window, kPauseButton);
        ClickBar(m_window, 417);
        ASSERT_TRUE(ChannelShows('T'));
        RightClick(m_window, Slot(3));
        ASSERT_TRUE(Saved("wide.avi", 3, "83400"));
    }

    bool ChannelShows(char pattern) {
        if (test::WaitFor([&] { return test::ChannelPattern(*m_channel) == pattern; }, 20000)) return true;
        ADD_FAILURE() << "the channel never showed " << pattern;
        return false;
    }
    // Waits for the slot's position entry to hold `text`.
    bool Saved(const std::string& owner, int slot, const std::string& text) {
        const std::string entry = "thumbs/" + owner + "/Image" + std::to_string(slot) + ".txt";
        std::string seen;
        if (test::WaitFor([&] { return (seen = m_folder.UnzipEntry(entry)) == text; }, 20000)) return true;
        ADD_FAILURE() << entry << " holds \"" << seen << "\", not \"" << text << "\"";
        return false;
    }
    std::vector<std::string> StoreNames() const {
        std::vector<std::string> names;
        std::istringstream listing(m_folder.Unzip());
        std::string line;
        // unzip -l: length, date, time, then the name.
        while (std::getline(listing, line)) {
            std::istringstream fields(line);
            std::string length, date, time;
            if (!(fields >> length >> date >> time) || length.find_first_not_of("0123456789") != std::string::npos ||
                date.find('-') == std::string::npos)
                continue;
            std::string name;
            std::getline(fields >> std::ws, name);
            names.push_back(name);
        }
        return names;
    }
    bool Has(const std::string& name) const {
        const auto names = StoreNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The marker tick of a bookmark at `ms`, as the bar draws it.
    Rgb Marker(int ms, int dx = 0) const {
        const int x = static_cast<int>(std::lround(static_cast<double>(kBarWidth) / kDurationMs * ms));
        return Pixel(m_window, {kBarLeft + x + dx, kMarkerRow});
    }

    // Makes the store's folder refuse the store's new file, or take it
    // again. The store is saved through a new file beside it; a folder in
    // that file's place (not empty, so nothing clears it away) fails every
    // save as a read-only folder would. The tests run with rights that a
    // folder's permissions do not stop.
    bool StoreWritable(bool writable) {
        const std::wstring temporary = m_folder.Store() + L".tmp";
        const std::wstring inside = temporary + L"\\taken";
        if (writable) return DeleteFileW(inside.c_str()) && RemoveDirectoryW(temporary.c_str());
        if (!CreateDirectoryW(temporary.c_str(), nullptr)) return false;
        HANDLE file = CreateFileW(inside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    }

    test::ProgramFolder m_folder;
    std::wstring m_copy;
    std::unique_ptr<test::Program> m_program;
    HWND m_window = nullptr;
    std::unique_ptr<TSharedBitmap> m_channel;
};

// Saving stores the position and the framed 16:9 thumbnail, replaces only
// its own slot, marks the bar, highlights on hover, and a left click jumps
// there: the client's frames show the later picture. A slot saved at 0 and
// an empty slot do not jump.
TEST_F(Bookmarks, SavingMarkingHoveringAndJumping) {
    WriteStore({{u"wide.avi", Clip()}});
    test::Client client(L"640x480");
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Frames(1)) << "the client receives nothing";
    ASSERT_NO_FATAL_FAILURE(StartAndSaveSlot3());

    const Thumbnail thumb = ReadThumbnail(m_folder.UnzipEntry("thumbs/wide.avi/Image3.bmp"));
    ASSERT_EQ(thumb.width, 52);
    ASSERT_EQ(thumb.height, 41);
    // 52 x 29 from row 6, black above and below, inside the film frame.
    struct Expect {
        int x, y;
        Rgb colour;
    };
    const Expect pixels[] = {
        {26, 2, kBlack},  {26, 5, kBlack},   {26, 6, kGreen},  {26, 19, kGreen}, {26, 21, kWhite},
        {26, 34, kWhite}, {26, 35, kBlack},  {26, 39, kBlack}, {26, 0, kFilm},   {26, 40, kFilm},
        {2, 20, kFilm},   {49, 19, kFilm},   {8, 12, kGreen},  {44, 30, kWhite},
    };
    for (const Expect& p : pixels)
        EXPECT_TRUE(Near(thumb.At(p.x, p.y), p.colour)) << p.x << "," << p.y << " " << Text(thumb.At(p.x, p.y));
    // The slot shows the thumbnail; the bar has marker 3.
    EXPECT_TRUE(Near(Pixel(m_window, SlotPixel(3, 26, 10)), kGreen)) << Text(Pixel(m_window, SlotPixel(3, 26, 10)));
    EXPECT_TRUE(Near(Pixel(m_window, SlotPixel(3, 2, 20)), kFilm));
    EXPECT_TRUE(Near(Marker(83400), kMarkerGrey)) << Text(Marker(83400));

    // Slots 1 and 2 early in the clip, then slot 3 again later: only slot 3's two entries change.
    ClickBar(m_window, 50);
    ASSERT_TRUE(ChannelShows('L'));
    RightClick(m_window, Slot(1));
    ClickBar(m_window, 100);
    RightClick(m_window, Slot(2));
    ASSERT_TRUE(Saved("wide.avi", 2, "20000"));
    const std::string slot1 = m_folder.UnzipEntry("thumbs/wide.avi/Image1.bmp");
    ClickBar(m_window, 450);
    ASSERT_TRUE(ChannelShows('T'));
    RightClick(m_window, Slot(3));
    ASSERT_TRUE(Saved("wide.avi", 3, "90000"));
    EXPECT_EQ(m_folder.UnzipEntry("thumbs/wide.avi/Image1.txt"), "10000");
    EXPECT_EQ(m_folder.UnzipEntry("thumbs/wide.avi/Image1.bmp"), slot1);
    EXPECT_TRUE(Near(ReadThumbnail(m_folder.UnzipEntry("thumbs/wide.avi/Image1.bmp")).At(12, 20), kRed));
    EXPECT_TRUE(Near(Pixel(m_window, SlotPixel(1, 12, 20)), kRed));
    const std::vector<std::string> names = StoreNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("thumbs/wide.avi/"); }), 6);
    for (const char* other : kOthers) EXPECT_EQ(m_folder.UnzipEntry(other), "7") << other;
    EXPECT_FALSE(Near(Marker(83400), kMarkerGrey)) << "the old marker of slot 3 stays";
    for (int ms : {10000, 20000, 90000}) EXPECT_TRUE(Near(Marker(ms), kMarkerGrey)) << ms << " " << Text(Marker(ms));

    // Hovering slot 2 highlights its marker, three pixels wide; leaving it ends that.
    Post(m_window, WM_MOUSEMOVE, 0, Slot(2));
    EXPECT_TRUE(test::WaitFor([&] { return Near(Marker(20000, -1), kHighlight) && Near(Marker(20000, 1), kHighlight); }, 5000))
        << Text(Marker(20000, -1));
    EXPECT_TRUE(Near(Marker(10000), kMarkerGrey));
    Post(m_window, WM_MOUSEMOVE, 0, {600, 40});
    EXPECT_TRUE(test::WaitFor([&] { return Near(Marker(20000), kMarkerGrey); }, 5000)) << Text(Marker(20000));
    EXPECT_FALSE(Near(Marker(20000, -1), kHighlight));

    // A bookmark at 0 keeps its picture but jumps nowhere, as the empty slot 6 does:
    // slot 4 saved after both clicks holds where the clip still stands.
    ClickBar(m_window, 0);
    ASSERT_TRUE(ChannelShows('L'));
    RightClick(m_window, Slot(5));
    ASSERT_TRUE(Saved("wide.avi", 5, "0"));
    EXPECT_EQ(ReadThumbnail(m_folder.UnzipEntry("thumbs/wide.avi/Image5.bmp")).width, 52);
    ClickBar(m_window, 450);
    ASSERT_TRUE(ChannelShows('T'));
    LeftClick(m_window, Slot(5));
    LeftClick(m_window, Slot(6));
    RightClick(m_window, Slot(4));
    ASSERT_TRUE(Saved("wide.avi", 4, "90000"));

    // From the first half, a left click on slot 3 jumps to its later picture.
    ClickBar(m_window, 50);
    ASSERT_TRUE(ChannelShows('L'));
    LeftClick(m_window, kPauseButton);
    ASSERT_TRUE(client.Frames(5));
    const ULONGLONG jumped = GetTickCount64();
    LeftClick(m_window, Slot(3));
    ASSERT_TRUE(ChannelShows('T'));
    ASSERT_TRUE(client.Frames(10));
    std::string before, after;
    for (const test::ClientFrame& frame : client.Stop()) (frame.tick < jumped ? before : after) += test::Classify(frame.probes);
    EXPECT_EQ(before.back(), 'L') << before;
    EXPECT_EQ(after.back(), 'T') << after;
}

// A bookmark is one write of the store. When the store cannot be written
// the slot keeps its previous bookmark: its picture and marker on the
// window, and its entries, also once the program has closed with the store
// writable again.
TEST_F(Bookmarks, AFailedSaveKeepsThePreviousBookmark) {
    WriteStore({{u"wide.avi", Clip()}});
    ASSERT_NO_FATAL_FAILURE(StartAndSaveSlot3());
    const std::string picture = m_folder.UnzipEntry("thumbs/wide.avi/Image3.bmp");
    ASSERT_TRUE(test::WaitFor([&] { return Near(Pixel(m_window, SlotPixel(3, 26, 10)), kGreen); }, 10000));

    ASSERT_TRUE(StoreWritable(false));
    ClickBar(m_window, 50);
    ASSERT_TRUE(ChannelShows('L'));
    RightClick(m_window, Slot(3));
    // The store says once that it could not save.
    test::MessageBoxSeen box;
    ASSERT_TRUE(test::WaitFor([&] { return (box = test::FindMessageBox(L"Quorvelline")).box != nullptr; }));
    test::Press(box.box, IDOK);
    ASSERT_TRUE(test::WaitFor([&] { return !IsWindow(box.box) || !IsWindowVisible(box.box); }));
    // The slot and the bar are as before. The box stood over the window, so
    // its place is painted again first: read once the slot is drawn whole.
    EXPECT_TRUE(test::WaitFor([&] { return Near(Pixel(m_window, SlotPixel(3, 26, 10)), kGreen); }, 10000))
        << Text(Pixel(m_window, SlotPixel(3, 26, 10)));
    EXPECT_FALSE(Near(Pixel(m_window, SlotPixel(3, 12, 20)), kRed));
    EXPECT_TRUE(Near(Marker(83400), kMarkerGrey)) << Text(Marker(83400));
    EXPECT_FALSE(Near(Marker(10000), kMarkerGrey)) << Text(Marker(10000));

    ASSERT_TRUE(StoreWritable(true));
    Close();
    EXPECT_EQ(m_folder.UnzipEntry("thumbs/wide.avi/Image3.txt"), "83400");
    EXPECT_TRUE(m_folder.UnzipEntry("thumbs/wide.avi/Image3.bmp") == picture) << "the stored picture changed";
}

// Two files of one name share their bookmarks, which outlive the program;
// another Name (with characters a pattern might take for its own) keeps its
// own. "Clear current bookmarks" removes only the current Name's entries and
// markers, "Clear all bookmarks" every entry holding "thumbs".
TEST_F(Bookmarks, SharedByNameKeptOverARestartAndCleared) {
    const std::u16string odd = u"[a] b;c%!.avi";
    WriteStore({{u"wide.avi", Clip()}, {u"wide.avi", m_copy}, {odd, Clip()}});
    Start();
    LeftClick(m_window, kPauseButton);
    ClickBar(m_window, 450);
    ASSERT_TRUE(ChannelShows('T'));
    RightClick(m_window, Slot(2));
    ASSERT_TRUE(Saved("wide.avi", 2, "90000"));
    Close();

    Start();
    const auto shows = [&](int slot, Rgb colour) {
        return test::WaitFor([&] { return Near(Pixel(m_window, SlotPixel(slot, 26, 10)), colour); }, 10000);
    };
    EXPECT_TRUE(shows(2, kGreen)) << "after a restart";
    EXPECT_FALSE(Near(Pixel(m_window, SlotPixel(1, 26, 10)), kGreen));
    EXPECT_TRUE(Near(Marker(90000), kMarkerGrey)) << Text(Marker(90000));
    LeftClick(m_window, kNextButton);  // the copy in the other folder
    EXPECT_TRUE(test::WaitFor([&] { return TimeLabel().find("/00:02:0") != std::string::npos && shows(2, kGreen); }));
    LeftClick(m_window, kNextButton);  // the odd Name: its own, empty slots
    EXPECT_TRUE(test::WaitFor([&] { return !Near(Pixel(m_window, SlotPixel(2, 26, 10)), kGreen); }, 10000));
    ASSERT_TRUE(test::WaitFor([&] { return TimeLabel().find("/00:02:0") != std::string::npos; }));
    LeftClick(m_window, kPauseButton);
    ClickBar(m_window, 100);
    ASSERT_TRUE(ChannelShows('L'));
    RightClick(m_window, Slot(4));
    ASSERT_TRUE(test::WaitFor([&] { return Has("thumbs/[a] b;c%25!.avi/Image4.txt"); }, 20000));
    EXPECT_TRUE(Has("thumbs/[a] b;c%25!.avi/Image4.bmp"));

    // Clear current bookmarks, on the odd Name.
    test::Program::Keys(m_program->OpenMainMenu(), {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN});
    EXPECT_TRUE(test::WaitFor([&] { return !Has("thumbs/[a] b;c%25!.avi/Image4.txt"); }, 20000));
    EXPECT_TRUE(Near(Pixel(m_window, SlotPixel(4, 26, 10)), Pixel(m_window, SlotPixel(1, 26, 10))));
    EXPECT_FALSE(Near(Marker(20000), kMarkerGrey));
    EXPECT_TRUE(Has("thumbs/wide.avi/Image2.txt"));
    EXPECT_TRUE(Has("thumbs/wide.avi/Image2.bmp"));

    // Clear current bookmarks, on wide.avi.
    LeftClick(m_window, kPreviousButton);
    ASSERT_TRUE(shows(2, kGreen));
    test::Program::Keys(m_program->OpenMainMenu(), {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN});
    EXPECT_TRUE(test::WaitFor([&] { return !Has("thumbs/wide.avi/Image2.txt"); }, 20000));
    EXPECT_FALSE(Near(Pixel(m_window, SlotPixel(2, 26, 10)), kGreen));
    EXPECT_FALSE(Near(Marker(90000), kMarkerGrey));
    for (const char* other : kOthers) EXPECT_TRUE(Has(other)) << other;

    // Clear all bookmarks.
    test::Program::Keys(m_program->OpenMainMenu(), {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(test::WaitFor([&] { return !Has("misc/old thumbs.txt"); }, 20000));
    std::vector<std::string> left = StoreNames();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Thumbs/keep.txt", "playlist.txt", "settings.ini"}));
}

}  // namespace
}  // namespace qv
