// The camera as a separate client process receives it: this test program
// registers the module and writes into the product's channel, and
// capture_client.exe opens "Quorvelline" through the device enumerator and
// reports every frame it got, with its time stamps and pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "channel/overlay_picture_layer.h"
#include "channel/overlay_stream.h"
#include "channel/shared_bitmap_win.h"
#include "tests/support/capture_client_run_win.h"
#include "tests/support/child_process_win.h"
#include "tests/support/client_files_win.h"
#include "tests/support/frame_patterns.h"

namespace qv {
namespace {

using test::ChildProcess;
using test::ExecutableFolder;

struct Pixel {
    int b = 0, g = 0, r = 0;
};

struct ReceivedFrame {
    int camera = 0, run = 0, index = 0;
    long timeResult = 0;
    long long start = 0, stop = 0;
    long bytes = 0;
    int sync = 0;
    unsigned long long tick = 0;
};

struct ClientResult {
    long exitCode = -1;
    int width = 0, height = 0;
    long long avg = 0;
    std::string subtype;
    std::vector<ReceivedFrame> frames;
    std::string out;  // path prefix of the saved bitmaps, as this process opens them

    // Pixel x, y (from the top) of frame `index` of camera 0, run 0.
    std::vector<uint8_t> Bitmap(int index, int camera = 0, int run = 0) const {
        std::ifstream file(out + "_" + std::to_string(camera) + "_" + std::to_string(run) + "_" +
                               std::to_string(index) + ".bmp",
                           std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return bytes.size() > 54 ? std::vector<uint8_t>(bytes.begin() + 54, bytes.end()) : std::vector<uint8_t>();
    }
};

Pixel At(const std::vector<uint8_t>& bits, int width, int height, int x, int y) {
    const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    const size_t offset = stride * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * 3;
    if (offset + 3 > bits.size()) return Pixel{-1, -1, -1};
    return Pixel{bits[offset], bits[offset + 1], bits[offset + 2]};
}
bool IsBlack(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool Near(Pixel p, int r, int g, int b, int tolerance = 8) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

class CameraStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The module as an installation leaves it: registered in this prefix.
        HMODULE module = LoadLibraryW((ExecutableFolder() + L"Quorvelline.ax").c_str());
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
    }

    void SetUp() override {
        m_channel = std::make_unique<TSharedBitmap>(win::Wide(kChannelName), kFrameSectionSize, false);
        ASSERT_TRUE(m_channel->HasFrameView());
        Clear();
    }
    void TearDown() override { Clear(); }

    void Clear() {
        TSharedData empty{};
        m_channel->SetBuffer(nullptr, empty);
        m_channel->SetSharedSettings(TSharedSettings{});
        m_channel->SetTextOverlay({});
        m_channel->SetOverlayPictures(BuildPictureBlock({}, 0));
    }

    // A bottom-up 24-bit picture whose pixel (x, y from the top) is colour(x, y).
    void WritePicture(int width, int height, const std::function<Pixel(int, int)>& colour) {
        const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
        std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Pixel p = colour(x, y);
                uint8_t* target = pixels.data() + stride * static_cast<size_t>(height - 1 - y) + x * 3;
                target[0] = static_cast<uint8_t>(p.b);
                target[1] = static_cast<uint8_t>(p.g);
                target[2] = static_cast<uint8_t>(p.r);
            }
        TSharedData header{};
        header.BitmapSize = static_cast<int32_t>(pixels.size());
        DibHeader& dib = header.BitmapInfo.bmiHeader;
        dib.biSize = 40;
        dib.biWidth = width;
        dib.biHeight = height;
        dib.biPlanes = 1;
        dib.biBitCount = 24;
        dib.biSizeImage = static_cast<uint32_t>(pixels.size());
        m_channel->SetBuffer(pixels.data(), header);
    }
    void WriteSettings(int scaling, int aspect, bool grey = false, bool debug = false) {
        TSharedSettings settings{};
        settings.ScalingMethod = scaling;
        settings.Aspect = aspect;
        settings.GrayScale = grey;
        settings.Debug = debug;
        m_channel->SetSharedSettings(settings);
    }

    // Runs the client to its end; `arguments` as capture_client takes them.
    // The client names each of its steps on its error output, which ends up
    // in this test's: a client that hangs shows where.
    ClientResult RunClient(const std::wstring& arguments, DWORD timeoutMs = 90000) {
        const std::wstring out = test::ClientOutputPath(L"qv_camera");
        ChildProcess client(L"capture_client.exe", arguments + L" verbose=1 out=" + out);
        EXPECT_TRUE(client.Started()) << "error " << client.StartError();
        return ReadReport(out, client.Wait(timeoutMs));
    }

