/*
 * Reads and writes ZIP archives in memory, encrypting what it writes with the traditional PKWARE
 * cipher. Parse goes from the end record through the central directory to each local header,
 * copies the packed bytes and decodes each kept entry once as a test. Entries stay packed in
 * m_entries: Read decodes one on request, Write packs and encrypts at once, and Serialize lays the
 * bytes out as they are. Names are held in the form StoredName gives and compared without regard
 * to letter case, so each name must pass through StoredName before Find.
 */
#include "core/store/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <random>

#include "core/little_endian.h"
#include "core/text/text_encoding.h"

namespace qv::store {
namespace {

// Signatures are read as little-endian numbers: 0x04034b50 is the bytes 50 4B 03 04, which begin
// with "PK".
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// Sizes of the fixed parts only; names, extra fields and comments come on top.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEncryptionHeaderSize = 12;

constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagStrongEncryption = 1 << 6;
constexpr uint16_t kFlagUtf8Name = 1 << 11;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kVersionNeeded = 20;  // deflate and traditional encryption
// Made on "Unix" with plain file modes: tools then take the names as they
// are (UTF-8, flagged) instead of converting them from a DOS code page.
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;
// The upper 16 bits hold the Unix mode: a regular file, rw-r--r--.
constexpr uint32_t kExternalAttributes = 0100644u << 16;

// Deflate cannot shrink data by much more than 1032:1; a claim beyond that
// (with room for tiny entries) cannot be honest.
constexpr uint64_t kMaxDeflateRatio = 1100;

uint32_t Crc32(std::span<const uint8_t> data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes uInt lengths; feed in pieces so no length is truncated.
    size_t done = 0;
    while (done < data.size()) {
        const size_t piece = std::min<size_t>(data.size() - done, 1u << 30);
        crc = crc32(crc, data.data() + done, static_cast<uInt>(piece));
        done += piece;
    }
    return static_cast<uint32_t>(crc);
}

// The traditional PKWARE stream cipher: three keys stirred by each plain byte.
class PkwareCipher {
public:
    // The password only stirs the keys and yields no output. The state moves on with each byte, so
    // every entry needs a fresh cipher.
    explicit PkwareCipher(std::string_view password) {
        for (char c : password) Update(static_cast<uint8_t>(c));
    }
    uint8_t Decrypt(uint8_t cipher) {
        // The key byte is taken before the update, and both directions update with the plain byte;
        // that keeps decryption in step with encryption.
        const uint8_t plain = cipher ^ KeyByte();
        Update(plain);
        return plain;
    }
    uint8_t Encrypt(uint8_t plain) {
        const uint8_t cipher = plain ^ KeyByte();
        Update(plain);
        return cipher;
    }

private:
    static uint32_t CrcByte(uint32_t crc, uint8_t b) {
        static const uint32_t* const kTable = reinterpret_cast<const uint32_t*>(get_crc_table());
        // One table step of CRC-32, without the inversion that crc32() applies before and after.
        return kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    uint8_t KeyByte() const {
        // Cut to 16 bits, the product below fits in 32. With the initial m_key2 of 0x34567890,
        // temp is 0x7892, 0x7892 * 0x7893 is 952740822, and bits 8 to 15 of that give 0xAB.
        const uint32_t temp = (m_key2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    }
    void Update(uint8_t plain) {
        // The order counts: m_key1 uses the new m_key0, and m_key2 the new m_key1.
        m_key0 = CrcByte(m_key0, plain);
        m_key1 = (m_key1 + (m_key0 & 0xFF)) * 134775813u + 1;
        m_key2 = CrcByte(m_key2, static_cast<uint8_t>(m_key1 >> 24));
    }

    uint32_t m_key0 = 0x12345678;
    uint32_t m_key1 = 0x23456789;
    uint32_t m_key2 = 0x34567890;
};

// The byte an encryption header ends with: the CRC's high byte, or, when the
// sizes follow in a data descriptor, the high byte of the modification time.
uint8_t CheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime) {
    // Without a descriptor a CRC of 0x9A3C1122 gives 0x9A; with one, a time of 0x6DAF gives 0x6D.
    // Write encrypts this byte and Decode compares it, so both depend on the same rule.
    return (flags & kFlagDescriptor) != 0 ? static_cast<uint8_t>(dosTime >> 8) : static_cast<uint8_t>(crc >> 24);
}

// Unpacks a raw deflate stream and succeeds only when the stream ends properly and yields exactly
// `expectedSize` bytes.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> input, uint32_t expectedSize) {
    z_stream stream{};
    // Negative window bits select raw deflate, as ZIP stores it, without zlib's header and
    // checksum; Decode checks the CRC instead.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out;
    // Grow with what actually comes out, never by the claimed size alone.
    out.reserve(std::min<size_t>(expectedSize, input.size() * 4 + 1024));
    uint8_t chunk[16384];
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof(chunk) - stream.avail_out;
        // Tested before the chunk is kept, so a stream that unpacks to more than it claims is
        // stopped within one chunk.
        if (out.size() + produced > expectedSize) status = Z_DATA_ERROR;
        if (status != Z_OK && status != Z_STREAM_END) break;
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            status = Z_BUF_ERROR;  // input ended inside the stream
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    // Every way out of the loop passes here, so zlib's state is released before the result is
    // judged.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || out.size() != expectedSize) return std::nullopt;
    return out;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> input) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this input, so one Z_FINISH call has room enough and
    // no output loop is needed.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(input.size())));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void CurrentDosDateTime(uint16_t& dosTime, uint16_t& dosDate) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one that fits.
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    // Seconds are halved to fit five bits: 13:45:30 becomes 13 << 11 | 45 << 5 | 15 = 0x6DAF.
    dosTime = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    dosDate = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

}  // namespace

// Builds the one form in which names are kept: parts joined by "/", with no empty, "." or ".."
// part and no drive in front. "C:\Data\..\a.txt" becomes "Data/a.txt". The result is empty when
// nothing usable is left, which Write refuses and Parse skips.
std::string StoredName(std::string_view name) {
    std::string unified(name);
    std::replace(unified.begin(), unified.end(), '\\', '/');
    const auto isDrive = [](std::string_view part) {
        return part.size() >= 2 && part[1] == ':' &&
               ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
    };
    std::string_view rest = unified;
    std::string out;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // Without another slash this was the last part and the loop ends; a trailing slash adds
        // nothing, so "a/b/" gives "a/b".
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Whatever leads the name (slashes, "." parts, drives) never leaves a
        // drive in front, so a stored name stores as itself again.
        while (out.empty() && isDrive(part)) part.remove_prefix(2);
        // ".." is dropped, not resolved: the part before it stays.
        if (part.empty() || part == "." || part == "..") continue;
        if (!out.empty()) out.push_back('/');
        out.append(part);
    }
    return out;
}

