// The test-pattern capture device as the tests name it. Besides the module's
// own entry, tests register more devices of the same class under other
// names; each device's name picks its picture.
#pragma once

#include <guiddef.h>

namespace qv::test {

// {A95DF895-845A-45BB-B616-F0CE9552A534}
inline constexpr GUID kTestPatternClassId = {
    0xA95DF895, 0x845A, 0x45BB, {0xB6, 0x16, 0xF0, 0xCE, 0x95, 0x52, 0xA5, 0x34}};
inline constexpr wchar_t kTestPatternName[] = L"Quorvelline Test Pattern";
// A device whose friendly name ends with this paints its quadrants mirrored
// left to right, so a reader can tell two devices apart.
inline constexpr wchar_t kMirroredSuffix[] = L"Mirrored";
// While an event of this name is set, every device's stream fails as an
// unplugged webcam's does: the frame is not made and the stream stops.
inline constexpr wchar_t kTestPatternFailEvent[] = L"QuorvellineTestPatternFails";

}  // namespace qv::test