    // What a client wrote to `out`.txt, with its exit code.
    static ClientResult ReadReport(const std::wstring& out, long exitCode) {
        ClientResult result;
        result.exitCode = exitCode;
        result.out = std::string(out.begin(), out.end());
        std::ifstream report(result.out + ".txt");
        std::string line;
        while (std::getline(report, line)) {
            std::istringstream fields(line);
            std::string kind;
            fields >> kind;
            if (kind == "camera") {
                int camera = 0, width = 0, height = 0;
                long long avg = 0;
                std::string subtype;
                fields >> camera >> width >> height >> avg >> subtype;
                if (camera == 0) result.width = width, result.height = height, result.avg = avg, result.subtype = subtype;
            } else if (kind == "frame") {
                ReceivedFrame f;
                fields >> f.camera >> f.run >> f.index >> f.timeResult >> f.start >> f.stop >> f.bytes >> f.sync >> f.tick;
                result.frames.push_back(f);
            }
        }
        return result;
    }

    std::unique_ptr<TSharedBitmap> m_channel;
};

// One run's stamps as a capture device gives them: from the graph's stream
// time 0 on, only increasing, each one frame duration long.
void ExpectStampsOfARun(const std::vector<ReceivedFrame>& frames, long long duration) {
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].timeResult, S_OK);
        EXPECT_GE(frames[i].start, 0);
        EXPECT_EQ(frames[i].stop - frames[i].start, duration);
        if (i > 0) {
            EXPECT_GT(frames[i].start, frames[i - 1].start);
        }
    }
}

TEST_F(CameraStream, NoProducerGivesBlackFramesAtTheFormatsRate) {
    const ClientResult result = RunClient(L"frames=26 save=1");
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.frames.size(), 26u);
    EXPECT_EQ(result.width, 320);
    EXPECT_EQ(result.height, 240);
    ExpectStampsOfARun(result.frames, 400000);
    for (const ReceivedFrame& f : result.frames) {
        EXPECT_EQ(f.bytes, 230400);
        EXPECT_EQ(f.sync, 1);
    }
    const std::vector<uint8_t> bits = result.Bitmap(10);
    ASSERT_EQ(bits.size(), 230400u);
    EXPECT_TRUE(std::all_of(bits.begin(), bits.end(), [](uint8_t b) { return b == 0; }));
    // 25 intervals of 40 ms: never faster than the format's rate (the tick
    // counter's granularity allowed for); a loaded machine may only slow it,
    // which is no fault of the camera, so there is no bound the other way.
    const double interval =
        static_cast<double>(result.frames.back().tick - result.frames.front().tick) / (result.frames.size() - 1);
    EXPECT_GT(interval, 30.0);
}

