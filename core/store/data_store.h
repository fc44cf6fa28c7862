// The data store: one password-protected archive file that holds everything
// the controller remembers. Every change is written to disk at once; a save
// writes a new file beside the old one and replaces it in one step, so an
// interrupted save leaves the previous archive as it was.
//
// An archive that exists but cannot be read is moved aside (never deleted)
// and the store starts empty; a save that fails is reported once and the
// program goes on with what it holds in memory. Both reach the user as
// notices, which the controller shows in message boxes.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_files.h"
#include "core/store/zip_archive.h"

namespace qv::store {

// English message texts, keys for Translate.
inline constexpr std::string_view kStoreDamagedText =
    "The data store could not be read. It has been kept under the name below, and the program starts with "
    "empty settings.";
inline constexpr std::string_view kStoreUnreadableText =
    "The data store could not be read. The program starts with empty settings and leaves the file as it is.";
inline constexpr std::string_view kStoreUnwritableText =
    "The data store could not be saved. The program goes on, but changes may be lost.";

inline constexpr std::string_view kDamagedSuffix = ".damaged";

struct StoreNotice {
    std::string_view text;  // one of the texts above
    std::string path;       // the file concerned, UTF-8

    // The message box text: the translated text, then the file on a line of its own.
    std::string Message(const std::function<std::string(std::string_view)>& translate) const;
};

class DataStore {
public:
    explicit DataStore(std::string password, StoreFiles& files = LocalStoreFiles());

    // Opens the archive at `path`, or creates an empty one there when there is none.
    void Open(const std::filesystem::path& path);
    bool IsOpen() const { return m_open; }

    // The entry's content; empty when there is no such entry.
    std::vector<uint8_t> Read(std::string_view name) const;
    std::string ReadText(std::string_view name) const;
    // Adds or replaces the entry and saves; false when the name is unusable
    // or the save failed (the entry is then kept in memory).
    bool Write(std::string_view name, std::span<const uint8_t> content);
    bool WriteText(std::string_view name, std::string_view content);
    // Removes the entries matching a "*" pattern and saves.
    bool Delete(std::string_view pattern);
    // Removes the entries whose names `doomed` accepts and saves.
    bool DeleteIf(const std::function<bool(std::string_view name)>& doomed);
    std::vector<std::string> Names() const { return m_archive.Names(); }

    // Removes the entries matching a "*" pattern and adds `entries` in their
    // place, saved once. All or nothing: when a name is unusable or the save
    // fails, the store keeps what it held before, in memory and on disk.
    struct NewEntry {
        std::string name;
        std::vector<uint8_t> content;
    };
    bool Replace(std::string_view pattern, const std::vector<NewEntry>& entries);

    // Writes what is still pending and closes.
    bool Close();

    // The next notice for the user, each kind given at most once.
    std::optional<StoreNotice> TakeNotice();

    const std::filesystem::path& Path() const { return m_path; }

private:
    bool Save();
    // Writes `archive` to the store's file, replacing it in one step.
    bool SaveArchive(const ZipArchive& archive);
    void Notify(std::string_view text, const std::filesystem::path& path);

    std::string m_password;
    StoreFiles& m_files;
    std::filesystem::path m_path;
    ZipArchive m_archive;
    bool m_open = false;
    bool m_canSave = false;  // false while an unreadable file sits at the path
    bool m_pending = false;
    bool m_reportedUnwritable = false;
    std::deque<StoreNotice> m_notices;
};

// The store password of this build.
std::string_view StorePassword();

}  // namespace qv::store
