/*
 * Checks the encrypted zip archive that holds the program's data. Entries are written under
 * cleaned names, serialized to bytes and parsed again with a password, and the contents must come
 * back unchanged. Further tests cover patterns, letter case and wrong passwords, then damage a
 * small archive byte by byte and field by field. The last group exchanges archives with the zip
 * and unzip programs, which have to be installed, and works in a scratch folder.
 */
#include "core/store/zip_archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/store/data_store.h"
#include "tests/native/store_test_support.h"

namespace qv::store {
namespace {

using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunProgram;
using testing::ScratchFolder;
using testing::WriteFile;

// Used wherever a test both writes and reads an archive. The tests with zip and unzip take the
// store's own password instead.
constexpr const char* kPassword = "Wendaporlix-test";

struct EntryCase {
    std::string name;
    std::vector<uint8_t> content;
};

std::vector<uint8_t> Compressible(size_t size) {
    std::vector<uint8_t> out(size);
    // The literal has 26 characters before its terminating zero, so the index stays on the text
    // and the result repeats every 26 bytes, which deflate shrinks very well.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>("settings playlist overlay "[i % 26]);
    return out;
}

// Empty, small, incompressible, several megabytes, folder names.
std::vector<EntryCase> EntryTable() {
    // The order counts: WeReadWhatZipWrites takes entries[3] as the content of "noise.bin", so new
    // rows belong after it.
    return {
        {"settings.ini", Bytes("[SETTINGS]\r\nLeft=10\r\n\r\n")},
        {"empty.txt", {}},
        {"one", Bytes("x")},
        {"noise.bin", RandomBytes(70000, 1)},
        {"big/several-megabytes.bin", Compressible(5 * 1024 * 1024)},
        {"big/noise-megabytes.bin", RandomBytes(3 * 1024 * 1024, 2)},
        {"thumbs/My Clip.avi/0.bmp", RandomBytes(300, 3)},
        {"thumbs/Zażółć/pos.txt", Bytes("1234")},
    };
}

ZipArchive ArchiveOf(const std::vector<EntryCase>& entries) {
    ZipArchive archive(kPassword);
    // EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a value. A
    // refused write is reported by name and the archive is returned without that entry.
    for (const auto& e : entries) EXPECT_TRUE(archive.Write(e.name, e.content)) << e.name;
    return archive;
}

TEST(ZipArchive, RoundTripsEveryKindOfEntry) {
    const auto entries = EntryTable();
    const auto bytes = ArchiveOf(entries).Serialize();
    ASSERT_TRUE(bytes);
    // Deflate pays for the repetitive entry and is skipped for the noise.
    EXPECT_LT(bytes->size(), 3 * 1024 * 1024 + 70000 + 200000);

    auto parsed = ZipArchive::Parse(*bytes, kPassword);
    ASSERT_TRUE(parsed.archive) << static_cast<int>(parsed.error);
    EXPECT_EQ(parsed.archive->Size(), entries.size());
    for (const auto& e : entries) {
        const auto content = parsed.archive->Read(e.name);
        ASSERT_TRUE(content) << e.name;
        EXPECT_EQ(*content, e.content) << e.name;
    }
    EXPECT_FALSE(parsed.archive->Read("missing.txt"));

    // Saved again without change, an archive keeps its bytes.
    EXPECT_EQ(parsed.archive->Serialize(), bytes);
}

TEST(ZipArchive, ReplacesAndDeletesByPattern) {
    ZipArchive archive(kPassword);
    for (const char* name : {"settings.ini", "thumbs/A/0.bmp", "thumbs/A/1.bmp", "thumbs/AB/0.bmp", "thumbs/B/0.bmp"}) {
        archive.Write(name, Bytes(name));
    }
    // Writing a name that exists replaces its content, so the count stays at five.
    archive.Write("settings.ini", Bytes("new"));
    EXPECT_EQ(archive.Size(), 5u);
    EXPECT_EQ(archive.Read("settings.ini"), Bytes("new"));

    // The slash before the star belongs to the pattern, so "thumbs/AB/0.bmp" stays and two entries
    // go.
    EXPECT_EQ(archive.Delete("thumbs/A/*"), 2u);
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"settings.ini", "thumbs/AB/0.bmp", "thumbs/B/0.bmp"}));
    EXPECT_EQ(archive.Delete("nothing*"), 0u);
    // A star also runs across slashes, so this one pattern reaches entries inside folders.
    EXPECT_EQ(archive.Delete("*"), 3u);
    EXPECT_EQ(archive.Size(), 0u);

    // An archive without entries is still a valid one: it can be serialized and parsed again, and
    // does not count as damaged.
    const auto bytes = archive.Serialize();
    ASSERT_TRUE(bytes);
    auto parsed = ZipArchive::Parse(*bytes, kPassword);
    ASSERT_TRUE(parsed.archive);
    EXPECT_EQ(parsed.archive->Size(), 0u);
}