// The pattern must cover the whole name, not just a piece of it. Only "*" is special, standing for
// any run of characters, slashes and the empty run included.
bool MatchesPattern(std::string_view nameAnyCase, std::string_view patternAnyCase) {
    const std::string name = text::FoldCase(nameAnyCase);
    const std::string pattern = text::FoldCase(patternAnyCase);
    // Greedy match with one backtrack point: linear for patterns with few stars.
    size_t n = 0, p = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star starts by taking nothing; its place and the name position are kept so that
            // it can take more later.
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p, ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest star takes one character more. For "abcc" against "a*c" it
            // first takes "b", finds a "c" left over, then takes "bc" and matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so only stars may be left in the pattern, and those were skipped above.
    return p == pattern.size();
}

// Checks every offset and length before using it, and gives either a complete archive or an error,
// never a partly read one.
ZipArchive::ParseResult ZipArchive::Parse(std::span<const uint8_t> bytes, std::string password) {
    ParseResult result;
    const auto fail = [&result](ZipError error) {
        result.archive.reset();
        result.error = error;
        return result;
    };
    // This also keeps the subtractions below from wrapping.
    if (bytes.size() < kEndRecordSize) return fail(ZipError::kNotAnArchive);

    // The end record sits at the very end, before a comment of at most 64 KiB.
    size_t endAt = SIZE_MAX;
    // For 100000 bytes the search runs from 99978 down to 34443, which is 100000 - 22 - 65535.
    const size_t lowest = bytes.size() > kEndRecordSize + 0xFFFF ? bytes.size() - kEndRecordSize - 0xFFFF : 0;
    // Comparing before decrementing lets position 0 be tested without the unsigned index wrapping.
    for (size_t at = bytes.size() - kEndRecordSize + 1; at-- > lowest;) {
        // A signature whose stated comment would run past the end of the bytes is passed over and
        // the search goes on.
        if (ReadLe32(bytes, at) == kEndSignature && at + kEndRecordSize + ReadLe16(bytes, at + 20) <= bytes.size()) {
            endAt = at;
            break;
        }
    }
    if (endAt == SIZE_MAX) return fail(ZipError::kNotAnArchive);

    const uint16_t diskNumber = ReadLe16(bytes, endAt + 4);
    const uint16_t directoryDisk = ReadLe16(bytes, endAt + 6);
    const uint16_t entriesOnDisk = ReadLe16(bytes, endAt + 8);
    const uint16_t entryCount = ReadLe16(bytes, endAt + 10);
    const uint32_t directorySize = ReadLe32(bytes, endAt + 12);
    const uint32_t directoryOffset = ReadLe32(bytes, endAt + 16);
    // Fields of all ones are ZIP64's sign that the real value stands elsewhere. Serialize stops
    // short of these values in the end record.
    if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        return fail(ZipError::kUnsupported);  // ZIP64
    }
    // An archive split over several disks is not read.
    if (diskNumber != 0 || directoryDisk != 0 || entriesOnDisk != entryCount) return fail(ZipError::kUnsupported);
    // Added in 64 bits so the sum cannot wrap. The directory must end by the end record, which
    // keeps later reads inside the buffer.
    if (uint64_t{directoryOffset} + directorySize > endAt) return fail(ZipError::kDamaged);
    // Each entry takes at least 46 bytes, so a count the directory cannot hold is refused before
    // memory is reserved for it.
    if (uint64_t{entryCount} * kCentralHeaderSize > directorySize) return fail(ZipError::kDamaged);

    ZipArchive archive(std::move(password));
    archive.m_entries.reserve(entryCount);
    size_t at = directoryOffset;
    const size_t directoryEnd = size_t{directoryOffset} + directorySize;
    for (uint32_t i = 0; i < entryCount; ++i) {
        // `at` never passes directoryEnd, because the whole record is checked before moving on;
        // the subtraction therefore cannot wrap.
        if (directoryEnd - at < kCentralHeaderSize || ReadLe32(bytes, at) != kCentralHeaderSignature) {
            return fail(ZipError::kDamaged);
        }
        Entry entry;
        entry.flags = ReadLe16(bytes, at + 8);
        entry.method = ReadLe16(bytes, at + 10);
        entry.dosTime = ReadLe16(bytes, at + 12);
        entry.dosDate = ReadLe16(bytes, at + 14);
        entry.crc = ReadLe32(bytes, at + 16);
        const uint32_t compressedSize = ReadLe32(bytes, at + 20);
        entry.uncompressedSize = ReadLe32(bytes, at + 24);
        const uint16_t nameLength = ReadLe16(bytes, at + 28);
        const uint16_t extraLength = ReadLe16(bytes, at + 30);
        const uint16_t commentLength = ReadLe16(bytes, at + 32);
        const uint16_t startDisk = ReadLe16(bytes, at + 34);
        const uint32_t localOffset = ReadLe32(bytes, at + 42);
        const size_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (directoryEnd - at < recordSize) return fail(ZipError::kDamaged);
        // Names from other writers are brought into the stored form, so that
        // lookups, replacing and deleting treat them like our own.
        entry.name = StoredName(
            std::string_view(reinterpret_cast<const char*>(bytes.data()) + at + kCentralHeaderSize, nameLength));
        at += recordSize;

        if (compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF ||
            startDisk != 0) {
            return fail(ZipError::kUnsupported);
        }
        if ((entry.flags & kFlagStrongEncryption) != 0) return fail(ZipError::kUnsupported);
        if (entry.method != kMethodStored && entry.method != kMethodDeflated) return fail(ZipError::kUnsupported);
        if (entry.uncompressedSize > kMaxEntrySize) return fail(ZipError::kDamaged);

        // The local header repeats the name; its lengths decide where the data begins.
        if (uint64_t{localOffset} + kLocalHeaderSize > directoryOffset ||
            ReadLe32(bytes, localOffset) != kLocalHeaderSignature) {
            return fail(ZipError::kDamaged);
        }
        // The local name and extra lengths may differ from the directory's, so they are read here.
        // With the header at 0, the name "settings.ini" and no extra field, the data begins at 30
        // + 12 = 42.
        const uint64_t dataAt = uint64_t{localOffset} + kLocalHeaderSize + ReadLe16(bytes, localOffset + 26) +
                                ReadLe16(bytes, localOffset + 28);
        // Entry data has to end before the directory begins.
        if (dataAt + compressedSize > directoryOffset) return fail(ZipError::kDamaged);
        const auto payload = bytes.subspan(static_cast<size_t>(dataAt), compressedSize);
        // Copied, so the archive does not depend on the caller's bytes staying alive.
        entry.payload.assign(payload.begin(), payload.end());
        // Directory entries leave no name; a later duplicate would be
        // unreachable, so the first entry of a name counts.
        if (entry.name.empty() || archive.Find(entry.name) != nullptr) continue;
        archive.m_entries.push_back(std::move(entry));
    }

    // Decoding every entry once is what tells a damaged archive or another
    // password apart from a good one, before anything relies on it.
    for (const Entry& entry : archive.m_entries) {
        ZipError error = ZipError::kNone;
        // One entry that does not decode fails the whole archive. The decoded content is dropped;
        // Read decodes again.
        if (!archive.Decode(entry, &error)) return fail(error);
    }
    result.archive = std::move(archive);
    return result;
}

