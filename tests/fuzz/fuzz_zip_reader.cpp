// Any bytes as a data store archive: refused cleanly or read consistently.
#include <cstdlib>

#include "core/store/zip_archive.h"

namespace {
constexpr const char* kPassword = "fuzz";  // run_fuzz.sh makes its seeds with it
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qv::store::ZipArchive;
    auto parsed = ZipArchive::Parse(std::span(data, size), kPassword);
    if (!parsed.archive) return 0;

    // What was accepted reads back, saves, and reads back the same again.
    std::vector<std::vector<uint8_t>> contents;
    for (const std::string& name : parsed.archive->Names()) {
        auto content = parsed.archive->Read(name);
        if (!content) std::abort();
        contents.push_back(std::move(*content));
    }
    const auto saved = parsed.archive->Serialize();
    if (!saved) std::abort();
    auto again = ZipArchive::Parse(*saved, kPassword);
    if (!again.archive || again.archive->Names() != parsed.archive->Names()) std::abort();
    for (size_t i = 0; i < contents.size(); ++i) {
        if (again.archive->Read(parsed.archive->Names()[i]) != contents[i]) std::abort();
    }
    return 0;
}
