/*
 * Runs DataStore against real files in a scratch folder, through a StoreFiles wrapper that passes
 * calls on to the local files and can make reads, writes, replaces and renames fail. Results are
 * checked from two sides: what the store answers from memory, and what is on disk, read with
 * helpers that bypass the wrapper and so are untouched by its faults. The fixture's one wrapper
 * serves each store a test opens, so a fault stays on for later stores until the test clears it.
 */
#include "core/store/data_store.h"

#include <gtest/gtest.h>

#include "tests/native/store_test_support.h"

namespace qv::store {
namespace {

using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

constexpr const char* kPassword = "store-test";

// The real files, with faults switched on where a test needs them.
class FaultyFiles final : public StoreFiles {
public:
    // With this set, Exists still answers truthfully, so the store meets a file that is there but
    // cannot be read.
    bool failRead = false;
    bool failWriteHalfway = false;
    bool failReplace = false;
    bool failRename = false;
    int writes = 0;  // archive files written, failed ones included

    bool Exists(const std::filesystem::path& p) override { return Local().Exists(p); }
    std::optional<std::vector<uint8_t>> ReadAll(const std::filesystem::path& p) override {
        if (failRead) return std::nullopt;
        return Local().ReadAll(p);
    }
    bool WriteDurably(const std::filesystem::path& p, std::span<const uint8_t> bytes) override {
        ++writes;
        if (failWriteHalfway) {
            // Half of the bytes really reach the disk before the failure is reported, 150 of 301
            // for example, so a store that left its partial file behind would be caught by
            // FilesInFolder.
            Local().WriteDurably(p, bytes.first(bytes.size() / 2));
            return false;
        }
        return Local().WriteDurably(p, bytes);
    }
    bool ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) override {
        // A set flag short-circuits the real call, so both files stay as they were. RenameNew
        // below works the same way.
        return !failReplace && Local().ReplaceAtomically(from, to);
    }
    bool RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return !failRename && Local().RenameNew(from, to);
    }
    void Remove(const std::filesystem::path& p) override { Local().Remove(p); }

private:
    static StoreFiles& Local() { return LocalStoreFiles(); }
};

// GoogleTest builds a new fixture for each test, so faults set in one test never reach the next.
class DataStoreTest : public ::testing::Test {
protected:
    std::filesystem::path StorePath() const { return m_folder / "Quorvelline.dat"; }
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(m_folder.Path())) {
            names.push_back(f.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // What another start of the program would find on disk.
    std::vector<std::string> NamesOnDisk() const {
        auto parsed = ZipArchive::Parse(ReadFile(StorePath()), kPassword);
        // ASSERT_TRUE cannot be used in a function that returns a value. The expectation records
        // the failure, and the fallback below avoids reading through an empty optional.
        EXPECT_TRUE(parsed.archive);
        return parsed.archive ? parsed.archive->Names() : std::vector<std::string>{};
    }

    ScratchFolder m_folder;
    FaultyFiles m_files;
};

TEST_F(DataStoreTest, FirstStartCreatesAnEmptyStoreAndKeepsEveryChange) {
    DataStore store(kPassword, m_files);
    store.Open(StorePath());
    EXPECT_TRUE(std::filesystem::exists(StorePath()));
    EXPECT_TRUE(NamesOnDisk().empty());
    EXPECT_TRUE(store.Read("settings.ini").empty());
    EXPECT_FALSE(store.TakeNotice());

    EXPECT_TRUE(store.WriteText("playlist.txt", "a\r\n"));
    EXPECT_TRUE(store.WriteText("thumbs/Clip/0.bmp", "0"));
    EXPECT_TRUE(store.WriteText("thumbs/Clip/1.bmp", "1"));
    // The store is still open here: a write that returned true is already in the file, without
    // waiting for Close.
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"playlist.txt", "thumbs/Clip/0.bmp", "thumbs/Clip/1.bmp"}));
    EXPECT_TRUE(store.Delete("thumbs/Clip/*"));
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"playlist.txt"}));
    EXPECT_TRUE(store.WriteText("settings.ini", "[SETTINGS]\r\n"));
    EXPECT_TRUE(store.Close());

    DataStore again(kPassword, m_files);
    again.Open(StorePath());
    EXPECT_EQ(again.ReadText("playlist.txt"), "a\r\n");
    EXPECT_EQ(again.ReadText("settings.ini"), "[SETTINGS]\r\n");
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Quorvelline.dat"}));  // no temporary left
}