// Expects a name already in stored form. The pointer leads into m_entries and holds only until
// that vector changes.
const ZipArchive::Entry* ZipArchive::Find(std::string_view storedName) const {
    const std::string folded = text::FoldCase(storedName);
    for (const Entry& entry : m_entries) {
        if (text::FoldCase(entry.name) == folded) return &entry;
    }
    return nullptr;
}

// Undoes Write in reverse: decrypt if flagged, unpack, then compare the CRC. Entries without the
// encryption flag are read as they are. `error` is set on failure and on success alike.
std::optional<std::vector<uint8_t>> ZipArchive::Decode(const Entry& entry, ZipError* error) const {
    std::span<const uint8_t> data = entry.payload;
    std::vector<uint8_t> plain;
    if ((entry.flags & kFlagEncrypted) != 0) {
        if (data.size() < kEncryptionHeaderSize) {
            *error = ZipError::kDamaged;
            return std::nullopt;
        }
        PkwareCipher cipher(m_password);
        uint8_t last = 0;
        // All twelve bytes must be decrypted, as each one moves the keys on; only the last is
        // compared.
        for (size_t i = 0; i < kEncryptionHeaderSize; ++i) last = cipher.Decrypt(data[i]);
        if (last != CheckByte(entry.flags, entry.crc, entry.dosTime)) {
            *error = ZipError::kWrongPassword;
            return std::nullopt;
        }
        plain.resize(data.size() - kEncryptionHeaderSize);
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = cipher.Decrypt(data[kEncryptionHeaderSize + i]);
        // `data` now points into `plain`, which is declared outside this block to outlast the
        // unpacking below.
        data = plain;
    }

    // With the wrong password the check byte still matches one time in 256;
    // the CRC catches those, and reports them as damage.
    *error = ZipError::kDamaged;
    std::optional<std::vector<uint8_t>> content;
    if (entry.method == kMethodStored) {
        // Both sizes are without the encryption header here, and a stored entry is not packed, so
        // they must be equal.
        if (data.size() != entry.uncompressedSize) return std::nullopt;
        content.emplace(data.begin(), data.end());
    } else {
        // Refuses an implausible claim before unpacking: 100 packed bytes may claim at most 100 *
        // 1100 + 1024 = 111024.
        if (entry.uncompressedSize > data.size() * kMaxDeflateRatio + 1024) return std::nullopt;
        content = Inflate(data, entry.uncompressedSize);
        if (!content) return std::nullopt;
    }
    if (Crc32(*content) != entry.crc) return std::nullopt;
    *error = ZipError::kNone;
    return content;
}

