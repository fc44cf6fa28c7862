/*
 * Converts a decoder's buffer into 24-bit blue-green-red rows. DecodedBytes validates the
 * description through IsPicture and gives the smallest buffer it needs, and ConvertDecoded checks
 * that before touching the target, so the row loops run without bounds checks. The YUV layouts
 * share YuvRow and differ only in the pointers and steps passed to it, while RGB pixels are copied
 * directly. Coded sizes locate planes and rows; shown sizes limit what is read from them.
 */
#include "core/image/decoded_frame.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kLargestSide = 1 << 15;
// Together with the side limit this keeps every size product below 2^36, far inside 64 bits.
constexpr int64_t kLargestPitch = int64_t{1} << 20;

// 8-bit fixed point, limited range: 255/219 for luma, the matrix's factors
// (scaled by 255/224) for chroma.
struct Coefficients {
    // The chroma factors are named by the channel they feed and the sample they scale: rv is red
    // from V, bu is blue from U. The green factors are subtracted.
    int y, rv, gu, gv, bu;
};
constexpr Coefficients kBt601{298, 409, 100, 208, 516};
constexpr Coefficients kBt709{298, 459, 55, 136, 541};

// The products of every 8-bit value, so that a pixel costs table reads and
// additions; the sums are clamped to 0..255 by a table too.
struct YuvTables {
    int32_t luma[256];
    int32_t blueU[256], greenUV[256][2], redV[256];
    uint8_t clamp[1024];  // index (sum >> 8) + kClampOffset
    // The offset and table length cover every possible sum. The extremes come from BT.709 blue:
    // -73888 >> 8 is -289, giving index 95, and 140057 >> 8 is 547, giving index 931. Larger
    // coefficients need this range worked out again.
    static constexpr int kClampOffset = 384;

    explicit constexpr YuvTables(const Coefficients& k) : luma(), blueU(), greenUV(), redV(), clamp() {
        for (int i = 0; i < 256; ++i) {
            // The 128 is half of 256 and rounds the later shift; it sits in luma alone so that it
            // is added once per channel. Luma 16 gives 128 >> 8 = 0, and luma 235 gives 65390 >> 8
            // = 255.
            luma[i] = k.y * (i - 16) + 128;
            blueU[i] = k.bu * (i - 128);
            greenUV[i][0] = -k.gu * (i - 128);
            greenUV[i][1] = -k.gv * (i - 128);
            redV[i] = k.rv * (i - 128);
        }
        for (int i = 0; i < 1024; ++i) clamp[i] = static_cast<uint8_t>(std::clamp(i - kClampOffset, 0, 255));
    }
    uint8_t Clamp(int32_t sum) const { return clamp[(sum >> 8) + kClampOffset]; }
};
constexpr YuvTables kTables601{kBt601};
constexpr YuvTables kTables709{kBt709};

// One row of pixels whose chroma comes in pairs: u[i * step] and v[i * step]
// colour pixels 2i and 2i + 1.
inline void YuvRow(const YuvTables& t, const uint8_t* luma, ptrdiff_t lumaStep, const uint8_t* u, const uint8_t* v,
                   ptrdiff_t chromaStep, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; x += 2) {
        const ptrdiff_t c = (x / 2) * chromaStep;
        const int32_t blue = t.blueU[u[c]], green = t.greenUV[u[c]][0] + t.greenUV[v[c]][1], red = t.redV[v[c]];
        // An odd width leaves one pixel in the last pair. For width 5, x = 4 writes a single pixel
        // using chroma sample 2.
        const int32_t pair = width - x < 2 ? 1 : 2;
        for (int32_t i = 0; i < pair; ++i) {
            const int32_t l = t.luma[luma[(x + i) * lumaStep]];
            uint8_t* p = out + 3 * (x + i);
            p[0] = t.Clamp(l + blue);
            p[1] = t.Clamp(l + green);
            p[2] = t.Clamp(l + red);
        }
    }
}

// Rounded up, so an odd last row still has chroma: 5 rows need 3.
int64_t ChromaRows(const DecodedPicture& p) { return (int64_t{p.codedHeight} + 1) / 2; }