TEST_F(DataStoreTest, UnreadableArchivesAreMovedAsideAndReportedOnce) {
    ZipArchive otherPassword("not ours");
    otherPassword.Write("settings.ini", Bytes("x"));
    // One file is no archive at all, the other is a sound archive under a different password; both
    // are treated alike.
    const std::vector<uint8_t> bad[] = {RandomBytes(3000, 9), *otherPassword.Serialize()};
    // The first round takes the plain name; the second finds it in use and gets the number 2.
    const char* aside[] = {"Quorvelline.dat.damaged", "Quorvelline.dat.2.damaged"};

    for (size_t i = 0; i < 2; ++i) {
        WriteFile(StorePath(), bad[i]);
        DataStore store(kPassword, m_files);
        store.Open(StorePath());
        const auto notice = store.TakeNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, kStoreDamagedText);
        EXPECT_EQ(notice->path, (m_folder / aside[i]).string());
        EXPECT_FALSE(store.TakeNotice());

        // Kept byte for byte; an earlier damaged file is never overwritten.
        EXPECT_EQ(ReadFile(m_folder / aside[i]), bad[i]);
        EXPECT_TRUE(NamesOnDisk().empty());
        EXPECT_TRUE(store.WriteText("settings.ini", "fresh"));
    }
    EXPECT_EQ(ReadFile(m_folder / aside[0]), bad[0]);
}

TEST_F(DataStoreTest, ArchiveThatCannotBeMovedAsideIsLeftAlone) {
    const auto garbage = RandomBytes(500, 10);
    for (bool readFails : {true, false}) {
        WriteFile(StorePath(), garbage);
        // Exactly one fault per round: first the bytes cannot be read, though a rename would work;
        // then they are read and found bad, but the rename fails. Both end with the same notice
        // and the file in place.
        m_files.failRead = readFails;
        m_files.failRename = !readFails;
        DataStore store(kPassword, m_files);
        store.Open(StorePath());
        const auto notice = store.TakeNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, kStoreUnreadableText);

        // The program runs on in memory but never writes over the file.
        EXPECT_FALSE(store.WriteText("settings.ini", "x"));
        EXPECT_EQ(store.ReadText("settings.ini"), "x");
        EXPECT_FALSE(store.Close());
        EXPECT_FALSE(store.TakeNotice());
        EXPECT_EQ(ReadFile(StorePath()), garbage);
    }
}

TEST_F(DataStoreTest, FailedSaveLeavesThePreviousArchiveIntact) {
    DataStore store(kPassword, m_files);
    store.Open(StorePath());
    ASSERT_TRUE(store.WriteText("playlist.txt", "before"));
    const auto previous = ReadFile(StorePath());

    // Round 0 breaks off while the new file is being written; round 1 writes it whole but cannot
    // put it in the old one's place.
    for (int fault = 0; fault < 2; ++fault) {
        m_files.failWriteHalfway = fault == 0;
        m_files.failReplace = fault == 1;
        EXPECT_FALSE(store.WriteText("playlist.txt", "after " + std::to_string(fault)));
        EXPECT_FALSE(store.Delete("playlist*"));
        store.WriteText("playlist.txt", "after");
        EXPECT_EQ(ReadFile(StorePath()), previous) << "fault " << fault;
        EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Quorvelline.dat"}));
        EXPECT_EQ(store.ReadText("playlist.txt"), "after");  // goes on with what it holds
    }
    // Reported once, however many saves failed.
    const auto notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, kStoreUnwritableText);
    EXPECT_EQ(notice->path, StorePath().string());
    EXPECT_FALSE(store.TakeNotice());

    // Once the disk takes writes again, closing saves what was pending.
    m_files.failReplace = false;
    EXPECT_TRUE(store.Close());
    DataStore again(kPassword, m_files);
    again.Open(StorePath());
    EXPECT_EQ(again.ReadText("playlist.txt"), "after");
}