TEST(ZipArchive, StoredNamesAndPatterns) {
    // A ".." is dropped and not resolved: "/abs/./x/../y" gives "abs/x/y", not "abs/y". Drive
    // prefixes are taken off the front repeatedly, so "C:D:x" gives "x", but "dir/c:x" keeps its
    // colon because it does not stand at the start.
    const std::pair<const char*, const char*> names[] = {
        {"settings.ini", "settings.ini"},        {"C:\\dir\\file.txt", "dir/file.txt"},
        {"/abs/./x/../y", "abs/x/y"},            {"thumbs//Name/", "thumbs/Name"},
        {"..", ""},                              {"c:", ""},
        {"/t:name/", "name"},                    {"./C:x/y", "x/y"},
        {"C:D:x", "x"},                          {"dir/c:x", "dir/c:x"},
    };
    for (const auto& [given, stored] : names) {
        EXPECT_EQ(StoredName(given), stored) << given;
        EXPECT_EQ(StoredName(stored), stored) << given;  // a stored name is found again by itself
    }

    ZipArchive archive(kPassword);
    // Nothing is left of this name once its ".." parts are dropped, and an entry without a name is
    // refused.
    EXPECT_FALSE(archive.Write("../..", Bytes("x")));
    EXPECT_TRUE(archive.Write("a\\b.txt", Bytes("x")));
    EXPECT_TRUE(archive.Contains("a/b.txt"));

    EXPECT_TRUE(MatchesPattern("thumbs/A/0.bmp", "thumbs/A/*"));
    EXPECT_TRUE(MatchesPattern("thumbs/A/x/0.bmp", "thumbs/*/0.bmp"));
    // A star may stand for no characters at all. The pattern has to cover the whole name, though,
    // so "a*c" does not match "abcd".
    EXPECT_TRUE(MatchesPattern("abc", "a*b*c"));
    EXPECT_FALSE(MatchesPattern("thumbs/AB/0.bmp", "thumbs/A/*"));
    EXPECT_FALSE(MatchesPattern("abcd", "a*c"));
}

// Names compare as Windows compares file names: letter case is ignored, in
// patterns, in reads and in the replacing write, for the letters of the
// program's languages as well as for ASCII.
TEST(ZipArchive, NamesIgnoreLetterCase) {
    EXPECT_TRUE(MatchesPattern("Thumbs/A/Image1.BMP", "thumbs/a/image1*"));
    EXPECT_TRUE(MatchesPattern("thumbs/ZAŻÓŁĆ ÄÖÜ ВИДЕО ΑΒΓ/0", "thumbs/zażółć äöü видео αβγ/*"));
    // Folding case does not remove accents, so "z" and "ż" stay different letters. It does not
    // expand letters either, so "ß" is not "ss".
    EXPECT_FALSE(MatchesPattern("thumbs/Zazolc/0", "thumbs/zażółć/*"));
    EXPECT_FALSE(MatchesPattern("ß", "ss"));
    // Bytes that are not UTF-8 compare as they are.
    EXPECT_TRUE(MatchesPattern("a\xC3", "A\xC3"));
    // 0xC3 and 0xE3 are upper and lower case of one letter in Latin-1. They must not match here,
    // since a stray byte has no known code page.
    EXPECT_FALSE(MatchesPattern("a\xC3", "a\xE3"));

    ZipArchive archive(kPassword);
    ASSERT_TRUE(archive.Write("thumbs/Clip.avi/Image1.txt", Bytes("1")));
    EXPECT_EQ(archive.Read("THUMBS/clip.AVI/image1.txt"), Bytes("1"));
    ASSERT_TRUE(archive.Write("thumbs/CLIP.AVI/Image1.txt", Bytes("2")));
    // The replacing write leaves one entry, and that entry takes the spelling of the newer name.
    EXPECT_EQ(archive.Names(), std::vector<std::string>{"thumbs/CLIP.AVI/Image1.txt"});
    EXPECT_EQ(archive.Read("thumbs/Clip.avi/Image1.txt"), Bytes("2"));
}

