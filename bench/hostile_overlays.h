// Overlay streams any local process could write instead of the user's, for
// the benchmarks: each the cost of a case a camera must bear.
#pragma once

#include <string>
#include <vector>

#include "channel/overlay_stream.h"
#include "channel/shared_records.h"
#include "core/utf16_records.h"

namespace qv::bench {

// Pairs a printed label with the raw stream bytes that overlay_bench copies, parses and draws anew
// in every timed round.
struct OverlayCase {
    const char* what;
    std::vector<uint8_t> stream;
};

inline std::vector<OverlayCase> OverlayCases() {
    std::vector<OverlayCase> cases;
    // Must stay first: overlay_bench divides every case's time by that of the first one.
    cases.push_back({"one user text", BuildOverlayStream(std::vector<OverlayItem>{
                                          {u"Quorvelline bench", u"Arial", 20, 0x00FFFF, 320, 400}})});
    std::vector<uint8_t> tiny;
    // Appended only while more than 40 bytes remain below kOverlayMaxBytes.
    const OverlayItem record{u"a", u"Arial", 1, 255, 320, 240};
    while (tiny.size() + 40 < static_cast<size_t>(kOverlayMaxBytes)) AppendOverlayRecord(tiny, record);
    cases.push_back({"a megabyte of tiny records", std::move(tiny)});
    std::vector<uint8_t> delimiters;
    // 499,990 two-byte units make 999,980 bytes of text.
    AppendUtf16Record(delimiters, std::u16string(499'990, u'|'));
    cases.push_back({"one record of half a million \"|\"", std::move(delimiters)});
    std::vector<OverlayItem> huge;
    // Letters run A to Z, then A to D for the last four; the final pair of values ends at 580,
    // 464, inside the 640 x 480 picture.
    for (int i = 0; i < 30; ++i)
        huge.push_back({std::u16string(16'000, static_cast<char16_t>(u'A' + i % 26)), u"Arial", 3000, 0xFF00, 20 * i,
                        16 * i});
    cases.push_back({"thirty 16,000-letter texts at 3000 points", BuildOverlayStream(huge)});
    return cases;
}

}  // namespace qv::bench