std::optional<std::vector<uint8_t>> ZipArchive::Read(std::string_view name) const {
    const Entry* entry = Find(StoredName(name));
    if (entry == nullptr) return std::nullopt;
    ZipError error = ZipError::kNone;
    // The reason is dropped: a missing entry and one that does not decode both give nullopt.
    return Decode(*entry, &error);
}

bool ZipArchive::Contains(std::string_view name) const { return Find(StoredName(name)) != nullptr; }

std::vector<std::string> ZipArchive::Names() const {
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry& entry : m_entries) names.push_back(entry.name);
    return names;
}

// Builds the finished entry first and touches m_entries only at the end, so a refused name or size
// changes nothing.
bool ZipArchive::Write(std::string_view name, std::span<const uint8_t> content) {
    std::string stored = StoredName(name);
    // The name length has a 16-bit field in both headers.
    if (stored.empty() || stored.size() > 0xFFFF || content.size() > kMaxEntrySize) return false;

    Entry entry;
    entry.name = std::move(stored);
    // The descriptor bit stays clear, so CheckByte takes the CRC's high byte for entries written
    // here.
    entry.flags = kFlagEncrypted;
    if (!IsAscii(entry.name)) entry.flags |= kFlagUtf8Name;
    CurrentDosDateTime(entry.dosTime, entry.dosDate);
    entry.crc = Crc32(content);
    entry.uncompressedSize = static_cast<uint32_t>(content.size());

    std::vector<uint8_t> packed = Deflate(content);
    std::span<const uint8_t> body = packed;
    entry.method = kMethodDeflated;
    // Packing that saves nothing is discarded. Empty content comes this way too, leaving a payload
    // of just the 12-byte header.
    if (packed.size() >= content.size()) {
        entry.method = kMethodStored;
        body = content;
    }

    // The header's eleven leading bytes only have to be unpredictable enough
    // that equal entries do not encrypt alike.
    thread_local std::mt19937 random{std::random_device{}()};
    PkwareCipher cipher(m_password);
    entry.payload.reserve(kEncryptionHeaderSize + body.size());
    for (size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i) {
        entry.payload.push_back(cipher.Encrypt(static_cast<uint8_t>(random())));
    }
    // The twelfth byte is the one Decode compares. Header and body go through the same cipher
    // without a restart, in the order Decode reads them.
    entry.payload.push_back(cipher.Encrypt(CheckByte(entry.flags, entry.crc, entry.dosTime)));
    for (uint8_t b : body) entry.payload.push_back(cipher.Encrypt(b));

    // The entry takes the name as now written, letter case included.
    if (const Entry* existing = Find(entry.name)) {
        // Replacing in place keeps the entry's position in the archive. The index is worked out
        // from the pointer, since Find hands out a const one.
        m_entries[static_cast<size_t>(existing - m_entries.data())] = std::move(entry);
        return true;
    }
    m_entries.push_back(std::move(entry));
    return true;
}