TEST(ZipArchive, WrongPasswordIsRefused) {
    const auto bytes = ArchiveOf({{"a", Bytes("hello")}, {"b", RandomBytes(1000, 4)}, {"c", {}}}).Serialize();
    auto parsed = ZipArchive::Parse(*bytes, "another password");
    EXPECT_FALSE(parsed.archive);
    // The check byte matches one wrong password in 256; the CRC then fails.
    EXPECT_TRUE(parsed.error == ZipError::kWrongPassword || parsed.error == ZipError::kDamaged);
}

// A small archive whose records the damage cases below rewrite.
class DamagedZip : public ::testing::Test {
protected:
    void SetUp() override {
        m_entries = {{"settings.ini", Bytes("[SETTINGS]\r\nLeft=1\r\n")}, {"thumbs/x/0.bmp", RandomBytes(64, 5)}};
        m_bytes = *ArchiveOf(m_entries).Serialize();
        // The end record is 22 bytes long when the archive has no comment, and the directory's
        // offset stands 16 bytes into it, hence 6 bytes before the end of the file.
        m_directory = Get32(m_bytes.size() - 6);
    }
    // Copied with memcpy because the offsets need not be aligned for a 32-bit read. Zip fields are
    // little-endian and are taken in the machine's own byte order, so this expects a little-endian
    // machine.
    uint32_t Get32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, &m_bytes[at], 4);
        return v;
    }
    // Changes a copy, so each case starts again from the intact archive.
    std::vector<uint8_t> With32(size_t at, uint32_t value) const {
        auto copy = m_bytes;
        std::memcpy(&copy[at], &value, 4);
        return copy;
    }
    // Every outcome is allowed except a crash or a wrong content.
    void ExpectCleanOutcome(const std::vector<uint8_t>& bytes) const {
        auto parsed = ZipArchive::Parse(bytes, kPassword);
        if (!parsed.archive) {
            EXPECT_NE(parsed.error, ZipError::kNone);
            return;
        }
        // A name that is no longer found is passed over, because damage may have hit the name
        // itself. Content that does come back has to be the original.
        for (const auto& e : m_entries) {
            if (auto content = parsed.archive->Read(e.name)) {
                EXPECT_EQ(*content, e.content);
            }
        }
    }

    std::vector<EntryCase> m_entries;
    std::vector<uint8_t> m_bytes;
    // Offset of the central directory, where the header of the first entry starts.
    size_t m_directory = 0;
};

TEST_F(DamagedZip, EveryTruncationIsRefused) {
    // Runs from the empty input up to one byte short of the whole, so the intact archive is not
    // among the cases.
    for (size_t length = 0; length < m_bytes.size(); ++length) {
        auto parsed = ZipArchive::Parse(std::span(m_bytes).first(length), kPassword);
        EXPECT_FALSE(parsed.archive) << "length " << length;
    }
}

TEST_F(DamagedZip, EveryFlippedByteIsRefusedOrHarmless) {
    for (size_t at = 0; at < m_bytes.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and the whole byte, so both small and
        // large changes are tried at each position.
        for (uint8_t mask : {0x01, 0x80, 0xFF}) {
            auto copy = m_bytes;
            copy[at] ^= mask;
            ExpectCleanOutcome(copy);
        }
    }
}