// The worked fits of the frame geometry, on delivered pixels.
TEST_F(CameraStream, PictureIsFittedAsTheSettingsAsk) {
    const Pixel green{0, 200, 0}, white{255, 255, 255};
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight, scaling, aspect;
        const wchar_t* size;
        int width, height;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    // The source is white with its first eighth of columns green.
    const Case cases[] = {
        {"keep, bilinear: bars of 60 rows", 1280, 720, 3, 1, L"640x480", 640, 480,
         [&](const std::vector<uint8_t>& bits) {
             EXPECT_TRUE(IsBlack(At(bits, 640, 480, 320, 59)));
             EXPECT_TRUE(Near(At(bits, 640, 480, 320, 60), 255, 255, 255));
             EXPECT_TRUE(Near(At(bits, 640, 480, 320, 419), 255, 255, 255));
             EXPECT_TRUE(IsBlack(At(bits, 640, 480, 320, 420)));
         }},
        {"keep, stretch mode: rectangle 0, 60, 640, 420", 1280, 720, 0, 1, L"640x480", 640, 480,
         [&](const std::vector<uint8_t>& bits) {
             EXPECT_TRUE(IsBlack(At(bits, 640, 480, 320, 59)));
             EXPECT_TRUE(Near(At(bits, 640, 480, 320, 60), 255, 255, 255, 0));
             EXPECT_TRUE(Near(At(bits, 640, 480, 320, 419), 255, 255, 255, 0));
             EXPECT_TRUE(IsBlack(At(bits, 640, 480, 320, 420)));
         }},
        {"crop, bilinear: starts at x = -106", 1280, 720, 3, 2, L"640x480", 640, 480,
         [&](const std::vector<uint8_t>& bits) {
             // The green eighth is 106.6 columns wide and starts 106 columns left of the picture.
             EXPECT_GT(At(bits, 640, 480, 0, 0).g, At(bits, 640, 480, 0, 0).r);
             EXPECT_TRUE(Near(At(bits, 640, 480, 3, 240), 255, 255, 255));
             EXPECT_TRUE(Near(At(bits, 640, 480, 639, 0), 255, 255, 255));
             EXPECT_TRUE(Near(At(bits, 640, 480, 320, 479), 255, 255, 255));
         }},
        {"keep, 720 x 576 into 320 x 240: bars of 10 columns", 720, 576, 3, 1, L"320x240", 320, 240,
         [&](const std::vector<uint8_t>& bits) {
             EXPECT_TRUE(IsBlack(At(bits, 320, 240, 9, 120)));
             EXPECT_TRUE(Near(At(bits, 320, 240, 10, 120), 0, 200, 0));
             EXPECT_TRUE(Near(At(bits, 320, 240, 309, 120), 255, 255, 255));
             EXPECT_TRUE(IsBlack(At(bits, 320, 240, 310, 120)));
         }},
        {"stretch, nearest", 640, 480, 5, 0, L"320x240", 320, 240,
         [&](const std::vector<uint8_t>& bits) {
             EXPECT_TRUE(Near(At(bits, 320, 240, 0, 0), 0, 200, 0, 0));
             EXPECT_TRUE(Near(At(bits, 320, 240, 39, 239), 0, 200, 0, 0));
             EXPECT_TRUE(Near(At(bits, 320, 240, 40, 0), 255, 255, 255, 0));
         }},
        // The one offered size whose rows need padding (3126 bytes of
        // pixels, 3128 a row): a row laid out without it shifts every row
        // below by two bytes more, which shows at the right edge and at the
        // green edge of the last rows.
        {"stretch, nearest, 1042 x 768 as it is", 1042, 768, 5, 0, L"1042x768", 1042, 768,
         [&](const std::vector<uint8_t>& bits) {
             ASSERT_EQ(bits.size(), 3128u * 768u);
             for (const int y : {0, 383, 767}) {
                 SCOPED_TRACE(y);
                 EXPECT_TRUE(Near(At(bits, 1042, 768, 129, y), 0, 200, 0, 0));
                 EXPECT_TRUE(Near(At(bits, 1042, 768, 130, y), 255, 255, 255, 0));
                 EXPECT_TRUE(Near(At(bits, 1042, 768, 1040, y), 255, 255, 255, 0));
                 EXPECT_TRUE(Near(At(bits, 1042, 768, 1041, y), 255, 255, 255, 0));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sourceWidth = c.sourceWidth;
        WritePicture(c.sourceWidth, c.sourceHeight,
                     [&](int x, int) { return x < sourceWidth / 8 ? green : white; });
        WriteSettings(c.scaling, c.aspect);
        const ClientResult result = RunClient(std::wstring(L"frames=2 save=1 size=") + c.size);
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(result.width, c.width);
        const std::vector<uint8_t> bits = result.Bitmap(1);
        ASSERT_FALSE(bits.empty());
        c.check(bits);
    }
}

TEST_F(CameraStream, GreyDiagnosticLinesAndOverlayTexts) {
    // Red on the left half, black on the right.
    WritePicture(640, 480, [](int x, int) { return x < 320 ? Pixel{0, 0, 255} : Pixel{}; });
    WriteSettings(0, 0, true, true);
    OverlayItem item{u"MMMM", u"Arial", 24, 0x00FFFF00 /* cyan */, 480, 360};
    m_channel->SetTextOverlay(BuildOverlayStream(std::vector<OverlayItem>{item}));

    const ClientResult result = RunClient(L"frames=2 save=1 size=640x480");
    ASSERT_EQ(result.exitCode, 0);
    const std::vector<uint8_t> bits = result.Bitmap(1);
    ASSERT_FALSE(bits.empty());
    EXPECT_TRUE(Near(At(bits, 640, 480, 100, 300), 76, 76, 76, 0));
    EXPECT_TRUE(IsBlack(At(bits, 640, 480, 500, 100)));

    // Red diagnostic text at x = 10, lines from y = 15 to about 75; cyan text
    // around the overlay item's centre (480, 360); nothing coloured elsewhere.
    int red = 0, cyan = 0, strayRed = 0, strayCyan = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Pixel p = At(bits, 640, 480, x, y);
            const bool isRed = p.r > 128 && p.g < 64 && p.b < 64;
            const bool isCyan = p.g > 128 && p.b > 128 && p.r < 64;
            const bool inLines = x >= 8 && x < 300 && y >= 12 && y < 80;
            const bool inItem = x >= 380 && x < 580 && y >= 330 && y < 390;
            red += isRed && inLines;
            strayRed += isRed && !inLines;
            cyan += isCyan && inItem;
            strayCyan += isCyan && !inItem;
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(strayRed, 0);
    EXPECT_GT(cyan, 100);
    EXPECT_EQ(strayCyan, 0);
}

// Browsers and call programs take I420 or YUY2 when a camera offers them:
// every layout, at a 4:3 and a 16:9 size, carries the picture RGB24 carries.
// At 640 x 480 the picture needs no fitting, which the camera takes as a
// copy (RGB24) or converts straight from the channel's frame.
// The client turns each frame back into 24 bits; chroma is shared by 2 x 2
// (I420) or 2 x 1 (YUY2) pixels, so colours are compared inside areas and
// the text by where it lies.
TEST_F(CameraStream, EveryLayoutCarriesThePicture) {
    // Red on the left half, blue on the right, a cyan text in the lower right quarter.
    WritePicture(640, 480, [](int x, int) { return x < 320 ? Pixel{0, 0, 255} : Pixel{255, 0, 0}; });
    OverlayItem item{u"MMMM", u"Arial", 24, 0x00FFFF00 /* cyan */, 480, 360};
    m_channel->SetTextOverlay(BuildOverlayStream(std::vector<OverlayItem>{item}));

    // Where the letters' pixels lie, and how many there are.
    struct Text {
        double x = 0, y = 0;
        int pixels = 0;
    };
    const auto textOf = [](const std::vector<uint8_t>& bits, int width, int height) {
        Text text;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Pixel p = At(bits, width, height, x, y);
                // Green is what sets the letters apart from both halves; red
                // and blue of thin strokes take colour from their neighbours.
                if (p.g > 128) text.x += x, text.y += y, ++text.pixels;
            }
        if (text.pixels) text.x /= text.pixels, text.y /= text.pixels;
        return text;
    };
    const struct {
        const char* subtype;
        long bytesPerFourPixels;
    } layouts[] = {{"RGB24", 12}, {"I420", 6}, {"YUY2", 8}};

    for (const auto& [size, width, height] : {std::tuple{L"640x480", 640, 480}, std::tuple{L"1280x720", 1280, 720}}) {
        WriteSettings(3, 0);
        Text reference;
        for (const auto& layout : layouts) {
            SCOPED_TRACE(testing::Message() << layout.subtype << " " << width << "x" << height);
            const std::wstring subtype(layout.subtype, layout.subtype + std::strlen(layout.subtype));
            const ClientResult result = RunClient(L"frames=2 save=1 size=" + std::wstring(size) + L" subtype=" + subtype);
            ASSERT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.subtype, layout.subtype);
            ASSERT_EQ(result.frames.size(), 2u);
            EXPECT_EQ(result.frames[1].bytes, width * height / 4 * layout.bytesPerFourPixels);
            const std::vector<uint8_t> bits = result.Bitmap(1);
            ASSERT_EQ(bits.size(), static_cast<size_t>(width * height * 3));
            for (const int y : {height / 4, height / 2, height - 2})
                for (const int x : {width / 8, width / 2 - 4, width / 2 + 4}) {
                    const Pixel p = At(bits, width, height, x, y);
                    EXPECT_TRUE(x < width / 2 ? Near(p, 255, 0, 0, 2) : Near(p, 0, 0, 255, 2))
                        << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
                }
            const Text text = textOf(bits, width, height);
            EXPECT_GT(text.x, width * 0.6);
            EXPECT_GT(text.y, height * 0.6);
            if (layout.bytesPerFourPixels == 12) {
                reference = text;
                EXPECT_GT(text.pixels, 50);
            } else {
                // The same letters at the same place: shared chroma only moves their edges.
                EXPECT_NEAR(text.x, reference.x, 1.5);
                EXPECT_NEAR(text.y, reference.y, 1.5);
                EXPECT_NEAR(text.pixels, reference.pixels, reference.pixels * 0.4);
            }
        }
    }

    // Grey in the YUV layouts: neutral chroma, the grey of each half.
    WriteSettings(3, 0, true);
    m_channel->SetTextOverlay({});
    for (const wchar_t* subtype : {L"I420", L"YUY2"}) {
        SCOPED_TRACE(testing::Message() << std::string(subtype, subtype + wcslen(subtype)));
        const ClientResult result = RunClient(std::wstring(L"frames=2 save=1 size=640x480 subtype=") + subtype);
        ASSERT_EQ(result.exitCode, 0);
        const std::vector<uint8_t> bits = result.Bitmap(1);
        EXPECT_TRUE(Near(At(bits, 640, 480, 100, 240), 76, 76, 76, 1));
        EXPECT_TRUE(Near(At(bits, 640, 480, 500, 240), 28, 28, 28, 1));
    }
}

// Bars in the YUV layouts are exact black, also where the picture before
// covered them: one client reads a 16:9 picture filling its 16:9 frame,
// then a 4:3 picture, which leaves bars of 160 columns at each side.
TEST_F(CameraStream, YuvBarsAreExactBlackWhereAnEarlierPictureWas) {
    const auto white = [](int, int) { return Pixel{255, 255, 255}; };
    const auto exactBlack = [](test::Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; };
    WriteSettings(3, 1);  // bilinear, keep the aspect
    for (const wchar_t* subtype : {L"I420", L"YUY2"}) {
        SCOPED_TRACE(testing::Message() << std::string(subtype, subtype + wcslen(subtype)));
        WritePicture(1280, 720, white);
        test::Client client(L"1280x720", L"capture_client.exe", std::wstring(L"subtype=") + subtype);
        ASSERT_TRUE(client.Started());
        ASSERT_TRUE(client.Frames(2));
        WritePicture(640, 480, white);
        // The second frame to arrive from now on was made after the write.
        client.CountFromNow();
        ASSERT_TRUE(client.Frames(2));
        const std::vector<test::ClientFrame> frames = client.Stop();
        ASSERT_GE(frames.size(), 4u);
        EXPECT_TRUE(test::Like(frames.front().probes[test::kLeftEdge], {255, 255, 255}))
            << "no picture at the edge first";
        const test::ProbeSamples& last = frames.back().probes;
        EXPECT_TRUE(exactBlack(last[test::kLeftEdge]))
            << last[test::kLeftEdge].r << " " << last[test::kLeftEdge].g << " " << last[test::kLeftEdge].b;
        EXPECT_TRUE(test::Like(last[test::kLeft], {255, 255, 255}));
        EXPECT_TRUE(test::Like(last[test::kRight], {255, 255, 255}));
    }
}

// A logo on the composer's canvas reaches every layout at the place texts
// would take: a 64 x 48 picture, its left half opaque yellow, its right half
// green at alpha 128, centred on the canvas, over a grey picture with the
// grey setting on (pictures come after grey: they keep their colour) and
// under a small cyan text at its centre (texts come after pictures).
TEST_F(CameraStream, OverlayPicturesReachEveryLayoutBlendedWhereTheComposerPutThem) {
    WritePicture(640, 480, [](int, int) { return Pixel{100, 100, 100}; });
    OverlayPicture logo{288, 216, {64, 48, {}}};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            logo.picture.pixels.insert(logo.picture.pixels.end(),
                                       x < 32 ? std::initializer_list<uint8_t>{0, 255, 255, 255}
                                              : std::initializer_list<uint8_t>{0, 255, 0, 128});
    m_channel->SetOverlayPictures(BuildPictureBlock(std::vector{logo}, 0));
    OverlayItem text{u"II", u"Arial", 12, 0x00FFFF00 /* cyan */, 320, 240};
    m_channel->SetTextOverlay(BuildOverlayStream(std::vector<OverlayItem>{text}));
    // Green at 128 over grey 100: (255 x 128 + 100 x 127) / 255 = 178, the
    // others 100 x 127 / 255 = 50.
    const Pixel opaque{0, 255, 255}, blended{50, 178, 50}, grey{100, 100, 100};

    for (const auto& [size, width, height] : {std::tuple{L"640x480", 640, 480}, std::tuple{L"1280x720", 1280, 720}}) {
        WriteSettings(3, 0, true);
        const PicturePlace place = PlaceOverlayPicture(logo, width, height);
        const int left = static_cast<int>(place.left), top = static_cast<int>(place.top);
        for (const wchar_t* subtype : {L"RGB24", L"I420", L"YUY2"}) {
            SCOPED_TRACE(testing::Message() << std::string(subtype, subtype + wcslen(subtype)) << " " << width << "x"
                                            << height);
            const ClientResult result =
                RunClient(std::wstring(L"frames=2 save=1 size=") + size + L" subtype=" + subtype);
            ASSERT_EQ(result.exitCode, 0);
            const std::vector<uint8_t> bits = result.Bitmap(1);
            ASSERT_EQ(bits.size(), static_cast<size_t>(width * height * 3));
            const struct {
                int x, y;
                Pixel expected;
            } points[] = {
                {left + place.width / 4, top + place.height / 4, opaque},
                {left + place.width * 3 / 4, top + place.height / 4, blended},
                {left + place.width / 4, top + place.height * 7 / 8, opaque},
                {left + 2, top + 2, opaque},
                {left + place.width - 3, top + place.height - 3, blended},
                {left - 3, top + place.height / 2, grey},
                {left + place.width + 2, top + place.height / 2, grey},
                {left + place.width / 2, top - 3, grey},
                {left + place.width / 2, top + place.height + 2, grey},
            };
            for (const auto& point : points) {
                const Pixel p = At(bits, width, height, point.x, point.y);
                EXPECT_TRUE(Near(p, point.expected.r, point.expected.g, point.expected.b, 4))
                    << point.x << "," << point.y << ": " << p.r << " " << p.g << " " << p.b;
            }
            int cyan = 0;
            for (int y = top; y < top + place.height; ++y)
                for (int x = left; x < left + place.width; ++x) {
                    const Pixel p = At(bits, width, height, x, y);
                    cyan += p.b > 160 && p.r < 96;
                }
            EXPECT_GT(cyan, 5) << "the text lies over the picture";
        }
    }

    // Without a text, at the frame's own size, a YUV sample is converted
    // straight from the frame: grey and the picture are drawn there.
    m_channel->SetTextOverlay({});
    for (const wchar_t* subtype : {L"I420", L"YUY2"}) {
        SCOPED_TRACE(testing::Message() << std::string(subtype, subtype + wcslen(subtype)) << " without a text");
        const ClientResult result = RunClient(std::wstring(L"frames=2 save=1 size=640x480 subtype=") + subtype);
        ASSERT_EQ(result.exitCode, 0);
        const std::vector<uint8_t> bits = result.Bitmap(1);
        for (const auto& [x, y, expected] : {std::tuple{300, 230, opaque}, std::tuple{340, 250, blended},
                                             std::tuple{280, 240, grey}}) {
            const Pixel p = At(bits, 640, 480, x, y);
            EXPECT_TRUE(Near(p, expected.r, expected.g, expected.b, 4))
                << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
        }
    }

    // Taken away: the grey picture alone.
    m_channel->SetOverlayPictures(BuildPictureBlock({}, 0));
    const ClientResult result = RunClient(L"frames=2 save=1 size=640x480");
    ASSERT_EQ(result.exitCode, 0);
    const std::vector<uint8_t> bits = result.Bitmap(1);
    const Pixel p = At(bits, 640, 480, 300, 230);
    EXPECT_TRUE(Near(p, 100, 100, 100, 0)) << p.r << " " << p.g << " " << p.b;
}

// Each run's stamps are stream times of the client's graph: they start again
// near 0 after a stop and run on from there.
TEST_F(CameraStream, TimeStampsRestartAfterStopAndNoDurationMeansTheDefault) {
    ClientResult result = RunClient(L"frames=4 runs=2 size=320x240");
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.frames.size(), 8u);
    const std::vector<ReceivedFrame> first(result.frames.begin(), result.frames.begin() + 4);
    const std::vector<ReceivedFrame> second(result.frames.begin() + 4, result.frames.end());
    ExpectStampsOfARun(first, 400000);
    ExpectStampsOfARun(second, 400000);
    EXPECT_EQ(second.front().run, 1);
    EXPECT_LT(second.front().start, first.back().start);

    // A duration of 0 names no rate: the camera streams at its default one
    // instead of as fast as it can with every stamp 0.
    result = RunClient(L"frames=5 avg=0 size=320x240");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.avg, 400000);
    ExpectStampsOfARun(result.frames, 400000);
}

