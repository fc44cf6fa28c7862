// A standard ZIP archive held in memory: entries deflated (or stored when
// deflate does not pay), each under the traditional PKWARE encryption with
// the archive's password. Entries keep the bytes they were read with, so
// saving re-encodes only what changed.
//
// Everything read is checked: offsets and sizes stay within the bytes given,
// a claimed uncompressed size is bounded before anything is allocated, and an
// archive is accepted only when every entry decrypts, inflates to its size
// and matches its CRC.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

// Nothing the data store keeps comes near this; a larger claim is damage.
inline constexpr uint32_t kMaxEntrySize = 256u * 1024 * 1024;

enum class ZipError {
    kNone,
    kNotAnArchive,    // no end-of-central-directory record
    kDamaged,         // a record points outside the bytes, overlaps, or fails its CRC
    kWrongPassword,   // the encryption header's check byte does not match
    kUnsupported,     // ZIP64, multi-disk, strong encryption or another method
};

// A name as it is stored: "/" separated, no drive letter and no empty, "." or
// ".." parts. Empty when nothing is left.
std::string StoredName(std::string_view name);

// "*" stands for any run of characters, "/" included; everything else is
// literal, letter case ignored (text::FoldCase), as names are compared
// everywhere in the archive: like file names on Windows, names that differ
// only in case name one entry.
bool MatchesPattern(std::string_view name, std::string_view pattern);

class ZipArchive {
public:
    explicit ZipArchive(std::string password) : m_password(std::move(password)) {}

    struct ParseResult;
    static ParseResult Parse(std::span<const uint8_t> bytes, std::string password);

    // The entry's content; nullopt when there is no such entry.
    std::optional<std::vector<uint8_t>> Read(std::string_view name) const;
    bool Contains(std::string_view name) const;
    std::vector<std::string> Names() const;
    size_t Size() const { return m_entries.size(); }

    // Adds or replaces an entry. False (and nothing changed) when the name
    // is empty after StoredName or the content is too large.
    bool Write(std::string_view name, std::span<const uint8_t> content);
    // Removes the entries matching the pattern; returns how many went.
    size_t Delete(std::string_view pattern);
    // Removes the entries whose stored names `doomed` accepts; returns how many went.
    size_t DeleteIf(const std::function<bool(std::string_view name)>& doomed);

    // The whole archive file. Nullopt when it would exceed what a ZIP without
    // ZIP64 records can describe.
    std::optional<std::vector<uint8_t>> Serialize() const;

private:
    struct Entry {
        std::string name;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint16_t dosTime = 0;
        uint16_t dosDate = 0;
        uint32_t crc = 0;
        uint32_t uncompressedSize = 0;
        std::vector<uint8_t> payload;  // as stored: encryption header and data
    };

    const Entry* Find(std::string_view storedName) const;
    std::optional<std::vector<uint8_t>> Decode(const Entry& entry, ZipError* error) const;

    std::string m_password;
    std::vector<Entry> m_entries;
};

struct ZipArchive::ParseResult {
    std::optional<ZipArchive> archive;
    ZipError error = ZipError::kNone;
};

}  // namespace qv::store
