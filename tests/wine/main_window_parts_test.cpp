// The parts the main window conducts, each built alone inside the test
// process with real windows, a real frame channel of the test's own and a
// real data store in a folder of its own: the screen source grabbing what a
// window shows on the screen, and the bookmark slots saving into the store.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"
#include "controller/bookmarks.h"
#include "controller/screen_source.h"
#include "core/store/data_store.h"
#include "tests/support/channel_pattern.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/wait_win.h"
#include "ui/am_bar.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace qv::controller {
namespace {

// The writer and the reader both open this name, which is how one sees what the other has put in.
constexpr wchar_t kChannel[] = L"QuorvellinePartsTest";

std::unique_ptr<ui::Form> MakeForm(const wchar_t* className) {
    ui::FormStyle style;
    style.className = className;
    style.caption = L"Parts test";
    style.clientWidth = 640;
    style.clientHeight = 400;
    return std::make_unique<ui::Form>(style);
}

class Parts : public ::testing::Test {
protected:
    // Runs once for the suite, on the thread that also runs its tests, and TearDownTestSuite gives
    // the matching call back.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    // The initialisers run anew for each test, so no window or channel object passes from one test
    // to the next.
    std::unique_ptr<ui::Form> form = MakeForm(L"QvPartsTestForm");
    TSharedBitmap writer{kChannel, kFrameSectionSize, false};
    TSharedBitmap reader{kChannel, kFrameSectionSize, true};
};

// A window of one colour standing on the screen where a region is grabbed.
class ColourPanel {
public:
    // The place is given in screen coordinates. DefWindowProcW fills the background with the brush
    // of the class, so the panel needs no paint code of its own.
    ColourPanel(RECT place, COLORREF colour) : m_brush(CreateSolidBrush(colour)) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = m_brush;
        windowClass.lpszClassName = L"QvColourPanel";
        RegisterClassW(&windowClass);
        // Topmost keeps ordinary windows from covering the panel, and a bare popup has no border,
        // so the colour fills the whole place: {40, 40, 140, 100} gives 100 x 60 pixels of it.
        m_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"QvColourPanel", L"", WS_POPUP | WS_VISIBLE,
                                   place.left, place.top, place.right - place.left, place.bottom - place.top,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Paints now, because no message loop runs between here and the first grab.
        UpdateWindow(m_window);
    }
    // A class cannot be unregistered while a window of it exists, so the window goes first.
    ~ColourPanel() {
        DestroyWindow(m_window);
        UnregisterClassW(L"QvColourPanel", GetModuleHandleW(nullptr));
        DeleteObject(m_brush);
    }

private:
    HBRUSH m_brush;
    HWND m_window = nullptr;
};

// What a grab put into the channel: its size and its middle pixel (RGB).
struct Grabbed {
    int32_t width = 0, height = 0;
    COLORREF middle = 0;
};
// Gives nothing when the channel holds no frame, which the tests use to tell an empty grab from a
// black one.
std::optional<Grabbed> ReadGrab(TSharedBitmap& reader) {
    std::vector<uint8_t> pixels;
    TSharedData header{};
    if (!reader.GetBuffer(pixels, header) || header.BitmapSize <= 0) return std::nullopt;
    const DibHeader& dib = header.BitmapInfo.bmiHeader;
    Grabbed grabbed{dib.biWidth, dib.biHeight};
    const size_t stride = DibStride(dib.biWidth, 24);
    // Offset of the middle pixel at three bytes each: a grab of 100 x 60 with rows of 300 bytes
    // gives 30 * 300 + 50 * 3 = 9150.
    const size_t at = static_cast<size_t>(dib.biHeight / 2) * stride + static_cast<size_t>(dib.biWidth / 2) * 3;
    // A 24-bit bitmap stores blue, green, red, while RGB takes red first. A buffer too short for
    // the pixel leaves the colour at 0.
    if (at + 3 <= pixels.size()) grabbed.middle = RGB(pixels[at + 2], pixels[at + 1], pixels[at]);
    return grabbed;
}

