// Any bytes as a picture file the user picks for the overlay: its header is
// read without harm, and a file taken before decoding declares a size within
// the limits.
#include <cstdlib>

#include "core/image/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const std::optional<qv::DeclaredPictureSize> declared = qv::DeclaredSize(file);
    const qv::PictureRefusal refusal = qv::CheckPictureFile(file, 1920, 1080);
    if (refusal == qv::PictureRefusal::kNone &&
        (!declared || declared->width < 1 || declared->height < 1 || declared->width > 1920 || declared->height > 1080))
        std::abort();
    if (!declared && refusal != qv::PictureRefusal::kNotAPicture) std::abort();
    return 0;
}