TEST_F(DamagedZip, BogusSizesAndOffsetsAreRefused) {
    // Start of the end record. From here +8 holds two 16-bit entry counts, which 0x00400040 sets
    // to 64 each, +12 the directory's size and +16 its offset.
    const size_t end = m_bytes.size() - 22;
    // In a directory header +20 is the compressed size, +24 the uncompressed size and +42 the
    // offset of the local header. The last row uses 26 directly because the first local header
    // starts at 0; its value overwrites the lengths of the name and of the extra field together. A
    // compressed size of 3 is too small even for the 12 bytes that zip encryption puts before the
    // data.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"directory offset past the end", end + 16, 0x7FFFFFF0},
        {"directory offset inside the data", end + 16, 7},
        {"directory size past the end", end + 12, 0x7FFFFFF0},
        {"directory size too small", end + 12, 10},
        {"entry count beyond the directory", end + 8, 0x00400040},
        {"compressed size past the directory", m_directory + 20, 0x7FFFFFF0},
        {"compressed size too small", m_directory + 20, 3},
        {"local header offset past the end", m_directory + 42, 0x7FFFFFF0},
        {"local header offset off its header", m_directory + 42, 1},
        {"uncompressed size off by one", m_directory + 24, 0},
        {"huge uncompressed size", m_directory + 24, 0xFFFFFFF0},
        {"uncompressed size beyond any deflate ratio", m_directory + 24, 200u * 1024 * 1024},
        {"uncompressed size beyond the entry limit", m_directory + 24, kMaxEntrySize + 1},
        {"local name length past the directory", 26, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        auto parsed = ZipArchive::Parse(With32(c.at, c.value), kPassword);
        EXPECT_FALSE(parsed.archive) << c.what;
    }
}

TEST_F(DamagedZip, HugeClaimOnAStoredEntryTakesNoMemory) {
    // A stored entry claiming 200 MB while holding a few bytes.
    ZipArchive archive(kPassword);
    archive.Write("noise", RandomBytes(100, 6));  // stored: deflate would grow it
    auto bytes = *archive.Serialize();
    const uint32_t directory = [&] {
        uint32_t v;
        std::memcpy(&v, &bytes[bytes.size() - 6], 4);
        return v;
    }();
    const uint32_t huge = 200u * 1024 * 1024;
    // Byte 24 of the directory header is the uncompressed size. A stored entry is not compressed,
    // so its two sizes may differ by no more than the encryption header, and a claim of 200 MB
    // contradicts the few bytes present.
    std::memcpy(&bytes[directory + 24], &huge, 4);
    EXPECT_FALSE(ZipArchive::Parse(bytes, kPassword).archive);
}

TEST(ZipArchive, NotAnArchive) {
    // Covers no input, input shorter than an end record, plain text and random bytes. They get an
    // error of their own, apart from a wrong password or damage.
    for (const auto& bytes : {std::vector<uint8_t>{}, Bytes("PK"), Bytes(std::string(100, 'x')), RandomBytes(5000, 7)}) {
        auto parsed = ZipArchive::Parse(bytes, kPassword);
        EXPECT_FALSE(parsed.archive);
        EXPECT_EQ(parsed.error, ZipError::kNotAnArchive);
    }
}

// Info-ZIP's own tools on the other side, with the build's store password.
class ZipInterop : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so a missing tool gives one clear
    // failure.
    void SetUp() override {
        // A machine without them is set up wrongly: the check must not vanish.
        ASSERT_EQ(RunProgram({"zip", "-v"}, m_folder.Path()), 0)
            << "zip is not installed (scripts/setup.sh installs it)";
        ASSERT_EQ(RunProgram({"unzip", "-v"}, m_folder.Path()), 0)
            << "unzip is not installed (scripts/setup.sh installs it)";
    }
    // The fixture is built anew for each test, so the two tests do not see each other's files.
    ScratchFolder m_folder;
    const std::string m_password{StorePassword()};
};

