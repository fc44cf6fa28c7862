/*
 * Multiplies the colour bytes by their alpha in place, looking up products in a table built at
 * compile time.
 */
#include "core/ui/premultiply_alpha.h"

#include <array>

namespace qv::ui {

namespace {

using Table = std::array<std::array<uint8_t, 256>, 256>;

// Products are cut, not rounded: alpha 128 with colour 100 gives 12800 / 255 = 50.
constexpr Table MakeTable() {
    Table table{};
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) table[a][c] = static_cast<uint8_t>(a * c / 255);
    return table;
}

constexpr Table kTable = MakeTable();

}  // namespace

void PremultiplyAlpha(uint8_t* pixels, int width, int height, std::ptrdiff_t stride) {
    if (!pixels || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + y * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            // Alpha itself stays as it was, so a second pass would darken the pixels again.
            const auto& row = kTable[p[3]];
            p[0] = row[p[0]];
            p[1] = row[p[1]];
            p[2] = row[p[2]];
        }
    }
}

}  // namespace qv::ui
