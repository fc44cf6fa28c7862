// Pictures in the composer of the real program, each run a copy in a folder
// of its own, driven as a user drives it: "Insert image" and the common file
// dialog, the real pointer to drag and to right-click, the real menu. What
// the user meets is read back: the canvas's pixels on the screen, the
// pictures block another process reads from the channel, the store as the
// host's unzip extracts it, and the message boxes with their texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "channel/overlay_pictures.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "channel/shared_records.h"
#include "core/image/bmp_file.h"
#include "core/image/picture_file.h"
#include "core/store/data_store.h"
#include "platform/win/com_ptr.h"
#include "platform/win/strings.h"
#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "tests/support/client_files_win.h"
#include "tests/support/host_display_win.h"
#include "tests/support/program_copy_win.h"
#include "ui/text.h"

namespace qv {
namespace {

using test::PointerDown;
using test::PointerTo;
using test::PointerUp;
using test::Program;
using test::ProgramFolder;
using test::WaitFor;

// The canvas's place in the composer's client area.
constexpr RECT kCanvas{8, 8, 650, 488};

// The logo: its left half opaque red, its right half green at alpha 128,
// over black shown as half green.
constexpr int kLogoWidth = 40, kLogoHeight = 30;
BgraPicture Logo() {
    BgraPicture logo{kLogoWidth, kLogoHeight, {}};
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x) {
            const bool opaque = x < kLogoWidth / 2;
            logo.pixels.insert(logo.pixels.end(), {0, uint8_t(opaque ? 0 : 255), uint8_t(opaque ? 255 : 0),
                                                   uint8_t(opaque ? 255 : 128)});
        }
    return logo;
}

// A plain picture of one opaque colour.
BgraPicture Plain(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    BgraPicture plain{width, height, {}};
    for (int i = 0; i < width * height; ++i) plain.pixels.insert(plain.pixels.end(), {blue, green, red, 255});
    return plain;
}

// The picture as a PNG file, written by the platform's imaging component.
bool WritePng(const std::wstring& path, const BgraPicture& picture) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    win::ComPtr<IWICImagingFactory> factory;
    win::ComPtr<IWICStream> stream;
    win::ComPtr<IWICBitmapEncoder> encoder;
    win::ComPtr<IWICBitmapFrameEncode> frame;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    const UINT stride = static_cast<UINT>(picture.width) * 4;
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.PutVoid())) &&
           SUCCEEDED(factory->CreateStream(stream.Put())) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) &&
           SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.Put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height))) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGRA &&
           SUCCEEDED(frame->WritePixels(static_cast<UINT>(picture.height), stride,
                                        static_cast<UINT>(picture.pixels.size()),
                                        const_cast<BYTE*>(picture.pixels.data()))) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// The file dialog the program opened, owned by `owner`.
HWND FileDialog(HWND owner) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr)
        if (GetWindow(dialog, GW_OWNER) == owner && IsWindowVisible(dialog) && test::WindowText(dialog) != L"Insert image")
            return dialog;
    return nullptr;
}

// Types `path` into the dialog's file name box and presses Open.
void PickInDialog(HWND dialog, const std::wstring& path) {
    HWND name = nullptr;
    if (HWND combo = GetDlgItem(dialog, 0x47C)) {
        name = FindWindowExW(combo, nullptr, L"Edit", nullptr);
        if (!name) name = combo;
    } else {
        name = GetDlgItem(dialog, 0x480);
    }
    ASSERT_NE(name, nullptr) << "no file name box";
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) << "the dialog stayed open";
}

// The pictures block the cameras read now, parsed, from this process.
struct ChannelBlock {
    bool valid = false;
    std::vector<OverlayPicture> pictures;
};
ChannelBlock ChannelPictures() {
    TSharedBitmap reader(win::Wide(kChannelName), kFrameSectionSize, true);
    std::vector<uint8_t> block;
    reader.GetOverlayPictures(block);
    return {PictureBlockSequence(block).has_value(), ParsePictureBlock(block)};
}

bool Near(COLORREF colour, int red, int green, int blue) {
    return colour != CLR_INVALID && std::abs(GetRValue(colour) - red) <= 3 &&
           std::abs(GetGValue(colour) - green) <= 3 && std::abs(GetBValue(colour) - blue) <= 3;
}

class OverlayPictures : public ::testing::Test {
protected:
    ~OverlayPictures() override {
        m_program.reset();
        for (const std::wstring& file : m_files) DeleteFileW(file.c_str());
    }