// The client gets the rate it asked for, not less: about three seconds at 25,
// 30 and 60 frames per second. The pacing keeps a schedule, so delays do not
// add up: each frame goes out in a slot of its own, one frame duration after
// the last, and a slot that a busy machine missed is skipped (its stamp, the
// time the frame was made, shows the gap). A frame's lateness is its arrival
// minus the moment of its slot; single frames may come late on a loaded
// machine, what must not happen is that lateness adds up. Tolerances: the
// median lateness of the last ten frames exceeds that of ten frames after
// start-up by at most one frame interval plus 20 ms, so the rate over the run
// is the asked one within about 2%. The old pacing, which let delays add up,
// gave 28.3 instead of 30: 170 ms more lateness after three seconds.
TEST_F(CameraStream, DeliversTheAskedFrameRate) {
    constexpr size_t kWarmUp = 5, kSpan = 10;
    const auto medianLateness = [](const std::vector<ReceivedFrame>& frames, size_t from, long long avg) {
        // Each frame's slot since the first, skipped slots counted.
        std::vector<long long> slot(frames.size(), 0);
        for (size_t i = 1; i < frames.size(); ++i)
            slot[i] = slot[i - 1] + std::max<long long>(1, std::llround(static_cast<double>(frames[i].start -
                                                                                          frames[i - 1].start) /
                                                                      static_cast<double>(avg)));
        std::vector<double> lateness;
        for (size_t i = from; i < from + kSpan; ++i)
            lateness.push_back(static_cast<double>(frames[i].tick - frames[0].tick) -
                               static_cast<double>(slot[i]) * static_cast<double>(avg) / 10'000.0);
        std::sort(lateness.begin(), lateness.end());
        return lateness[kSpan / 2];
    };
    for (const int fps : {25, 30, 60}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        const long long avg = (10'000'000LL + fps / 2) / fps;
        const size_t frames = kWarmUp + 3 * static_cast<size_t>(fps);
        const ClientResult result =
            RunClient(L"size=320x240 avg=" + std::to_wstring(avg) + L" frames=" + std::to_wstring(frames));
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(result.avg, avg);
        ASSERT_EQ(result.frames.size(), frames);
        ExpectStampsOfARun(result.frames, avg);
        const double early = medianLateness(result.frames, kWarmUp, avg);
        const double late = medianLateness(result.frames, frames - kSpan, avg);
        EXPECT_LE(late - early, avg / 10'000.0 + 20.0) << "early " << early << " ms, late " << late << " ms";
    }
}

// Pictures written faster than the camera takes them: each frame carries the
// picture the channel holds when the frame is made, never one queued from
// before. Forty pictures of the two clips' patterns are written in a row,
// the test pattern last. The streaming thread makes a frame only after the
// one before it has arrived, so the second frame to arrive after the
// writes was made after all of them: it, and every frame after it, shows
// the last picture, however long the writes took.
TEST_F(CameraStream, OnlyTheNewestPictureIsDelivered) {
    WritePicture(64, 48, [](int, int) { return Pixel{}; });
    test::Client client(L"320x240");
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Frames(1));
    const auto leftRight = [](int x, int) { return x < 32 ? Pixel{0, 0, 255} : Pixel{255, 0, 0}; };
    const auto topBottom = [](int, int y) { return y < 24 ? Pixel{0, 255, 0} : Pixel{255, 255, 255}; };
    for (int i = 0; i < 40; ++i) WritePicture(64, 48, i % 2 ? std::function<Pixel(int, int)>(leftRight) : topBottom);
    WritePicture(64, 48, [](int x, int y) {
        const test::Rgb c = y < 24 ? (x < 32 ? test::kPatternTopLeft : test::kPatternTopRight)
                                   : (x < 32 ? test::kPatternBottomLeft : test::kPatternBottomRight);
        return Pixel{c.b, c.g, c.r};
    });
    client.CountFromNow();
    ASSERT_TRUE(client.Frames(2));
    const std::vector<test::ClientFrame> frames = client.Stop();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(test::Classify(frames.front().probes), 'K');
    EXPECT_EQ(test::Classify(frames.back().probes), 'Q') << "a frame after the writes showed an older picture";
}

TEST_F(CameraStream, HostileChannelContentNeverHarmsTheClient) {
    // What the client must see at two points of a 320 x 240 frame, the
    // upper and the lower quarter: a colour, or black.
    struct Case {
        const char* what;
        std::function<void(TSharedData&)> header;
        int32_t pixelBytes;
        uint8_t fill;
        Pixel upper, lower;
    };
    auto base = [](TSharedData& h, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
        h.BitmapInfo.bmiHeader.biSize = 40;
        h.BitmapInfo.bmiHeader.biWidth = width;
        h.BitmapInfo.bmiHeader.biHeight = height;
        h.BitmapInfo.bmiHeader.biPlanes = 1;
        h.BitmapInfo.bmiHeader.biBitCount = bits;
        h.BitmapInfo.bmiHeader.biCompression = compression;
    };
    const Pixel black{}, white{255, 255, 255}, green{0, 255, 0};
    constexpr int32_t k16 = 64 * 2 * 48;  // a whole 64 x 48 frame of 16 bits
    const Case cases[] = {
        {"size larger than any channel's picture", [&](TSharedData& h) { base(h, 4000, 4000, 24); }, 1000, 0xFF,
         black, black},
        {"absurd dimensions", [&](TSharedData& h) { base(h, INT32_MAX, INT32_MIN, 24); }, 1000, 0xFF, black, black},
        {"negative width", [&](TSharedData& h) { base(h, -64, 48, 24); }, 64 * 48 * 3, 0xFF, black, black},
        {"odd bit count", [&](TSharedData& h) { base(h, 64, 48, 7); }, 64 * 48 * 3, 0xFF, black, black},
        {"run-length compressed", [&](TSharedData& h) { base(h, 64, 48, 8, 1); }, 64 * 48, 0, black, black},
        {"24 bits with bit fields", [&](TSharedData& h) { base(h, 64, 48, 24, 3); }, 64 * 48 * 3, 0xFF, black, black},
        {"16 bits, 5-5-5", [&](TSharedData& h) { base(h, 64, 48, 16); }, k16, 0xFF, white, white},
        {"16 bits, 5-6-5 bit fields",
         [&](TSharedData& h) { base(h, 64, 48, 16, 3), h.BitmapInfo.bmiColors[0] = 0xF800; }, k16, 0xFF, white, white},
        {"16 bits, bit fields of no known layout",
         [&](TSharedData& h) { base(h, 64, 48, 16, 3), h.BitmapInfo.bmiColors[0] = 0x00FF; }, k16, 0xFF, black, black},
        {"16 bits, half the rows: the bottom half only",
         [&](TSharedData& h) { base(h, 64, 48, 16, 3), h.BitmapInfo.bmiColors[0] = 0xF800; }, k16 / 2, 0xFF, black,
         white},
        {"16 bits top-down, half the rows: the top half only", [&](TSharedData& h) { base(h, 64, -48, 16); }, k16 / 2,
         0xFF, white, black},
        {"8 bits, colour table claimed far longer than the header",
         [&](TSharedData& h) {
             base(h, 64, 48, 8);
             h.BitmapInfo.bmiHeader.biClrUsed = 0xFFFFFFFF;
             h.BitmapInfo.bmiColors[0] = 0x0000FF00;
         },
         64 * 48, 0, green, green},
        {"8 bits, colours past the header's one entry",
         [&](TSharedData& h) { base(h, 64, 48, 8), h.BitmapInfo.bmiColors[0] = 0x0000FF00; }, 64 * 48, 0x80, black,
         black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSharedData header{};
        c.header(header);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.pixelBytes), c.fill);
        header.BitmapSize = c.pixelBytes;
        m_channel->SetBuffer(pixels.data(), header);
        WriteSettings(0, 0);
        const ClientResult result = RunClient(L"frames=2 save=1");
        ASSERT_EQ(result.exitCode, 0);
        const std::vector<uint8_t> bits = result.Bitmap(1);
        ASSERT_EQ(bits.size(), 230400u);
        const Pixel upper = At(bits, 320, 240, 160, 60), lower = At(bits, 320, 240, 160, 180);
        EXPECT_TRUE(Near(upper, c.upper.r, c.upper.g, c.upper.b, 0)) << upper.r << " " << upper.g << " " << upper.b;
        EXPECT_TRUE(Near(lower, c.lower.r, c.lower.g, c.lower.b, 0)) << lower.r << " " << lower.g << " " << lower.b;
    }

    // Overlay streams of any content, over a real picture.
    WritePicture(64, 48, [](int, int) { return Pixel{40, 40, 40}; });
    std::vector<uint8_t> garbage(100000);
    uint32_t state = 12345;
    for (auto& b : garbage) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    const std::vector<std::vector<uint8_t>> streams = {
        garbage,
        BuildOverlayStream(std::vector<OverlayItem>{{u"huge", u"Arial", INT32_MAX, 255, INT32_MIN, INT32_MAX}}),
        BuildOverlayStream(std::vector<OverlayItem>{{std::u16string(50000, u'W'), std::u16string(200, u'F'), 72, -1, 0, 0}}),
        {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
    };
    for (const auto& stream : streams) {
        m_channel->SetTextOverlay(stream);
        const ClientResult result = RunClient(L"frames=3");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.frames.size(), 3u);
    }
}