TEST_F(ZipInterop, UnzipExtractsWhatWeWrite) {
    const auto entries = EntryTable();
    ZipArchive archive(m_password);
    for (const auto& e : entries) archive.Write(e.name, e.content);
    WriteFile(m_folder / "Quorvelline.dat", *archive.Serialize());

    // The -t option makes unzip decrypt the entries and check their CRCs without writing files.
    // The extraction after it also compares names and contents with the table.
    EXPECT_EQ(RunProgram({"unzip", "-P", m_password, "-tq", "Quorvelline.dat"}, m_folder.Path()), 0);
    ASSERT_EQ(RunProgram({"unzip", "-P", m_password, "-q", "-d", "out", "Quorvelline.dat"}, m_folder.Path()), 0);
    for (const auto& e : entries) EXPECT_EQ(ReadFile(m_folder / "out" / e.name), e.content) << e.name;

    // Without this check, entries written with no encryption at all would pass the test as well.
    EXPECT_NE(RunProgram({"unzip", "-P", "wrong", "-tq", "Quorvelline.dat"}, m_folder.Path()), 0);
}

TEST_F(ZipInterop, WeReadWhatZipWrites) {
    const auto entries = EntryTable();
    // The input goes into a subfolder and the archives are made one level above it, so zip does
    // not pick up its own output.
    for (const auto& e : entries) WriteFile(m_folder / "in" / e.name, e.content);
    // -r also stores the folders as entries of their own, which we pass over.
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-P", m_password, "../made.zip", "."}, m_folder / "in"), 0);

    // The file's bytes are a temporary that is gone after this statement, so the reads below rely
    // on the archive holding its own data.
    auto parsed = ZipArchive::Parse(ReadFile(m_folder / "made.zip"), m_password);
    ASSERT_TRUE(parsed.archive) << static_cast<int>(parsed.error);
    for (const auto& e : entries) EXPECT_EQ(parsed.archive->Read(e.name), e.content) << e.name;

    // Changing one entry keeps the others readable by both sides.
    parsed.archive->Write("settings.ini", Bytes("changed"));
    WriteFile(m_folder / "changed.zip", *parsed.archive->Serialize());
    EXPECT_EQ(RunProgram({"unzip", "-P", m_password, "-tq", "changed.zip"}, m_folder.Path()), 0);
    auto reread = ZipArchive::Parse(ReadFile(m_folder / "changed.zip"), m_password);
    ASSERT_TRUE(reread.archive);
    EXPECT_EQ(reread.archive->Read("settings.ini"), Bytes("changed"));
    // An entry that was not touched has to survive parsing, saving and parsing again next to the
    // changed one.
    EXPECT_EQ(reread.archive->Read("noise.bin"), entries[3].content);

    // Streamed from a pipe, zip puts the sizes after the data; the encryption
    // check then rests on the time, not the CRC.
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'piped text' | zip -q -P \"$0\" ../piped.zip -", m_password},
                         m_folder / "in"),
              0);
    // Input from a pipe has no file name, so zip calls the entry "-".
    auto piped = ZipArchive::Parse(ReadFile(m_folder / "piped.zip"), m_password);
    ASSERT_TRUE(piped.archive) << static_cast<int>(piped.error);
    EXPECT_EQ(piped.archive->Read("-"), Bytes("piped text"));
    // Saved by us, the entry keeps its descriptor, and unzip still agrees.
    piped.archive->Write("second", Bytes("2"));
    WriteFile(m_folder / "piped2.zip", *piped.archive->Serialize());
    EXPECT_EQ(RunProgram({"unzip", "-P", m_password, "-tq", "piped2.zip"}, m_folder.Path()), 0);

    ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-P", "other", "../other.zip", "."}, m_folder / "in"), 0);
    // The input files are the same as before, so the different password is what makes Parse refuse
    // this archive.
    EXPECT_FALSE(ZipArchive::Parse(ReadFile(m_folder / "other.zip"), m_password).archive);
}

}  // namespace
}  // namespace qv::store