    // A fixture file in the program's folder, deleted after the test.
    std::wstring Fixture(const wchar_t* name) {
        m_files.push_back(m_folder.Path() + L"\\" + name);
        return m_files.back();
    }
    std::wstring PngFixture(const wchar_t* name, const BgraPicture& picture) {
        const std::wstring path = Fixture(name);
        EXPECT_TRUE(WritePng(path, picture)) << ui::Utf8(name);
        return path;
    }

    void Start(const std::wstring& arguments = L"") {
        m_program = std::make_unique<Program>(m_folder, arguments);
        ASSERT_TRUE(m_program->ReachMainWindow());
    }
    void Restart(const std::wstring& arguments = L"") {
        Quit();
        Start(arguments);
    }
    void Quit() {
        PostMessageW(m_program->Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(m_program->Wait(), 0);
        m_program.reset();
    }
    // The composer, opened by a double click on the preview.
    HWND OpenComposer() {
        HWND preview = FindWindowExW(m_program->Window(), nullptr, L"QvColourPanel", nullptr);
        EXPECT_NE(preview, nullptr);
        PostMessageW(preview, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
        HWND composer = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (composer = Composer()) && IsWindowVisible(composer); }));
        return composer;
    }
    static HWND Composer() { return FindWindowW(L"TForm4", nullptr); }
    static void Press(const wchar_t* caption) {
        HWND composer = Composer();
        HWND button = FindWindowExW(composer, nullptr, L"Button", caption);
        ASSERT_NE(button, nullptr) << ui::Utf8(caption);
        PostMessageW(composer, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    }
    void PressClose() {
        Press(L"Close");
        ASSERT_TRUE(WaitFor([] { return !IsWindowVisible(Composer()); }));
    }
    // "Insert image", and `path` picked in the file dialog it opens.
    void InsertImage(const std::wstring& path) {
        Press(L"Insert image");
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (dialog = FileDialog(Composer())) != nullptr; })) << "no file dialog";
        PickInDialog(dialog, path);
    }
    // A point of the canvas on the screen.
    static POINT OnScreen(int canvasX, int canvasY) {
        POINT point{kCanvas.left + canvasX, kCanvas.top + canvasY};
        ClientToScreen(Composer(), &point);
        return point;
    }
    // The canvas as the screen shows it.
    static test::ScreenShot Canvas() {
        const POINT topLeft = OnScreen(0, 0);
        return test::ScreenShot::Take(RECT{topLeft.x, topLeft.y, topLeft.x + kCanvas.right - kCanvas.left,
                                           topLeft.y + kCanvas.bottom - kCanvas.top});
    }
    // The logo shows with its top-left at left, top of the canvas: red, half
    // green over black, and black beside it.
    static bool ShowsLogoAt(int left, int top) {
        const test::ScreenShot shot = Canvas();
        return Near(shot.At(left + 5, top + 5), 255, 0, 0) && Near(shot.At(left + 30, top + 20), 0, 128, 0) &&
               Near(shot.At(left + kLogoWidth + 3, top + 5), 0, 0, 0) &&
               Near(shot.At(left + 5, top + kLogoHeight + 3), 0, 0, 0);
    }
    static bool BlackAt(int x, int y) { return Near(Canvas().At(x, y), 0, 0, 0); }

    // The stored pictures block as the host's unzip extracts it.
    std::string StoredBlock() const { return m_folder.UnzipEntry(std::string(kPictureOverlayEntry)); }
    std::vector<OverlayPicture> StoredPictures() const {
        const std::string block = StoredBlock();
        return ParsePictureBlock(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    }

    ProgramFolder m_folder;
    std::unique_ptr<Program> m_program;
    std::vector<std::wstring> m_files;
};

bool Holds(const std::vector<OverlayPicture>& pictures, int left, int top, const BgraPicture& picture) {
    return pictures.size() == 1 && pictures[0].left == left && pictures[0].top == top &&
           pictures[0].picture.width == picture.width && pictures[0].picture.height == picture.height &&
           pictures[0].picture.pixels == picture.pixels;
}

