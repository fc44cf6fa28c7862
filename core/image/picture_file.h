// What the composer checks of a picture file before the imaging component
// decodes it: the file's size and the picture size its header declares.
// A decoder given a small file that declares a huge picture would allocate
// and fill all of it, so nothing is decoded before this says the size fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv {

// The largest picture file read at all. The largest picture the overlay
// takes (1920 x 1080, 32 bits) is 8,294,400 bytes as a plain bitmap; PNG
// and JPEG files of it are smaller but for a little framing, so twice that
// leaves room for any honest file and stops a reader from taking in, say, a
// video picked by mistake.
inline constexpr uint64_t kMaxPictureFileBytes = 16u * 1024 * 1024;

struct DeclaredPictureSize {
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const DeclaredPictureSize&, const DeclaredPictureSize&) = default;
};

// The width and height a bitmap ("BM"), PNG or JPEG file states in its
// header (for a bitmap stored bottom-up or top-down alike, a positive
// height); nothing for any other file, a header cut short, or a JPEG
// without a frame header before its scan.
std::optional<DeclaredPictureSize> DeclaredSize(std::span<const uint8_t> file);

// Why a picture is not taken into the overlay.
enum class PictureRefusal {
    kNone,
    kUnreadable,    // the file could not be opened or read
    kNotAPicture,   // no bitmap, JPEG or PNG, or one that does not decode
    kTooLarge,      // wider or taller than the overlay takes, or a file past kMaxPictureFileBytes
    kTooMany,       // the overlay holds the most pictures already
};

// Checks a file's bytes (already read within kMaxPictureFileBytes) against
// the limits before decoding: kNone when the declared size fits.
PictureRefusal CheckPictureFile(std::span<const uint8_t> file, int32_t maxWidth, int32_t maxHeight);

// The English message shown for a refusal (the key of its translation);
// empty for kNone.
std::string_view PictureRefusalMessage(PictureRefusal refusal);

}  // namespace qv
