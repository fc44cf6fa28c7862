/*
 * Checks how the main window's settings are read from and written to INI text. SettingsIni turns
 * text or bytes into sections and keys, LoadSettings picks the known keys out of it with their
 * defaults, and SaveSettings writes them back into the same object. That shared object is what
 * carries unknown keys from a load to the next save. The last test covers byte input and output,
 * where a byte order mark or a given code page decides the encoding.
 */
#include <gtest/gtest.h>

#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"

namespace qv::store {
namespace {

using text::Windows1250;
using text::Windows1252;

// 111 and 222 are the fallback left and top; being unlikely values, they show in a test when a
// position was not taken from the text.
MainWindowSettings Load(std::string_view iniText) {
    return LoadSettings(SettingsIni::FromText(iniText), 111, 222);
}

TEST(LoadSettings, MissingEntryGivesTheDesignDefaults) {
    const MainWindowSettings s = Load("");
    EXPECT_EQ(s.left, 111);
    EXPECT_EQ(s.top, 222);
    EXPECT_EQ(s.aspect, AspectMode::kKeepAspectRatio);
    EXPECT_EQ(s.scaling, ScalingMethod::kNearestNeighbor);
    EXPECT_TRUE(s.preview);
    EXPECT_FALSE(s.grayScale || s.minimized || s.repeatFile || s.repeatPlaylist);
}

TEST(LoadSettings, RadioGroupsFollowTheLoadOrder) {
    const struct {
        const char* ini;
        std::optional<AspectMode> aspect;
        std::optional<ScalingMethod> scaling;
    } cases[] = {
        {"[SETTINGS]\nStrechvideo=1\nKeepAspectRatio=1\n", AspectMode::kStrechvideo, ScalingMethod::kNearestNeighbor},
        {"[SETTINGS]\nKeepAspectRatio=1\nStrechvideo=1\nCropvideo=1\n", AspectMode::kCropvideo,
         ScalingMethod::kNearestNeighbor},
        {"[SETTINGS]\nKeepAspectRatio=0\nStrechvideo=0\nCropvideo=0\n", std::nullopt, ScalingMethod::kNearestNeighbor},
        // "NearestNeighbor" missing: its default 1 comes after "Bilinear".
        {"[SETTINGS]\nBilinear=1\n", AspectMode::kKeepAspectRatio, ScalingMethod::kNearestNeighbor},
        {"[SETTINGS]\nBilinear=1\nNearestNeighbor=0\n", AspectMode::kKeepAspectRatio, ScalingMethod::kBilinear},
        {"[SETTINGS]\nHighQualityBicubic=1\nDefault=1\n", AspectMode::kKeepAspectRatio,
         ScalingMethod::kHighQualityBicubic},
        {"[SETTINGS]\nNearestNeighbor=0\n", AspectMode::kKeepAspectRatio, std::nullopt},
        // Letter case of section and key names does not matter.
        {"[settings]\nkeepaspectratio=0\nCROPVIDEO=1\nnearestneighbor=0\nlowquality=1\n", AspectMode::kCropvideo,
         ScalingMethod::kLowQuality},
        // Not numbers: each key takes its default.
        {"[SETTINGS]\nKeepAspectRatio=yes\nStrechvideo=true\nNearestNeighbor=\nBicubic=1.0\n",
         AspectMode::kKeepAspectRatio, ScalingMethod::kNearestNeighbor},
        // Any integer other than 0 is true.
        {"[SETTINGS]\nCropvideo=-7\nBicubic= 2 \nNearestNeighbor=0\n", AspectMode::kCropvideo, ScalingMethod::kBicubic},
    };
    for (const auto& c : cases) {
        // The keys of a group are read in a fixed order and a later true one replaces an earlier
        // one, whatever their order in the file: with Strechvideo=1 written before
        // KeepAspectRatio=1 the result is still kStrechvideo. A group without a true key has no
        // value, which happens only when the key that defaults to 1 is set to 0.
        const MainWindowSettings s = Load(c.ini);
        EXPECT_EQ(s.aspect, c.aspect) << c.ini;
        EXPECT_EQ(s.scaling, c.scaling) << c.ini;
    }
}

TEST(LoadSettings, PositionAndIndependentItems) {
    const MainWindowSettings s =
        Load("[SETTINGS]\r\nLeft=-1900\r\nTop=abc\r\nGrayScale=1\r\nPreview=0\r\nMinimized=1\r\n"
             "RepeatFile=1\r\nRepeatPlaylist=1\r\n");
    EXPECT_EQ(s.left, -1900);  // a monitor that is gone is no reason to move
    EXPECT_EQ(s.top, 222);
    EXPECT_TRUE(s.grayScale && s.minimized && s.repeatFile && s.repeatPlaylist);
    EXPECT_FALSE(s.preview);
    EXPECT_EQ(Load("[SETTINGS]\nLeft=99999999999\n").left, 111);  // beyond 32 bits is not a number
}

TEST(SaveSettings, WritesTheKeysInTableOrder) {
    SettingsIni ini;
    // A key that is already there, and is not one of the window's settings, must stay first, with
    // the new ones added after it.
    ini.WriteString(kSettingsSection, "LANGUAGE", "Polski");
    MainWindowSettings s;
    s.left = 5;
    s.top = -6;
    s.aspect = AspectMode::kCropvideo;
    s.scaling = ScalingMethod::kHighQualityBilinear;
    s.repeatPlaylist = true;
    // The unselected keys of a group are written as 0 and not left out. Without NearestNeighbor=0
    // a saved kBilinear would load back as kNearestNeighbor, whose default of 1 is read later.
    SaveSettings(ini, s);
    EXPECT_EQ(ini.ToText(),
              "[SETTINGS]\r\nLANGUAGE=Polski\r\nLeft=5\r\nTop=-6\r\nKeepAspectRatio=0\r\nStrechvideo=0\r\n"
              "Cropvideo=1\r\nGrayScale=0\r\nDefault=0\r\nLowQuality=0\r\nHighQuality=0\r\nBilinear=0\r\n"
              "Bicubic=0\r\nNearestNeighbor=0\r\nHighQualityBilinear=1\r\nHighQualityBicubic=0\r\nPreview=1\r\n"
              "Minimized=0\r\nRepeatFile=0\r\nRepeatPlaylist=1\r\n\r\n");
    // What is saved loads back as it was.
    const MainWindowSettings back = LoadSettings(SettingsIni::FromText(ini.ToText()), 0, 0);
    EXPECT_EQ(back.aspect, s.aspect);
    EXPECT_EQ(back.scaling, s.scaling);
    EXPECT_EQ(back.left, 5);
    EXPECT_TRUE(back.repeatPlaylist);
}

TEST(SettingsIni, UnknownSectionsAndKeysSurviveALoadAndSave) {
    const std::string stored =
        "[Window]\r\nMonitor=2\r\n\r\n"
        "[SETTINGS]\r\nFutureKey=abc=def\r\n; a comment\r\nLeft=1\r\nKeepAspectRatio=1\r\n\r\n"
        "[Extra]\r\nLine without equals\r\nKey=Wert\r\n\r\n";
    SettingsIni ini = SettingsIni::FromText(stored);
    // Saving goes into the object that was loaded; a fresh SettingsIni would hold none of the
    // unknown lines.
    SaveSettings(ini, LoadSettings(ini, 0, 0));
    const std::string saved = ini.ToText();
    EXPECT_EQ(saved.substr(0, saved.find("[SETTINGS]")), "[Window]\r\nMonitor=2\r\n\r\n");
    // Known keys that exist are rewritten where they stand, and the missing ones go after them,
    // still inside [SETTINGS], so the text from [Extra] on is unchanged.
    EXPECT_NE(saved.find("[SETTINGS]\r\nFutureKey=abc=def\r\n; a comment\r\nLeft=1\r\nKeepAspectRatio=1\r\n"),
              std::string::npos);
    EXPECT_EQ(saved.substr(saved.find("[Extra]")), "[Extra]\r\nLine without equals\r\nKey=Wert\r\n\r\n");
    // A line is split at its first equals sign, so the value keeps the second one.
    EXPECT_EQ(ini.ReadString("settings", "futurekey", ""), "abc=def");
}

TEST(SettingsIni, FirstSectionAndKeyOfANameCount) {
    SettingsIni ini = SettingsIni::FromText("ignored=1\n[A]\nk=1\nK=2\n[a]\nk=3\n");
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    // Both names match without regard to case, so this reaches k in [A], not K or [a], and the
    // stored spelling stays. The line before the first section is dropped on reading.
    ini.WriteInteger("a", "K", 9);
    EXPECT_EQ(ini.ToText(), "[A]\r\nk=9\r\nK=2\r\n\r\n[a]\r\nk=3\r\n\r\n");
}

// Puts the byte order mark in front and then the two bytes of each unit: U+0141 becomes 01 41 in
// big-endian order and 41 01 in little-endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST(SettingsIni, ByteOrderMarkSelectsTheEncoding) {
    const struct {
        const char* what;
        std::string bytes;
        const text::CodePage& ansi;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF[S]\r\nName=Grüße Łódź\r\n", Windows1252()},
        {"UTF-16 LE", Utf16Bytes(u"[S]\r\nName=Grüße Łódź\r\n", false), Windows1252()},
        {"UTF-16 BE", Utf16Bytes(u"[S]\nName=Grüße Łódź", true), Windows1250()},
        {"Windows-1250 without a mark", "[S]\r\nName=Gr\xFC\xDF" "e \xA3\xF3" "d\x9F\r\n", Windows1250()},
    };
    for (const auto& c : cases) {
        // Two of the marked cases pass Windows-1252, which has no Ł or ź, so the right name can
        // come out only if the mark outranks the code page. The big-endian text also ends without
        // a line break, and its last line must still be read.
        const auto ini = SettingsIni::FromBytes(
            std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.ansi);
        EXPECT_EQ(ini.ReadString("S", "Name", ""), "Grüße Łódź") << c.what;
    }
    // Written back in the ANSI code page, with no mark; what the code page
    // cannot hold becomes "?".
    EXPECT_EQ(SettingsIni::FromText("[S]\nName=Grüße\n").ToBytes(Windows1252()), "[S]\r\nName=Gr\xFC\xDF" "e\r\n\r\n");
    // The literals are split after \xF3 because a hex escape takes in every hex digit that
    // follows, and d is one.
    EXPECT_EQ(SettingsIni::FromText("[S]\nName=Łódź\n").ToBytes(Windows1252()), "[S]\r\nName=?\xF3" "d?\r\n\r\n");
    EXPECT_EQ(SettingsIni::FromText("[S]\nName=Łódź\n").ToBytes(Windows1250()), "[S]\r\nName=\xA3\xF3" "d\x9F\r\n\r\n");
}

}  // namespace
}  // namespace qv::store