// A producer killed in the middle of writing a frame, while it owns the
// channel's mutex: the clients go on receiving frames (each run of the
// client has its time-out for all of them), and the next producer reaches
// them.
TEST_F(CameraStream, ProducerKilledMidFrameNeitherStopsClientsNorTheNextProducer) {
    WritePicture(64, 48, [](int, int) { return Pixel{0, 0, 255}; });
    const std::wstring signal = L"QvCameraFrame" + std::to_wstring(GetCurrentProcessId());
    win::UniqueHandle frameEvent(CreateEventW(nullptr, FALSE, FALSE, signal.c_str()));
    const std::wstring name = win::Wide(kChannelName);
    win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, (name + L"PeerReady").c_str()));
    ResetEvent(ready.Get());

    const std::wstring out = test::ClientOutputPath(L"qv_killed");
    const std::wstring stop = L"QvCameraStop" + std::to_wstring(GetCurrentProcessId());
    win::UniqueHandle stopEvent(CreateEventW(nullptr, TRUE, FALSE, stop.c_str()));
    ChildProcess client(L"capture_client.exe", L"frames=100000 timeout=120000 save=1 signal=" + signal +
                                                   L" stop=" + stop + L" out=" + out);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(WaitForSingleObject(frameEvent.Get(), 60000), WAIT_OBJECT_0);

    ChildProcess producer(L"channel_peer.exe", L"stall " + name + L" 3");
    ASSERT_EQ(WaitForSingleObject(ready.Get(), 20000), WAIT_OBJECT_0);
    producer.Kill();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(WaitForSingleObject(frameEvent.Get(), 60000), WAIT_OBJECT_0);
    WritePicture(64, 48, [](int, int) { return Pixel{0, 255, 0}; });
    // The second frame to arrive from now on was made after the write.
    ResetEvent(frameEvent.Get());
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(frameEvent.Get(), 60000), WAIT_OBJECT_0);
    SetEvent(stopEvent.Get());
    const ClientResult result = ReadReport(out, client.Wait(60000));
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_GE(result.frames.size(), 17u);
    EXPECT_TRUE(Near(At(result.Bitmap(static_cast<int>(result.frames.size()) - 1), 320, 240, 160, 120), 0, 255, 0, 0));
}

TEST_F(CameraStream, TwoCamerasInOneProcessAndBothPinCategories) {
    WritePicture(64, 48, [](int, int) { return Pixel{0, 0, 255}; });
    ClientResult result = RunClient(L"frames=10 save=1 cameras=2 size=320x240 size2=640x480");
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.frames.size(), 20u);
    EXPECT_TRUE(Near(At(result.Bitmap(9, 0), 320, 240, 160, 120), 255, 0, 0, 0));
    EXPECT_TRUE(Near(At(result.Bitmap(9, 1), 640, 480, 600, 400), 255, 0, 0, 0));

    for (const wchar_t* builder : {L"builder=capture", L"builder=preview", L"builder=direct"}) {
        result = RunClient(std::wstring(L"frames=3 ") + builder);
        EXPECT_EQ(result.exitCode, 0) << std::string(builder, builder + wcslen(builder));
    }

    // A client that changes the format after connecting gets the new size.
    // Connected directly: a reconnection renegotiates only the pin's own
    // link, so behind a Smart Tee the tee's outputs would keep the old size.
    result = RunClient(L"frames=3 builder=direct reformat=640x480");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.width, 640);
    EXPECT_EQ(result.frames.back().bytes, 921600);
}

}  // namespace
}  // namespace qv
