// The camera's diagnostic text: what the four lines say and where they go.
// Drawing them (transparent background, the face and size below) is the
// platform layer's job.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/dib.h"

namespace qv {

inline constexpr char16_t kDiagnosticFontFace[] = u"Times New Roman";
inline constexpr int32_t kDiagnosticFontPoints = 10;
inline constexpr uint32_t kDiagnosticColor = 0x000000FF;  // 0x00BBGGRR: red

struct DiagnosticLine {
    int32_t x = 0;
    int32_t y = 0;  // top of the line's text
    std::u16string text;
};

// `input` is the header of the channel frame as read (its height may be
// negative for a top-down frame and is shown as it stands); the output size
// is the picture the lines are drawn on.
std::array<DiagnosticLine, 4> DiagnosticLines(const DibHeader& input, int32_t outputWidth, int32_t outputHeight,
                                              int32_t scalingMethod, int32_t fps);

}  // namespace qv
