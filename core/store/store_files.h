// The few file operations the data store needs, behind an interface so that
// the Windows side can use its own replace call and tests can make a save
// fail half way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qv::store {

// Files beyond this are not a data store of ours; reading stops short of
// taking all memory for them.
inline constexpr uint64_t kMaxStoreFileSize = 1024ull * 1024 * 1024;

class StoreFiles {
public:
    virtual ~StoreFiles() = default;

    virtual bool Exists(const std::filesystem::path& path) = 0;
    // The whole file; nullopt when it cannot be opened or read, or is larger
    // than kMaxStoreFileSize.
    virtual std::optional<std::vector<uint8_t>> ReadAll(const std::filesystem::path& path) = 0;
    // Creates or truncates the file, writes the bytes and makes them durable
    // before returning true.
    virtual bool WriteDurably(const std::filesystem::path& path, std::span<const uint8_t> bytes) = 0;
    // Puts `from` in the place of `to` in one step: a reader sees the old file
    // or the new one, never a mixture or nothing.
    virtual bool ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Renames without overwriting; false when `to` exists.
    virtual bool RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void Remove(const std::filesystem::path& path) = 0;
};

// The standard library's file operations (POSIX rename semantics; on Windows
// the library's rename replaces the target).
StoreFiles& LocalStoreFiles();

}  // namespace qv::store