TEST_F(Parts, ScreenSourceGrabsTheRegionAsItLiesOnTheScreen) {
    // The tests call Grab themselves, so no result depends on when this timer ticks. It is looked
    // at only to see that StartRegion switched it on.
    ui::Timer& timer = form->Make<ui::Timer>(L"ScreenTimer", 60, false);
    ScreenSource source(timer, writer);
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN), screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The virtual screen covers all monitors, so its left and top are negative when one stands
    // left of or above the primary.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const ScreenRect screen{left, top, left + screenWidth, top + screenHeight};

    // A red panel on the screen: the grab of its place is red.
    const ColourPanel panel(RECT{40, 40, 140, 100}, RGB(255, 0, 0));
    source.StartRegion({40, 40, 140, 100}, nullptr);
    EXPECT_EQ(source.CaptureRectangle(), (ScreenRect{40, 40, 140, 100}));
    EXPECT_TRUE(timer.Enabled());
    std::optional<Grabbed> grabbed;
    // The panel may need a moment to reach the screen, so the grab is repeated until its middle is
    // red or the wait runs out.
    EXPECT_TRUE(test::WaitFor([&] {
        source.Grab();
        grabbed = ReadGrab(reader);
        return grabbed && grabbed->middle == RGB(255, 0, 0);
    })) << "the grab never showed the panel";
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->width, 100);
    EXPECT_EQ(grabbed->height, 60);

    // Regions of any size grab at most the screen; one beside it grabs
    // nothing and leaves the channel without a frame.
    struct Case {
        const char* what;
        ScreenRect region;
        ScreenRect grabbed;
    };
    // An empty expected rectangle stands for no grab. The first region starts at 0, so a monitor
    // further left stays out of it, hence the max. At the integer limits the width INT_MAX -
    // INT_MIN does not fit an int, so the region has to be clipped before it is measured. The last
    // one has a width of 40 - 140 = -100.
    const Case cases[] = {
        {"larger than any screen", {0, 0, 30000, 20000}, {std::max(0, left), std::max(0, top), screen.right, screen.bottom}},
        {"at the integer limits", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, screen},
        {"beside the screen", {screen.right + 10, 0, screen.right + 110, 100}, {}},
        {"inside out", {140, 100, 40, 40}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.StartRegion(c.region, nullptr);
        const ScreenRect rectangle = source.CaptureRectangle();
        source.Grab();
        grabbed = ReadGrab(reader);
        if (c.grabbed.Width() <= 0) {
            EXPECT_TRUE(rectangle.Width() <= 0 || rectangle.Height() <= 0);
            // The case before the two empty ones left a full frame in the channel, so this also
            // shows that the old frame does not linger. The message is built only on failure, when
            // there is a frame to describe.
            EXPECT_FALSE(grabbed) << "a frame of " << grabbed->width << " x " << grabbed->height;
        } else {
            EXPECT_EQ(rectangle, c.grabbed);
            ASSERT_TRUE(grabbed);
            EXPECT_EQ(grabbed->width, c.grabbed.Width());
            EXPECT_EQ(grabbed->height, c.grabbed.Height());
        }
    }

    source.StartScreen();
    // The whole screen means the primary monitor from 0,0, not the virtual screen used above.
    EXPECT_EQ(source.CaptureRectangle(),
              (ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
}

// The slots with a store in a folder of their own, its writes counted.
class BookmarkParts : public Parts {
protected:
    void SetUp() override {
        data.Open(std::filesystem::path(folder.Store()));
        ASSERT_TRUE(data.IsOpen());
        // Names count from 1 and the array from 0. Each slot is 41 high but they stand 40 apart,
        // so neighbours share a pixel row: Image1 covers 61 to 102 and Image2 starts at 101.
        for (int slot = 0; slot < kBookmarkSlots; ++slot)
            slots[slot] = &form->Make<ui::Image>(L"Image" + std::to_wstring(slot + 1),
                                                 RECT{337, 61 + slot * 40, 337 + 52, 61 + slot * 40 + 41});
        bar = &form->Make<ui::TAmBar>(L"AmBar1", RECT{8, 300, 508, 320});
        bar->SetFilterGraph(&position);
        // Each function counts the attempt before it touches the store, so a refused write is
        // counted too.
        Bookmarks::StoreAccess access{
            data,
            [this](std::string_view pattern, const std::vector<store::DataStore::NewEntry>& entries) {
                ++writes;
                // With storeWorks off the store is not called at all, and the caller sees the same
                // false as from a failed write.
                return storeWorks && data.Replace(pattern, entries);
            },
            [this](std::string_view pattern) {
                ++writes;
                return data.Delete(pattern);
            },
            [this](const std::function<bool(std::string_view)>& doomed) {
                ++writes;
                return data.DeleteIf(doomed);
            }};
        // Owner and channel are handed over as functions, so a test can change the owner after the
        // slots are built.
        bookmarks = std::make_unique<Bookmarks>(slots, *bar, std::move(access), position,
                                                [this] { return owner; }, [this] { return &writer; });
    }
    // The bookmarks work on the slots, the bar, the store and the position, so they go while all
    // of these still stand.
    void TearDown() override { bookmarks.reset(); }

    // Different seeds give different pictures, so a picture that was replaced can be told from one
    // that was kept.
    void ShowFrame(uint32_t seed) {
        const test::PatternFrame frame = test::MakePatternFrame(seed, 160, 120);
        writer.SetBuffer(frame.pixels.data(), frame.header);
    }
    // Slots are numbered from 1 here, as in the control names. The right button saves and the left
    // one jumps.
    void RightClick(int slot) { bookmarks->SlotMouseUp(*slots[slot - 1], VK_RBUTTON, 5, 5); }
    void LeftClick(int slot) { bookmarks->SlotMouseUp(*slots[slot - 1], VK_LBUTTON, 5, 5); }

    class Position : public ui::PlaybackPosition {
    public:
        // A jump is only recorded and ms keeps the value the test set. -1 stands for no jump, as
        // no real position is negative.
        int64_t ms = 0, jumpedTo = -1;
        int64_t PositionMs() override { return ms; }
        int64_t DurationMs() override { return 120000; }
        bool IsPaused() override { return true; }
        void SetPositionMs(int64_t value) override { jumpedTo = value; }
    };

    test::ProgramFolder folder;
    store::DataStore data{std::string(store::StorePassword())};
    Bookmarks::Slots slots{};
    ui::TAmBar* bar = nullptr;
    Position position;
    std::optional<std::string> owner = "clip.avi";
    bool storeWorks = true;
    int writes = 0;
    std::unique_ptr<Bookmarks> bookmarks;
};

TEST_F(BookmarkParts, ASaveIsOneStoreWriteAndAFailedOneKeepsTheSlot) {
    ShowFrame(1);
    position.ms = 41000;
    RightClick(3);
    EXPECT_EQ(writes, 1);
    // The position is stored as decimal text in milliseconds, so 41000 becomes five digits.
    EXPECT_EQ(data.Read("thumbs/clip.avi/Image3.txt"), (std::vector<uint8_t>{'4', '1', '0', '0', '0'}));
    const std::vector<uint8_t> picture = data.Read("thumbs/clip.avi/Image3.bmp");
    // A bitmap file begins with headers of 14 and 40 bytes, so more than 54 means that pixels
    // follow.
    EXPECT_GT(picture.size(), 54u);
    LeftClick(3);
    EXPECT_EQ(position.jumpedTo, 41000);

    // The store refuses the next save of the slot: its old bookmark stays,
    // in the store and for the next click.
    storeWorks = false;
    // Another picture and another position, so that either one slipping through would show in the
    // checks below.
    ShowFrame(2);
    position.ms = 90000;
    RightClick(3);
    // The refused save still made a single attempt, without a retry.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(data.Read("thumbs/clip.avi/Image3.txt"), (std::vector<uint8_t>{'4', '1', '0', '0', '0'}));
    EXPECT_EQ(data.Read("thumbs/clip.avi/Image3.bmp"), picture);
    // Cleared so that the next check cannot pass on the jump made earlier.
    position.jumpedTo = -1;
    LeftClick(3);
    EXPECT_EQ(position.jumpedTo, 41000);

    // Another owner has slots of its own; clearing the current one leaves
    // the other's.
    storeWorks = true;
    owner = "other.avi";
    // The slots are read again after the owner changes; until then they would hold those of
    // clip.avi.
    bookmarks->Load();
    position.jumpedTo = -1;
    LeftClick(3);
    EXPECT_EQ(position.jumpedTo, -1) << "an empty slot jumps nowhere";
    RightClick(1);
    ASSERT_FALSE(data.Read("thumbs/other.avi/Image1.txt").empty()) << "nothing saved for the clear to remove";
    bookmarks->ClearCurrent();
    EXPECT_TRUE(data.Read("thumbs/other.avi/Image1.txt").empty());
    EXPECT_FALSE(data.Read("thumbs/clip.avi/Image3.txt").empty());
}

}  // namespace
}  // namespace qv::controller