// A PNG with a half-transparent half, inserted through the file dialog,
// shows at 0,0 over the black canvas and reaches the cameras; dragged by
// the real pointer, the cameras follow; "Close" stores it, and after a
// restart it is on the canvas again and sent with the texts. A right click
// on it and "Remove" take it off the canvas, out of the channel and, at
// "Close", out of the store, whose texts entry stays as it was.
TEST_F(OverlayPictures, InsertedDraggedKeptAcrossARestartAndRemoved) {
    const BgraPicture logo = Logo();
    const std::wstring png = PngFixture(L"logo.png", logo);
    Start();
    OpenComposer();
    InsertImage(png);
    EXPECT_TRUE(WaitFor([] { return ShowsLogoAt(0, 0); })) << "the logo is not on the canvas at 0,0";
    EXPECT_TRUE(WaitFor([&] { return Holds(ChannelPictures().pictures, 0, 0, logo); }))
        << ChannelPictures().pictures.size() << " pictures sent";

    // Grabbed in its opaque half and dragged in two steps.
    const POINT grab = OnScreen(10, 10);
    ASSERT_TRUE(PointerTo(grab));
    ASSERT_TRUE(PointerDown());
    ASSERT_TRUE(PointerTo({grab.x + 40, grab.y + 20}));
    EXPECT_TRUE(WaitFor([&] { return Holds(ChannelPictures().pictures, 40, 20, logo); })) << "first step";
    ASSERT_TRUE(PointerTo({grab.x + 100, grab.y + 50}));
    EXPECT_TRUE(WaitFor([&] { return Holds(ChannelPictures().pictures, 100, 50, logo); })) << "second step";
    ASSERT_TRUE(PointerUp());
    EXPECT_TRUE(WaitFor([] { return ShowsLogoAt(100, 50); })) << "the logo is not at its new place";
    EXPECT_TRUE(BlackAt(5, 5));

    PressClose();
    EXPECT_TRUE(Holds(StoredPictures(), 100, 50, logo)) << StoredBlock().size() << " bytes stored";
    EXPECT_EQ(m_folder.UnzipEntry(std::string(kTextOverlayEntry)), "");

    Restart();
    OpenComposer();
    EXPECT_TRUE(WaitFor([] { return ShowsLogoAt(100, 50); })) << "the stored logo is not back";
    PressClose();
    EXPECT_TRUE(WaitFor([&] { return Holds(ChannelPictures().pictures, 100, 50, logo); }));

    OpenComposer();
    ASSERT_TRUE(WaitFor([] { return ShowsLogoAt(100, 50); }));
    ASSERT_TRUE(PointerTo(OnScreen(110, 60)));
    ASSERT_TRUE(PointerDown(3));
    ASSERT_TRUE(PointerUp(3));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = test::VisibleMenu()) != nullptr; })) << "no menu on the right click";
    Program::Keys(menu, {VK_DOWN, VK_RETURN});
    EXPECT_TRUE(WaitFor([] { return test::VisibleMenu() == nullptr; }));
    EXPECT_TRUE(WaitFor([] { return BlackAt(105, 55) && BlackAt(130, 70); })) << "Remove left the logo";
    EXPECT_TRUE(WaitFor([] {
        const ChannelBlock sent = ChannelPictures();
        return sent.valid && sent.pictures.empty();
    })) << "Remove left the logo in the channel";
    PressClose();
    EXPECT_TRUE(StoredPictures().empty());
    EXPECT_TRUE(PictureBlockSequence(std::span(reinterpret_cast<const uint8_t*>(StoredBlock().data()),
                                               StoredBlock().size())))
        << "no block of no pictures stored";
    Quit();
}

// "Clear" takes the pictures away with the texts: off the canvas, out of
// the channel at once, and out of the store at "Close".
TEST_F(OverlayPictures, ClearTakesThePicturesOffTheCanvasTheChannelAndTheStore) {
    const BgraPicture logo = Logo();
    const std::wstring png = PngFixture(L"logo.png", logo);
    Start();
    OpenComposer();
    InsertImage(png);
    ASSERT_TRUE(WaitFor([] { return ShowsLogoAt(0, 0); }));
    PressClose();
    ASSERT_TRUE(Holds(StoredPictures(), 0, 0, logo));

    OpenComposer();
    Press(L"Clear");
    EXPECT_TRUE(WaitFor([] { return BlackAt(5, 5) && BlackAt(30, 20); })) << "Clear left the logo";
    EXPECT_TRUE(WaitFor([] {
        const ChannelBlock sent = ChannelPictures();
        return sent.valid && sent.pictures.empty();
    }));
    PressClose();
    EXPECT_TRUE(StoredPictures().empty());
    Restart();
    OpenComposer();
    EXPECT_TRUE(WaitFor([] { return BlackAt(5, 5) && BlackAt(30, 20); }));
    Quit();
}

