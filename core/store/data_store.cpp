/*
 * Holds the whole archive in memory and writes it out in full after a change. Open comes first;
 * reads are answered from memory, while Write and the deletions change m_archive and then save it.
 * m_pending records that memory is ahead of the disk, so a later save or Close tries again.
 * Replace goes the other way round and saves a copy before adopting it. Problems for the user
 * queue up as notices until TakeNotice fetches them.
 */
#include "core/store/data_store.h"

namespace qv::store {
namespace {

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Appends to the file name itself, where the / operator would make a child path: "a.zip" with
// ".tmp" gives "a.zip.tmp".
std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out += std::filesystem::path(std::u8string(suffix.begin(), suffix.end()));
    return out;
}

}  // namespace

// The path is added after translation, because the fixed text alone is the lookup key.
std::string StoreNotice::Message(const std::function<std::string(std::string_view)>& translate) const {
    return translate(text) + "\r\n\r\n" + path;
}

// The archive is built from the member, as the parameter has been moved from; m_password must
// therefore be declared before m_archive.
DataStore::DataStore(std::string password, StoreFiles& files)
    : m_password(std::move(password)), m_files(files), m_archive(m_password) {}

// Opening again discards changes not yet saved; Close is what tries to save them.
void DataStore::Open(const std::filesystem::path& path) {
    m_path = path;
    m_archive = ZipArchive(m_password);
    m_open = true;
    m_canSave = true;
    m_pending = false;

    if (!m_files.Exists(path)) {
        Save();  // an empty archive at once, as the store promises
        return;
    }
    const std::optional<std::vector<uint8_t>> bytes = m_files.ReadAll(path);
    if (!bytes) {
        // Not known to be damaged (it may be locked or unreadable to us), so
        // it is neither moved nor overwritten.
        m_canSave = false;
        // The store stays open on an empty archive: a later Write is visible to Read but returns
        // false.
        Notify(kStoreUnreadableText, path);
        return;
    }
    ZipArchive::ParseResult parsed = ZipArchive::Parse(*bytes, m_password);
    if (parsed.archive) {
        m_archive = std::move(*parsed.archive);
        return;
    }

    // Kept for the user to recover by hand: the first free name of
    // "X.damaged", "X.2.damaged", "X.3.damaged", ...
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string suffix;
        if (attempt > 1) suffix.append(".").append(std::to_string(attempt));
        suffix.append(kDamagedSuffix);
        const std::filesystem::path aside = WithSuffix(path, suffix);
        if (m_files.Exists(aside)) continue;
        // A failed move ends the search, and the code after the loop then turns saving off so the
        // damaged file is not overwritten.
        if (!m_files.RenameNew(path, aside)) break;
        Notify(kStoreDamagedText, aside);
        // Must follow the move: the path is free now, and saving earlier would have replaced the
        // damaged file.
        Save();
        return;
    }
    m_canSave = false;
    Notify(kStoreUnreadableText, path);
}

std::vector<uint8_t> DataStore::Read(std::string_view name) const {
    if (!m_open) return {};
    // A missing entry, an empty one and a closed store all read as no bytes.
    return m_archive.Read(name).value_or(std::vector<uint8_t>{});
}

std::string DataStore::ReadText(std::string_view name) const {
    const std::vector<uint8_t> bytes = Read(name);
    return std::string(bytes.begin(), bytes.end());
}

// False does not always mean the content was refused: when only the save failed, it stays in
// memory and goes out with the next successful one.
bool DataStore::Write(std::string_view name, std::span<const uint8_t> content) {
    if (!m_open || !m_archive.Write(name, content)) return false;
    m_pending = true;
    return Save();
}

bool DataStore::WriteText(std::string_view name, std::string_view content) {
    return Write(name, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

bool DataStore::Delete(std::string_view pattern) {
    const std::string stored = StoredName(pattern);
    return DeleteIf([&](std::string_view name) { return MatchesPattern(name, stored); });
}

bool DataStore::DeleteIf(const std::function<bool(std::string_view name)>& doomed) {
    if (!m_open) return false;
    // Nothing matched counts as success, and no file is written.
    if (m_archive.DeleteIf(doomed) == 0) return true;
    m_pending = true;
    return Save();
}

bool DataStore::Replace(std::string_view pattern, const std::vector<NewEntry>& entries) {
    if (!m_open) return false;
    // All changes go to a copy, so a refused entry or failed save leaves m_archive as it was. The
    // copy includes earlier unsaved changes, which is why m_pending can be cleared afterwards.
    ZipArchive next = m_archive;
    next.Delete(pattern);
    for (const NewEntry& entry : entries)
        if (!next.Write(entry.name, entry.content)) return false;
    if (!SaveArchive(next)) return false;
    m_archive = std::move(next);
    m_pending = false;
    return true;
}

bool DataStore::Close() {
    if (!m_open) return true;
    // When this last attempt fails, the unsaved changes are lost, since the archive is reset
    // below.
    const bool saved = !m_pending || Save();
    m_open = false;
    m_archive = ZipArchive(m_password);
    return saved;
}

std::optional<StoreNotice> DataStore::TakeNotice() {
    if (m_notices.empty()) return std::nullopt;
    StoreNotice notice = std::move(m_notices.front());
    m_notices.pop_front();
    return notice;
}

bool DataStore::Save() {
    m_pending = !SaveArchive(m_archive);
    return !m_pending;
}

bool DataStore::SaveArchive(const ZipArchive& archive) {
    // No notice here, because Open has already queued one wherever it turns saving off.
    if (!m_canSave) return false;
    const std::optional<std::vector<uint8_t>> bytes = archive.Serialize();
    const std::filesystem::path temporary = WithSuffix(m_path, ".tmp");
    bool saved = false;
    if (bytes) {
        // The replacement runs only after the temporary file is completely written, so a failed
        // write leaves the previous archive in place.
        saved = m_files.WriteDurably(temporary, *bytes) && m_files.ReplaceAtomically(temporary, m_path);
        if (!saved) m_files.Remove(temporary);
    }
    if (saved) return true;
    // The flag is not reset by a later success or by Open, so repeated failures give one notice
    // per DataStore.
    if (!m_reportedUnwritable) {
        m_reportedUnwritable = true;
        Notify(kStoreUnwritableText, m_path);
    }
    return false;
}

void DataStore::Notify(std::string_view text, const std::filesystem::path& path) {
    m_notices.push_back(StoreNotice{text, PathText(path)});
}

}  // namespace qv::store