size_t ZipArchive::Delete(std::string_view pattern) {
    // The pattern is brought into the stored form too, so "Dir\*" finds names kept as "Dir/...". A
    // pattern that comes out empty matches no entry.
    const std::string stored = StoredName(pattern);
    return DeleteIf([&](std::string_view name) { return MatchesPattern(name, stored); });
}

size_t ZipArchive::DeleteIf(const std::function<bool(std::string_view name)>& doomed) {
    // Gives the number of entries removed.
    return static_cast<size_t>(std::erase_if(m_entries, [&](const Entry& e) { return doomed(e.name); }));
}

// Writes the local headers with their data, then the directory, then the end record; nullopt when
// the 16-bit count or the 32-bit offsets would not do. One entry "a.txt" with a 20-byte payload
// and no descriptor takes 55 bytes, its directory record 51 and the end record 22, 128 in all.
std::optional<std::vector<uint8_t>> ZipArchive::Serialize() const {
    if (m_entries.size() >= 0xFFFF) return std::nullopt;
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;
    offsets.reserve(m_entries.size());
    // The 26 bytes both headers share: with its signature the local header reaches 30, and with
    // the other fixed fields the central one reaches 46.
    const auto header = [](std::vector<uint8_t>& to, const Entry& e, bool zeroSizes) {
        AppendLe16(to, kVersionNeeded);
        AppendLe16(to, e.flags);
        AppendLe16(to, e.method);
        AppendLe16(to, e.dosTime);
        AppendLe16(to, e.dosDate);
        AppendLe32(to, zeroSizes ? 0 : e.crc);
        // The packed size counts the 12-byte encryption header as well.
        AppendLe32(to, zeroSizes ? 0 : static_cast<uint32_t>(e.payload.size()));
        AppendLe32(to, zeroSizes ? 0 : e.uncompressedSize);
        AppendLe16(to, static_cast<uint16_t>(e.name.size()));
        AppendLe16(to, 0);  // no extra field
    };
    for (const Entry& e : m_entries) {
        // Checked before the cast, which would otherwise cut a larger offset short.
        if (out.size() > 0xFFFFFFFEu) return std::nullopt;
        offsets.push_back(static_cast<uint32_t>(out.size()));
        // An entry taken over from another writer keeps its data descriptor:
        // its encryption header was checked against the time on that basis.
        const bool descriptor = (e.flags & kFlagDescriptor) != 0;
        AppendLe32(out, kLocalHeaderSignature);
        // With a descriptor the local CRC and sizes are zero and the real ones follow the data.
        header(out, e, descriptor);
        out.insert(out.end(), e.name.begin(), e.name.end());
        // The payload goes out as it is held, so saving neither packs nor encrypts anything again.
        out.insert(out.end(), e.payload.begin(), e.payload.end());
        if (descriptor) {
            AppendLe32(out, kDescriptorSignature);
            AppendLe32(out, e.crc);
            AppendLe32(out, static_cast<uint32_t>(e.payload.size()));
            AppendLe32(out, e.uncompressedSize);
        }
    }
    if (out.size() > 0xFFFFFFFEu) return std::nullopt;
    const size_t directoryOffset = out.size();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        AppendLe32(out, kCentralHeaderSignature);
        AppendLe16(out, kVersionMadeBy);
        // The directory carries the real CRC and sizes even for entries with a descriptor; Parse
        // takes them from here.
        header(out, e, false);
        AppendLe16(out, 0);           // comment length
        AppendLe16(out, 0);           // disk
        AppendLe16(out, 0);           // internal attributes
        AppendLe32(out, kExternalAttributes);
        AppendLe32(out, offsets[i]);  // local header
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const size_t directorySize = out.size() - directoryOffset;
    // The directory has grown the output since the last check; passing this one also means its
    // size fits in 32 bits.
    if (out.size() > 0xFFFFFFFEu) return std::nullopt;
    AppendLe32(out, kEndSignature);
    // Both disk numbers are 0 and the count is written twice, for this disk and in total, as Parse
    // demands.
    AppendLe16(out, 0);
    AppendLe16(out, 0);
    AppendLe16(out, static_cast<uint16_t>(m_entries.size()));
    AppendLe16(out, static_cast<uint16_t>(m_entries.size()));
    AppendLe32(out, static_cast<uint32_t>(directorySize));
    AppendLe32(out, static_cast<uint32_t>(directoryOffset));
    // With no archive comment the end record is the last 22 bytes, the first place Parse looks.
    AppendLe16(out, 0);
    return out;
}

}  // namespace qv::store
