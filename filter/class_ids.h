// The module's filter classes as other programs see them.
#pragma once

#include <guiddef.h>

namespace qv {

// {7B7A12D3-3B9E-4208-9359-8B67A0890605}
inline constexpr GUID CLSID_QuorvellineCamera = {
    0x7b7a12d3, 0x3b9e, 0x4208, {0x93, 0x59, 0x8b, 0x67, 0xa0, 0x89, 0x06, 0x05}};
// {DB2CF44E-B672-4F18-B407-9169FE84D1EB}
inline constexpr GUID CLSID_QuorvellineSink = {
    0xdb2cf44e, 0xb672, 0x4f18, {0xb4, 0x07, 0x91, 0x69, 0xfe, 0x84, 0xd1, 0xeb}};

inline constexpr wchar_t kCameraFilterName[] = L"Quorvelline";
inline constexpr wchar_t kSinkFilterName[] = L"Quorvelline Sink";

}  // namespace qv
