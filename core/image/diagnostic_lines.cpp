/*
 * Builds the four diagnostic lines as UTF-16 text, 15 units apart, formatting numbers by hand so
 * the result has no locale grouping.
 */
#include "core/image/diagnostic_lines.h"

namespace qv {

namespace {

std::u16string Decimal(int64_t value) {
    std::u16string digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also handles the lowest 64-bit value, whose magnitude has no
    // signed form.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The body runs at least once, so zero gives "0" rather than an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
}

std::u16string Size(int32_t width, int32_t height) { return Decimal(width) + u"x" + Decimal(height); }

}  // namespace

std::array<DiagnosticLine, 4> DiagnosticLines(const DibHeader& input, int32_t outputWidth, int32_t outputHeight,
                                              int32_t scalingMethod, int32_t fps) {
    constexpr int32_t kLeft = 10;
    return {{
        {kLeft, 15, u"Input resolution: " + Size(input.biWidth, input.biHeight)},
        {kLeft, 30, u"Output resolution: " + Size(outputWidth, outputHeight)},
        {kLeft, 45, u"Interpolation mode: " + Decimal(scalingMethod)},
        {kLeft, 60, u"FPS: " + Decimal(fps)},
    }};
}

}  // namespace qv
