// The camera's one resampler: draws a whole source picture into a target
// rectangle of a 24-bit picture, for every interpolation mode the settings
// can ask for.
//
// It is separable: each output column and row gets a precomputed window of
// source taps with 14-bit fixed-point weights, planned once per geometry and
// kept while frames of the same geometry follow. Source rows are filtered
// horizontally once each into a small ring of rows, then combined vertically,
// so memory stays a few rows wide whatever the sizes. Edges clamp: taps past
// the source repeat its border pixels instead of blending in black.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image/fit_geometry.h"
#include "core/image/pixel_kernels.h"
#include "core/image/pixel_view.h"

namespace qv {

enum class ResampleFilter : uint8_t {
    kNearest,       // pixels dropped or repeated
    kBilinear,      // two taps per axis, whatever the scale
    kBicubic,       // four taps per axis (Catmull-Rom), whatever the scale
    kAreaBilinear,  // bilinear, its kernel widened over the source area of each output pixel when shrinking
    kAreaBicubic,   // the same for bicubic
};

// The filter for an interpolation mode as the settings number them
// (0 Default, 1 LowQuality, 2 HighQuality, 3 Bilinear, 4 Bicubic,
// 5 NearestNeighbor, 6 HighQualityBilinear, 7 HighQualityBicubic); any other
// value is treated as Default.
ResampleFilter FilterForInterpolationMode(int32_t mode);

class Resampler {
public:
    // The most memory the plan of one geometry may take: both axes' taps and
    // weights and the ring of filtered rows. Only a degenerate shape comes
    // near it (a picture millions of pixels wide and one high, shrunk with an
    // area-aware filter, would need hundreds of megabytes, in the client's
    // process and for as long as the pin lives); such a picture is not drawn.
    static constexpr size_t kMaxPlanBytes = size_t{32} << 20;

    // Draws all of `source` scaled into `rect` of `target`. Only target pixels
    // inside both the rectangle and the target are written. False when the
    // picture was refused because its plan would exceed kMaxPlanBytes: then
    // nothing is written. A plan that could not be made (an allocation
    // failed) throws and leaves the resampler as it was before.
    bool Draw(const PixelView& source, const Bgr24View& target, const FitRect& rect, ResampleFilter filter);

    // The bytes Draw would plan for this geometry (an estimate from above).
    static double PlanBytes(int32_t sourceWidth, int32_t sourceHeight, int32_t visibleColumns, int32_t visibleRows,
                            const FitRect& rect, ResampleFilter filter);

    // One axis of a plan: for each visible output index, the source taps and
    // their weights (summing to kOne). Public for the tests of the weights.
    struct AxisPlan {
        int32_t sourceLength = 0;
        int32_t targetOffset = 0;
        int32_t targetLength = 0;
        int32_t visibleBegin = 0;  // first output index written
        int32_t visibleEnd = 0;    // one past the last
        ResampleFilter filter = ResampleFilter::kNearest;

        int32_t maxTaps = 0;         // weights per output index in `weights`
        std::vector<int32_t> first;  // first source index of each output's window
        std::vector<int32_t> reach;  // the largest first index up to each output
        std::vector<int32_t> count;  // taps in the window
        std::vector<int16_t> weights;
        int32_t pairs = 0;                // the weights again, laid out for the vector loops
        std::vector<int16_t> pairWeights;  // (see RowTaps)
        bool identity = false;  // every output reads exactly its own source pixel
        int32_t groupStep = 0;              // bytes per pixel the groups below are laid out for, 0 for none
        int32_t groupOutputs = 0;           // outputs per group
        std::vector<int32_t> groupAt;       // (see RowTaps)
        std::vector<uint8_t> groupLanes;

        bool Matches(int32_t length, int32_t offset, int32_t size, int32_t begin, int32_t end,
                     ResampleFilter f) const {
            return sourceLength == length && targetOffset == offset && targetLength == size &&
                   visibleBegin == begin && visibleEnd == end && filter == f;
        }
    };
    static constexpr int kWeightBits = qv::kWeightBits;
    static constexpr int32_t kOne = 1 << kWeightBits;

    static void PlanAxis(AxisPlan& plan, int32_t sourceLength, int32_t targetOffset, int32_t targetLength,
                         int32_t visibleBegin, int32_t visibleEnd, ResampleFilter filter);
    // Lays out the groups of outputs of a plan for byte rows of `step` bytes
    // per pixel (see RowTaps); none for filters with windows of more than
    // two taps, or where too few groups would fit one load.
    static void PlanGroups(AxisPlan& plan, int32_t step);

private:
    static void Groups(AxisPlan& plan, int32_t step);
    void DrawNearest(const PixelView& source, const Bgr24View& target);
    void DrawFiltered(const PixelView& source, const Bgr24View& target);
    const int16_t* FilteredRow(const PixelView& source, int32_t sourceRow, const PixelKernels& kernels);

    AxisPlan m_columns;
    AxisPlan m_rows;
    // Horizontally filtered source rows (16-bit, see the passes), each the
    // visible width x 3 samples, for the horizontal-first order.
    std::vector<int16_t> m_ring;
    std::vector<int32_t> m_ringRow;  // which source row each slot holds, -1 for none
    std::vector<const int16_t*> m_ringPointers;
    int32_t m_ringSlots = 0;
    size_t m_ringRowLength = 0;
    // One vertically combined source row, for the vertical-first order.
    std::vector<int16_t> m_line;
    std::vector<const uint8_t*> m_rowPointers;
    std::vector<int32_t> m_accumulator;
};

}  // namespace qv
