/*
 * Carries out the store's file operations with the C and C++ standard libraries, plus the
 * platform's own call for flushing to disk. Failures come back as false or nullopt, and file
 * system errors are taken through error codes. For a save, WriteDurably is meant to finish on the
 * new file before ReplaceAtomically renames it over the old one.
 */
#include "core/store/store_files.h"

#include <cstdio>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv::store {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return FilePtr(_wfopen(path.c_str(), wideMode.c_str()));
#else
    return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

bool FlushToDisk(std::FILE* f) {
    // First the C library's buffer goes to the system, then the system's to the disk; the second
    // step alone would miss bytes still buffered here.
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

class LocalFiles final : public StoreFiles {
public:
    bool Exists(const std::filesystem::path& path) override {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    }

    std::optional<std::vector<uint8_t>> ReadAll(const std::filesystem::path& path) override {
        FilePtr f = OpenFile(path, "rb");
        if (!f) return std::nullopt;
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        while (true) {
            const size_t got = std::fread(chunk, 1, sizeof(chunk), f.get());
            // Tested before the chunk is added, so the buffer never grows past the limit.
            if (bytes.size() + got > kMaxStoreFileSize) return std::nullopt;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // A short read means either the end or an error; ferror below tells which.
            if (got < sizeof(chunk)) break;
        }
        if (std::ferror(f.get())) return std::nullopt;
        return bytes;
    }

    bool WriteDurably(const std::filesystem::path& path, std::span<const uint8_t> bytes) override {
        FilePtr f = OpenFile(path, "wb");
        if (!f) return false;
        // An empty span may have no data pointer, so fwrite is skipped; the file is still created
        // empty.
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
        if (!FlushToDisk(f.get())) return false;
        // Releasing first keeps the closer from closing the file again, and lets a failed close be
        // reported.
        return std::fclose(f.release()) == 0;
    }

    bool ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec) return false;
#ifndef _WIN32
        // The rename itself becomes durable with its directory.
        const int dir = open(to.parent_path().empty() ? "." : to.parent_path().c_str(), O_RDONLY);
        // The new file is already in place here, so a directory that cannot be opened does not
        // turn the result into a failure.
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
#endif
        return true;
    }

    bool RenameNew(const std::filesystem::path& from, const std::filesystem::path& to) override {
        std::error_code ec;
        // An error while looking counts as a refusal: the target might exist.
        if (std::filesystem::exists(to, ec) || ec) return false;
        std::filesystem::rename(from, to, ec);
        return !ec;
    }

    void Remove(const std::filesystem::path& path) override {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

}  // namespace

StoreFiles& LocalStoreFiles() {
    // Created on the first call and shared by all callers.
    static LocalFiles files;
    return files;
}

}  // namespace qv::store