bool IsPicture(const DecodedPicture& p) {
    if (p.width <= 0 || p.height <= 0 || p.codedWidth < p.width || p.codedHeight < p.height) return false;
    if (p.codedWidth > kLargestSide || p.codedHeight > kLargestSide) return false;
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    if (pitch == 0 || pitch > kLargestPitch) return false;
    // Only a 32-bit RGB buffer may hold its rows bottom up.
    if (p.pitch < 0 && p.layout != DecodedLayout::Rgb32) return false;
    const int64_t width = p.codedWidth;
    // The smallest pitch covers whole chroma pairs. A coded width of 5 needs 6 bytes in NV12 and
    // I420, 12 in YUY2 and 20 in RGB. I420 also needs an even pitch, because its chroma pitch is
    // exactly half.
    switch (p.layout) {
    case DecodedLayout::Nv12: return pitch >= (width + 1) / 2 * 2;
    case DecodedLayout::I420: return pitch % 2 == 0 && pitch / 2 >= (width + 1) / 2;
    case DecodedLayout::Yuy2: return pitch >= (width + 1) / 2 * 4;
    case DecodedLayout::Rgb32: return pitch >= width * 4;
    }
    return false;
}

}  // namespace

YuvMatrix DefaultMatrix(int32_t height) { return height >= 720 ? YuvMatrix::Bt709 : YuvMatrix::Bt601; }

size_t DecodedBytes(const DecodedPicture& p) {
    if (!IsPicture(p)) return 0;
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    const int64_t rows = p.codedHeight;
    switch (p.layout) {
    case DecodedLayout::Nv12: return static_cast<size_t>(pitch * (rows + ChromaRows(p)));
    // Two chroma planes at half the pitch add up to one plane at the full pitch.
    case DecodedLayout::I420: return static_cast<size_t>(pitch * rows + pitch * ChromaRows(p));
    case DecodedLayout::Yuy2:
    case DecodedLayout::Rgb32: return static_cast<size_t>(pitch * rows);
    }
    return 0;
}

bool ConvertDecoded(const DecodedPicture& p, Bgr24Bitmap& target) {
    const size_t needed = DecodedBytes(p);
    if (needed == 0 || p.bytes.size() < needed) return false;
    target.Resize(p.width, p.height);
    const Bgr24View out = target.View();
    const YuvTables& tables = p.matrix == YuvMatrix::Bt709 ? kTables709 : kTables601;
    const uint8_t* base = p.bytes.data();
    const int64_t pitch = p.pitch < 0 ? -p.pitch : p.pitch;
    switch (p.layout) {
    case DecodedLayout::Nv12:
    case DecodedLayout::I420: {
        // The chroma starts after the coded rows, not the shown ones: a 1080-row picture coded as
        // 1088 has 8 more luma rows to skip.
        const uint8_t* chromaPlane = base + pitch * p.codedHeight;
        const bool nv12 = p.layout == DecodedLayout::Nv12;
        const int64_t chromaPitch = nv12 ? pitch : pitch / 2;
        // NV12 interleaves U and V, so V is the next byte; in I420 it is a whole U plane further
        // on.
        const int64_t vOffset = nv12 ? 1 : chromaPitch * ChromaRows(p);
        for (int32_t y = 0; y < p.height; ++y) {
            // Two successive picture rows share one chroma row.
            const uint8_t* u = chromaPlane + chromaPitch * (y / 2);
            YuvRow(tables, base + pitch * y, 1, u, u + vOffset, nv12 ? 2 : 1, p.width, out.Row(y));
        }
        break;
    }
    case DecodedLayout::Yuy2:
        for (int32_t y = 0; y < p.height; ++y) {
            const uint8_t* row = base + pitch * y;
            // Four bytes hold two pixels in the order Y, U, Y, V, hence luma every 2 bytes and
            // chroma every 4.
            YuvRow(tables, row, 2, row + 1, row + 3, 4, p.width, out.Row(y));
        }
        break;
    case DecodedLayout::Rgb32:
        for (int32_t y = 0; y < p.height; ++y) {
            // A bottom-up buffer holds the top row last.
            const int64_t stored = p.pitch < 0 ? p.codedHeight - 1 - y : y;
            // The base is the lowest address even for a negative pitch, so the absolute pitch is
            // used with a flipped row number. With 1088 coded rows, top row 0 is stored row 1087.
            const uint8_t* in = base + pitch * stored;
            uint8_t* row = out.Row(y);
            for (int32_t x = 0; x < p.width; ++x) {
                row[3 * x] = in[4 * x];
                row[3 * x + 1] = in[4 * x + 1];
                row[3 * x + 2] = in[4 * x + 2];
            }
        }
        break;
    }
    return true;
}

}  // namespace qv