// A bookmark's two entries replace the slot's old ones in one save; when
// that save fails, the old ones stay, on disk and in memory.
TEST_F(DataStoreTest, ReplaceSavesOnceAndKeepsTheOldEntriesWhenTheSaveFails) {
    DataStore store(kPassword, m_files);
    store.Open(StorePath());
    ASSERT_TRUE(store.WriteText("thumbs/Clip/Image3.bmp", "old picture"));
    ASSERT_TRUE(store.WriteText("thumbs/Clip/Image3.txt", "1000"));
    ASSERT_TRUE(store.WriteText("thumbs/Clip/Image4.txt", "2000"));
    const auto entries = [](const char* picture, const char* position) {
        return std::vector<DataStore::NewEntry>{{"thumbs/Clip/Image3.bmp", Bytes(picture)},
                                                {"thumbs/Clip/Image3.txt", Bytes(position)}};
    };

    // Open and the writes above have been counted too, so start from zero: removing two entries
    // and adding two must cost a single archive write.
    m_files.writes = 0;
    EXPECT_TRUE(store.Replace("thumbs/Clip/Image3*", entries("new picture", "83400")));
    EXPECT_EQ(m_files.writes, 1);
    EXPECT_EQ(store.ReadText("thumbs/Clip/Image3.txt"), "83400");
    const auto saved = ReadFile(StorePath());

    // The last case sets no fault: the name "/" is refused by itself, and the usable entry before
    // it must not get in either.
    struct Case {
        const char* what;
        bool halfway, replace;
        std::vector<DataStore::NewEntry> entries;
    } const cases[] = {
        {"the file half written", true, false, entries("other", "5")},
        {"the file not replaced", false, true, entries("other", "5")},
        {"an unusable name", false, false, {{"thumbs/Clip/Image3.bmp", Bytes("other")}, {"/", Bytes("5")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_files.failWriteHalfway = c.halfway;
        m_files.failReplace = c.replace;
        // Unlike WriteText, whose new value stays in memory after a failed save, a failed Replace
        // goes back to the old entries.
        EXPECT_FALSE(store.Replace("thumbs/Clip/Image3*", c.entries));
        EXPECT_EQ(ReadFile(StorePath()), saved);
        EXPECT_EQ(store.ReadText("thumbs/Clip/Image3.bmp"), "new picture");
        EXPECT_EQ(store.ReadText("thumbs/Clip/Image3.txt"), "83400");
        // Image4 does not match the pattern, so neither the replacement nor its undoing may touch
        // it.
        EXPECT_EQ(store.ReadText("thumbs/Clip/Image4.txt"), "2000");
        EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Quorvelline.dat"}));
    }
    m_files.failWriteHalfway = m_files.failReplace = false;
    EXPECT_TRUE(store.Close());
}

TEST_F(DataStoreTest, StoreInAMissingFolderIsReportedAsUnwritable) {
    DataStore store(kPassword, m_files);
    // Nothing creates the folder "gone", so no fault needs to be switched on for the save to fail.
    store.Open(m_folder / "gone" / "Quorvelline.dat");
    const auto notice = store.TakeNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, kStoreUnwritableText);
    // The brackets show what the callback gets: only the fixed text goes through it, and the path
    // is added after a blank line unchanged.
    EXPECT_EQ(notice->Message([](std::string_view text) { return "<" + std::string(text) + ">"; }),
              "<" + std::string(kStoreUnwritableText) + ">\r\n\r\n" + (m_folder / "gone" / "Quorvelline.dat").string());
    EXPECT_FALSE(store.WriteText("settings.ini", "x"));
    EXPECT_EQ(store.ReadText("settings.ini"), "x");
    EXPECT_FALSE(store.TakeNotice());
}

}  // namespace
}  // namespace qv::store