// Files the composer does not take: each gives its message in a box owned
// by the composer and adds nothing; a fifth picture is refused before any
// file is picked.
TEST_F(OverlayPictures, FilesThatAreNoFittingPictureGiveAMessageAndAddNothing) {
    const std::wstring text = Fixture(L"notes.png");
    test::WriteFile(text, "These are notes, not a picture.\r\n");
    // A real PNG cut after its header: its size is fine, its pixels are gone.
    const std::wstring cut = PngFixture(L"cut.png", Plain(20, 20, 0, 0, 255));
    test::WriteFile(cut, test::ReadFile(cut).substr(0, 40));
    // Past the file cap, though its header claims a small picture.
    const std::wstring huge = PngFixture(L"huge.png", Plain(4, 4, 0, 0, 255));
    test::WriteFile(huge, test::ReadFile(huge) + std::string(kMaxPictureFileBytes, '\0'));
    const std::wstring locked = PngFixture(L"locked.png", Plain(4, 4, 0, 0, 255));
    win::UniqueHandle holder(CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    struct Case {
        const char* what;
        std::wstring path;
        PictureRefusal refusal;
    } const cases[] = {
        {"a text file", text, PictureRefusal::kNotAPicture},
        {"a cut PNG", cut, PictureRefusal::kNotAPicture},
        {"one pixel too wide", PngFixture(L"wide.png", Plain(1921, 1, 0, 0, 255)), PictureRefusal::kTooLarge},
        {"one pixel too tall", PngFixture(L"tall.png", Plain(2, 1081, 0, 0, 255)), PictureRefusal::kTooLarge},
        {"a file past the cap", huge, PictureRefusal::kTooLarge},
        {"a file another program holds open without sharing", locked, PictureRefusal::kUnreadable},
    };
    const std::wstring small = PngFixture(L"small.png", Plain(10, 10, 255, 0, 0));
    Start();
    HWND composer = OpenComposer();
    const auto expectMessage = [&](PictureRefusal refusal) {
        test::MessageBoxSeen seen;
        ASSERT_TRUE(WaitFor([&] { return (seen = test::FindMessageBox(L"Insert image")).box != nullptr; }))
            << "no message";
        EXPECT_EQ(GetWindow(seen.box, GW_OWNER), composer);
        EXPECT_EQ(ui::Utf8(seen.text), PictureRefusalMessage(refusal));
        test::Press(seen.box, IDOK);
        ASSERT_TRUE(WaitFor([] { return test::FindMessageBox(L"Insert image").box == nullptr; }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InsertImage(c.path);
        expectMessage(c.refusal);
    }
    Press(L"Close");
    ASSERT_TRUE(WaitFor([] { return !IsWindowVisible(Composer()); }));
    EXPECT_TRUE(StoredPictures().empty());

    OpenComposer();
    for (int i = 0; i < 4; ++i) InsertImage(small);
    Press(L"Insert image");
    expectMessage(PictureRefusal::kTooMany);
    // A message sent to the composer after its box closed is answered only
    // once its window's thread takes messages again: by then a file dialog
    // the click opened after the box would stand.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(composer, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
    EXPECT_EQ(FileDialog(composer), nullptr);
    PressClose();
    EXPECT_EQ(StoredPictures().size(), 4u);
    Quit();
}

// A damaged stored block loads the pictures that hold up, and the program
// runs on.
TEST_F(OverlayPictures, ADamagedStoredBlockLoadsWhatHoldsUp) {
    const BgraPicture red = Plain(12, 8, 0, 0, 255), blue = Plain(6, 4, 255, 0, 0);
    const std::vector<uint8_t> good = BuildPictureBlock(
        std::vector<OverlayPicture>{{30, 40, red}, {200, 100, blue}}, 7);
    const auto put = [](std::vector<uint8_t> block, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return block;
    };
    const auto cut = [](std::vector<uint8_t> block, size_t size) {
        block.resize(size);
        return block;
    };
    const size_t second = 16 + 24;  // the second record
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        size_t expected;  // pictures loaded, the first ones of the good block
    } const cases[] = {
        {"cut in the second picture's pixels", cut(good, good.size() - 10), 1},
        {"a count past the records", put(good, 12, 0xFFFFFFFF), 2},
        {"the second record's byte count lying", put(good, second + 20, 6 * 4 * 4 + 4), 1},
        {"the second record's offset past the end", put(good, second + 16, 0x7FFFFFF0), 1},
        {"cut in the header", cut(good, 20), 0},
        {"an empty entry", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring entry = m_folder.Path() + L"\\" + ui::WideFromUtf8(kPictureOverlayEntry);
        test::WriteFile(entry, std::string(c.block.begin(), c.block.end()));
        const std::wstring name = m_folder.Path().substr(m_folder.Path().rfind(L'\\') + 1);
        ASSERT_TRUE(test::RunOnHost("cd /tmp/" + std::string(name.begin(), name.end()) + " && rm -f Quorvelline.dat && zip -q -P " +
                                    std::string(store::StorePassword()) + " Quorvelline.dat " +
                                    std::string(kPictureOverlayEntry) + " && rm " + std::string(kPictureOverlayEntry)));
        Start();
        OpenComposer();
        if (c.expected > 0) {
            EXPECT_TRUE(WaitFor([] {
                const test::ScreenShot shot = Canvas();
                return Near(shot.At(35, 45), 255, 0, 0);
            })) << "the first picture is not on the canvas";
        }
        PressClose();
        const ChannelBlock sent = ChannelPictures();
        EXPECT_TRUE(sent.valid);
        ASSERT_EQ(sent.pictures.size(), c.expected);
        if (c.expected >= 1) {
            EXPECT_TRUE(Holds({sent.pictures[0]}, 30, 40, red));
        }
        if (c.expected >= 2) {
            EXPECT_TRUE(Holds({sent.pictures[1]}, 200, 100, blue));
        }
        Quit();
    }
}

// The last of a few frames a separate capture client receives from the
// camera at 640 x 480 in `subtype`, converted back to 24 bits by the client.
class ClientPicture {
public:
    explicit ClientPicture(const wchar_t* subtype) {
        const std::wstring out = test::ClientOutputPath(L"qv_pictures");
        constexpr int kFrames = 3;
        test::ChildProcess client(L"capture_client.exe", std::wstring(L"size=640x480 subtype=") + subtype +
                                                             L" frames=3 save=1 timeout=30000 out=" + out);
        EXPECT_EQ(client.Wait(60000), 0) << "capture client";
        m_file = test::ReadFile(out + L"_0_0_" + std::to_wstring(kFrames - 1) + L".bmp");
        test::DeleteClientOutput(out);
        m_picture = DecodeBmpFile(std::span(reinterpret_cast<const uint8_t*>(m_file.data()), m_file.size()));
    }
    bool Received() const {
        return m_picture && m_picture->header.biWidth == 640 && std::abs(m_picture->header.biHeight) == 480 &&
               m_picture->header.biBitCount == 24;
    }
    // x, y from the top left, as red, green, blue.
    std::array<int, 3> At(int x, int y) const {
        if (!Received() || x < 0 || y < 0 || x >= 640 || y >= 480) return {-1, -1, -1};
        const size_t stride = (640 * 3 + 3) / 4 * 4;
        const int row = m_picture->header.biHeight > 0 ? 479 - y : y;
        const uint8_t* p = m_picture->bits.data() + stride * static_cast<size_t>(row) + static_cast<size_t>(x) * 3;
        return {p[2], p[1], p[0]};
    }

private:
    std::string m_file;
    std::optional<BmpPicture> m_picture;
};

bool Like(const std::array<int, 3>& seen, int red, int green, int blue) {
    // YUV layouts carry colour at half resolution and in studio range.
    return std::abs(seen[0] - red) <= 12 && std::abs(seen[1] - green) <= 12 && std::abs(seen[2] - blue) <= 12;
}

std::string Text(const std::array<int, 3>& colour) {
    return std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," + std::to_string(colour[2]);
}

// The logo on the camera, its top-left at left, top of a 640 x 480 picture
// (the canvas's own scale): the opaque green half, the half-transparent
// white half over the black of a camera with nothing playing, black around.
::testing::AssertionResult ClientShowsLogo(const ClientPicture& client, int left, int top) {
    if (!client.Received()) return ::testing::AssertionFailure() << "no picture received";
    const struct {
        int x, y;
        std::array<int, 3> colour;
    } points[] = {
        {left + 8, top + 15, {0, 255, 0}},
        {left + 30, top + 15, {128, 128, 128}},
        {left - 6, top + 15, {0, 0, 0}},
        {left + 8, top + kLogoHeight + 6, {0, 0, 0}},
    };
    for (const auto& point : points) {
        if (point.x < 0) continue;  // a logo at the left edge has nothing beside it
        const std::array<int, 3> seen = client.At(point.x, point.y);
        if (!Like(seen, point.colour[0], point.colour[1], point.colour[2]))
            return ::testing::AssertionFailure() << "at " << point.x << "," << point.y << ": " << Text(seen);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClientShowsNoLogo(const ClientPicture& client, int left, int top) {
    if (!client.Received()) return ::testing::AssertionFailure() << "no picture received";
    for (const POINT point : {POINT{left + 8, top + 15}, POINT{left + 30, top + 15}}) {
        const std::array<int, 3> seen = client.At(point.x, point.y);
        if (!Like(seen, 0, 0, 0)) return ::testing::AssertionFailure() << "at " << point.x << "," << point.y << ": " << Text(seen);
    }
    return ::testing::AssertionSuccess();
}

// The whole road: a logo placed with the real composer and the real pointer
// reaches a separate capture client blended at its place in every layout,
// over a black clip that keeps playing; after a restart the stored logo
// reaches it again with the first frame; "Remove" and "Clear" take it off
// the client's picture.
TEST_F(OverlayPictures, ASeparateClientReceivesThePictureInEveryLayoutUntilItIsRemoved) {
    const std::wstring clip = Fixture(L"black.avi");
    const std::wstring name = m_folder.Path().substr(m_folder.Path().rfind(L'\\') + 1);
    ASSERT_TRUE(test::RunOnHost("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=black:s=640x480:r=25:d=10 "
                                "-c:v mpeg4 -q:v 2 /tmp/" + std::string(name.begin(), name.end()) + "/black.avi"));
    test::ChildProcess playlist(L"store_playlist.exe", L"--repeat \"" + m_folder.Store() + L"\" \"" + clip + L"\"");
    ASSERT_EQ(playlist.Wait(), 0);
    BgraPicture logo{kLogoWidth, kLogoHeight, {}};
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x)
            logo.pixels.insert(logo.pixels.end(), x < kLogoWidth / 2 ? std::initializer_list<uint8_t>{0, 255, 0, 255}
                                                                     : std::initializer_list<uint8_t>{255, 255, 255, 128});
    const std::wstring png = PngFixture(L"client_logo.png", logo);
    Start(L"-autoplay");
    OpenComposer();
    InsertImage(png);
    ASSERT_TRUE(WaitFor([&] { return ChannelPictures().pictures.size() == 1; }));
    const POINT grab = OnScreen(10, 10);
    ASSERT_TRUE(PointerTo(grab));
    ASSERT_TRUE(PointerDown());
    ASSERT_TRUE(PointerTo({grab.x + 100, grab.y + 50}));
    ASSERT_TRUE(WaitFor([&] { return Holds(ChannelPictures().pictures, 100, 50, logo); }));
    ASSERT_TRUE(PointerUp());
    PressClose();
    for (const wchar_t* subtype : {L"RGB24", L"I420", L"YUY2"}) {
        SCOPED_TRACE(ui::Utf8(subtype));
        EXPECT_TRUE(ClientShowsLogo(ClientPicture(subtype), 100, 50));
    }

    // Stored at "Close", loaded at the start, and sent with the texts when
    // the clip starts.
    Restart(L"-autoplay");
    EXPECT_TRUE(ClientShowsLogo(ClientPicture(L"RGB24"), 100, 50)) << "after a restart";

    OpenComposer();
    ASSERT_TRUE(PointerTo(OnScreen(108, 65)));
    ASSERT_TRUE(PointerDown(3));
    ASSERT_TRUE(PointerUp(3));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = test::VisibleMenu()) != nullptr; }));
    Program::Keys(menu, {VK_DOWN, VK_RETURN});
    ASSERT_TRUE(WaitFor([] { return ChannelPictures().valid && ChannelPictures().pictures.empty(); }));
    EXPECT_TRUE(ClientShowsNoLogo(ClientPicture(L"I420"), 100, 50)) << "after Remove";

    InsertImage(png);
    ASSERT_TRUE(WaitFor([&] { return ChannelPictures().pictures.size() == 1; }));
    EXPECT_TRUE(ClientShowsLogo(ClientPicture(L"YUY2"), 0, 0)) << "inserted again";
    Press(L"Clear");
    ASSERT_TRUE(WaitFor([] { return ChannelPictures().valid && ChannelPictures().pictures.empty(); }));
    EXPECT_TRUE(ClientShowsNoLogo(ClientPicture(L"RGB24"), 0, 0)) << "after Clear";
    PressClose();
    Quit();
}

}  // namespace
}  // namespace qv
