#include "core/image/resampler.h"

#include "core/image/pixel_kernels_generic.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace qv {

namespace {

double Triangle(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Catmull-Rom (a = -0.5): interpolates, keeps edges crisp, and its slight
// overshoot is clamped away.
double CatmullRom(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

bool IsCubic(ResampleFilter filter) {
    return filter == ResampleFilter::kBicubic || filter == ResampleFilter::kAreaBicubic;
}

bool IsAreaAware(ResampleFilter filter) {
    return filter == ResampleFilter::kAreaBilinear || filter == ResampleFilter::kAreaBicubic;
}

using Intermediate = int16_t;

// Vector loads may read up to 16 bytes from the last tap's pixel; the
// resampler's own rows carry that much slack.
constexpr size_t kRowSlack = 16;

RowTaps TapsOf(const Resampler::AxisPlan& plan) {
    RowTaps taps;
    taps.outputs = plan.visibleEnd - plan.visibleBegin;
    taps.first = plan.first.data();
    taps.reach = plan.reach.data();
    taps.count = plan.count.data();
    taps.weights = plan.weights.data();
    taps.maxTaps = plan.maxTaps;
    taps.pairWeights = plan.pairWeights.data();
    taps.pairs = plan.pairs;
    taps.identity = plan.identity;
    taps.groupStep = plan.groupStep;
    taps.groupOutputs = plan.groupOutputs;
    taps.groups = static_cast<int32_t>(plan.groupAt.size());
    taps.groupAt = plan.groupAt.data();
    taps.groupLanes = plan.groupLanes.data();
    return taps;
}

// Where one 16-byte load covers every byte the windows of outputs
// [begin, end) read: its offset in the row, or -1.
int32_t GroupLoad(const Resampler::AxisPlan& plan, int32_t step, size_t begin, size_t end) {
    constexpr int64_t kLoad = 16;
    int64_t low = plan.first[begin], last = 0;
    for (size_t j = begin; j < end; ++j) {
        low = std::min<int64_t>(low, plan.first[j]);
        last = std::max<int64_t>(last, (int64_t{plan.first[j]} + plan.count[j] - 1) * step + 2);
    }
    // Near the row's end the load starts early enough to stay inside it.
    const int64_t at = std::min(low * step, int64_t{plan.sourceLength} * step - kLoad);
    return at >= 0 && last < at + kLoad ? static_cast<int32_t>(at) : -1;
}

// The widest window of source taps one output of an axis can have.
int64_t WidestWindow(int32_t sourceLength, int32_t targetLength, ResampleFilter filter) {
    if (filter == ResampleFilter::kNearest) return 1;
    const double scale = static_cast<double>(sourceLength) / static_cast<double>(targetLength);
    // Shrinking with an area-aware filter widens the kernel over the source
    // pixels each output pixel covers, so fine detail averages out instead
    // of aliasing.
    const double kernelScale = (IsAreaAware(filter) && scale > 1.0) ? scale : 1.0;
    const double radius = (IsCubic(filter) ? 2.0 : 1.0) * kernelScale;
    return std::min<int64_t>(static_cast<int64_t>(std::ceil(2.0 * radius)) + 1, sourceLength);
}

// Bytes of one axis's plan: the window of each output, its weights and their
// pairs for the vector loops.
double AxisPlanBytes(int32_t sourceLength, int32_t targetLength, int32_t outputs, ResampleFilter filter) {
    const double taps = static_cast<double>(WidestWindow(sourceLength, targetLength, filter));
    const double pairs = std::floor((taps + 1) / 2);
    return static_cast<double>(outputs) * (3 * sizeof(int32_t) + taps * sizeof(int16_t) + pairs * 8 * sizeof(int16_t));
}

}  // namespace

ResampleFilter FilterForInterpolationMode(int32_t mode) {
    switch (mode) {
        case 2: return ResampleFilter::kAreaBicubic;   // HighQuality
        case 4: return ResampleFilter::kBicubic;       // Bicubic
        case 5: return ResampleFilter::kNearest;       // NearestNeighbor
        case 6: return ResampleFilter::kAreaBilinear;  // HighQualityBilinear
        case 7: return ResampleFilter::kAreaBicubic;   // HighQualityBicubic
        default: return ResampleFilter::kBilinear;     // Default, LowQuality, Bilinear, anything else
    }
}

void Resampler::PlanAxis(AxisPlan& result, int32_t sourceLength, int32_t targetOffset, int32_t targetLength,
                         int32_t visibleBegin, int32_t visibleEnd, ResampleFilter filter) {
    // Made aside and moved in whole: a plan whose geometry says "planned"
    // always has the tables of that geometry, even when an allocation fails
    // half-way.
    AxisPlan plan;
    plan.sourceLength = sourceLength;
    plan.targetOffset = targetOffset;
    plan.targetLength = targetLength;
    plan.visibleBegin = visibleBegin;
    plan.visibleEnd = visibleEnd;
    plan.filter = filter;
    const int32_t outputs = std::max(visibleEnd - visibleBegin, 0);
    plan.first.assign(static_cast<size_t>(outputs), 0);
    plan.count.assign(static_cast<size_t>(outputs), 1);

    if (filter == ResampleFilter::kNearest) {
        // The source pixel under each output pixel's centre, exactly in
        // integers: floor((i + 0.5) * sourceLength / targetLength).
        plan.maxTaps = 1;
        plan.weights.assign(static_cast<size_t>(outputs), static_cast<int16_t>(kOne));
        for (int32_t i = 0; i < outputs; ++i) {
            const int64_t position = int64_t{visibleBegin} + i - targetOffset;
            const int64_t index = ((2 * position + 1) * sourceLength) / (2 * int64_t{targetLength});
            plan.first[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp<int64_t>(index, 0, sourceLength - 1));
        }
    } else {
        const double scale = static_cast<double>(sourceLength) / static_cast<double>(targetLength);
        const double kernelScale = (IsAreaAware(filter) && scale > 1.0) ? scale : 1.0;
        const double radius = (IsCubic(filter) ? 2.0 : 1.0) * kernelScale;
        plan.maxTaps = static_cast<int32_t>(WidestWindow(sourceLength, targetLength, filter));
        plan.weights.assign(static_cast<size_t>(outputs) * static_cast<size_t>(plan.maxTaps), 0);

        std::vector<double> raw(static_cast<size_t>(plan.maxTaps));
        for (int32_t i = 0; i < outputs; ++i) {
            const double centre =
                (static_cast<double>(int64_t{visibleBegin} + i - targetOffset) + 0.5) * scale - 0.5;
            // Taps strictly inside the kernel's support, clamped to the source:
            // taps past an edge add their weight to the edge pixel.
            const int64_t low = static_cast<int64_t>(std::floor(centre - radius)) + 1;
            const int64_t high = static_cast<int64_t>(std::ceil(centre + radius)) - 1;
            const int64_t windowFirst = std::clamp<int64_t>(low, 0, sourceLength - 1);
            const int64_t windowLast = std::clamp<int64_t>(high, 0, sourceLength - 1);
            const int32_t windowTaps =
                static_cast<int32_t>(std::min<int64_t>(windowLast - windowFirst + 1, plan.maxTaps));
            std::fill(raw.begin(), raw.begin() + windowTaps, 0.0);
            double sum = 0.0;
            for (int64_t j = low; j <= high; ++j) {
                const double x = (static_cast<double>(j) - centre) / kernelScale;
                const double w = IsCubic(filter) ? CatmullRom(x) : Triangle(x);
                const int64_t slot = std::clamp<int64_t>(j, windowFirst, windowFirst + windowTaps - 1) - windowFirst;
                raw[static_cast<size_t>(slot)] += w;
                sum += w;
            }
            if (!(sum > 1e-12)) {
                std::fill(raw.begin(), raw.begin() + windowTaps, 0.0);
                const int64_t nearest = std::clamp<int64_t>(std::llround(centre), windowFirst,
                                                            windowFirst + windowTaps - 1);
                raw[static_cast<size_t>(nearest - windowFirst)] = 1.0;
                sum = 1.0;
            }
            // Quantise the running total, not each weight, so the fixed-point
            // weights always add up to exactly one and no colour drifts.
            int16_t* weights = plan.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(plan.maxTaps);
            double running = 0.0;
            int64_t previous = 0;
            for (int32_t k = 0; k < windowTaps; ++k) {
                running += raw[static_cast<size_t>(k)] / sum;
                const int64_t total = (k == windowTaps - 1) ? kOne : std::llround(running * kOne);
                weights[k] = static_cast<int16_t>(total - previous);
                previous = total;
            }
            // Taps whose weight came out zero are not worth reading.
            int32_t begin = 0, end = windowTaps;
            while (end - begin > 1 && weights[begin] == 0) ++begin;
            while (end - begin > 1 && weights[end - 1] == 0) --end;
            if (begin > 0) std::memmove(weights, weights + begin, static_cast<size_t>(end - begin) * sizeof(int16_t));
            std::fill(weights + (end - begin), weights + plan.maxTaps, static_cast<int16_t>(0));
            plan.first[static_cast<size_t>(i)] = static_cast<int32_t>(windowFirst) + begin;
            plan.count[static_cast<size_t>(i)] = end - begin;
        }
    }

    // Windows are often narrower than maxTaps (bilinear enlarging uses two
    // of three), so the vector loops go by the widest real window.
    int32_t widestWindow = 1;
    for (int32_t c : plan.count) widestWindow = std::max(widestWindow, c);
    plan.pairs = (widestWindow + 1) / 2;
    plan.pairWeights.assign(static_cast<size_t>(outputs) * static_cast<size_t>(plan.pairs) * 8, 0);
    for (int32_t i = 0; i < outputs; ++i) {
        const int16_t* weights = plan.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(plan.maxTaps);
        int16_t* lanes = plan.pairWeights.data() + static_cast<size_t>(i) * static_cast<size_t>(plan.pairs) * 8;
        for (int32_t k = 0; k < plan.pairs; ++k, lanes += 8) {
            const int16_t w0 = 2 * k < plan.maxTaps ? weights[2 * k] : int16_t{0};
            const int16_t w1 = 2 * k + 1 < plan.maxTaps ? weights[2 * k + 1] : int16_t{0};
            for (int c = 0; c < 3; ++c) {
                lanes[2 * c] = w0;
                lanes[2 * c + 1] = w1;
            }
        }
    }

    plan.reach.resize(plan.first.size());
    for (size_t i = 0, largest = 0; i < plan.first.size(); ++i) {
        largest = std::max<size_t>(largest, static_cast<size_t>(plan.first[i]));
        plan.reach[i] = static_cast<int32_t>(largest);
    }

    plan.identity = outputs > 0;
    for (int32_t i = 0; i < outputs && plan.identity; ++i) {
        plan.identity = plan.count[static_cast<size_t>(i)] == 1 &&
                        plan.first[static_cast<size_t>(i)] == int64_t{visibleBegin} + i - targetOffset;
    }
    plan.groupStep = 0;  // the groups follow for the rows' depth
    result = std::move(plan);
}

void Resampler::PlanGroups(AxisPlan& plan, int32_t step) {
    // No groups unless they are made whole (an allocation may fail half-way).
    plan.groupStep = 0;
    plan.groupOutputs = 0;
    plan.groupAt.clear();
    plan.groupLanes.clear();
    Groups(plan, step);
    plan.groupStep = step;
}

void Resampler::Groups(AxisPlan& plan, int32_t step) {
    const size_t outputs = plan.first.size();
    // Groups that do not fit go through the plain loop: worth it only when
    // nearly all fit (shrinking spreads the windows apart).
    const auto usable = [&](size_t size, size_t groups) {
        size_t fit = 0;
        for (size_t g = 0; g < groups; ++g) fit += GroupLoad(plan, step, g * size, g * size + size) >= 0;
        return fit > 0 && fit + 2 >= groups;
    };
    if (plan.filter == ResampleFilter::kNearest) {
        // As many outputs per group as fit the load and the 16-byte store.
        for (size_t size = 5; size >= 2; --size) {
            const size_t groups = outputs / size;
            if (groups == 0 || !usable(size, groups)) continue;
            plan.groupOutputs = static_cast<int32_t>(size);
            plan.groupAt.resize(groups);
            plan.groupLanes.assign(groups * 16, 0x80);
            for (size_t g = 0; g < groups; ++g) {
                const int32_t at = GroupLoad(plan, step, g * size, g * size + size);
                plan.groupAt[g] = at;
                if (at < 0) continue;
                uint8_t* mask = plan.groupLanes.data() + g * 16;
                for (size_t j = 0; j < size; ++j)
                    for (int32_t c = 0; c < 3; ++c)
                        mask[j * 3 + static_cast<size_t>(c)] =
                            static_cast<uint8_t>(plan.first[g * size + j] * step + c - at);
            }
            return;
        }
        return;
    }
    constexpr size_t kGroup = 4;
    const size_t groups = outputs / (2 * kGroup) * 2;
    if (plan.pairs != 1 || groups == 0 || !usable(kGroup, groups)) return;
    plan.groupOutputs = kGroup;
    plan.groupAt.resize(groups);
    plan.groupLanes.assign(groups / 2 * kGroupPairBytes, 0);
    for (size_t g = 0; g < groups; ++g) {
        const int32_t at = GroupLoad(plan, step, g * kGroup, g * kGroup + kGroup);
        plan.groupAt[g] = at;
        if (at < 0) continue;
        // Colour c of output j is pair p = 3j + c: register p / 4, 32-bit slot
        // p % 4, its two 16-bit halves the two taps.
        uint8_t* lanes = plan.groupLanes.data() + g / 2 * kGroupPairBytes + (g % 2) * 16;
        for (size_t j = 0; j < kGroup; ++j) {
            const size_t output = g * kGroup + j;
            const int16_t* weights = plan.weights.data() + output * static_cast<size_t>(plan.maxTaps);
            for (int32_t c = 0; c < 3; ++c) {
                const size_t pair = 3 * j + static_cast<size_t>(c);
                uint8_t* mask = lanes + (pair / 4) * 32 + (pair % 4) * 4;
                uint8_t* weight = lanes + 96 + (pair / 4) * 32 + (pair % 4) * 4;
                for (int32_t k = 0; k < 2; ++k) {
                    const bool used = k < plan.count[output];
                    const int64_t byte = int64_t{plan.first[output] + k} * step + c - at;
                    mask[2 * k] = used ? static_cast<uint8_t>(byte) : 0x80;
                    mask[2 * k + 1] = 0x80;  // the high byte of the 16-bit lane: zero
                    const int16_t w = used ? weights[k] : int16_t{0};
                    std::memcpy(weight + 2 * k, &w, sizeof w);
                }
            }
        }
    }
}

double Resampler::PlanBytes(int32_t sourceWidth, int32_t sourceHeight, int32_t visibleColumns, int32_t visibleRows,
                            const FitRect& rect, ResampleFilter filter) {
    const double ringRows = static_cast<double>(WidestWindow(sourceHeight, rect.height, filter));
    return AxisPlanBytes(sourceWidth, rect.width, visibleColumns, filter) +
           AxisPlanBytes(sourceHeight, rect.height, visibleRows, filter) +
           ringRows * visibleColumns * 3 * sizeof(Intermediate);
}

bool Resampler::Draw(const PixelView& source, const Bgr24View& target, const FitRect& rect, ResampleFilter filter) {
    if (source.Empty() || target.Empty() || rect.width <= 0 || rect.height <= 0) return true;
    if (source.bytesPerPixel != 3 && source.bytesPerPixel != 4) return true;
    const int64_t right = int64_t{rect.left} + rect.width;
    const int64_t bottom = int64_t{rect.top} + rect.height;
    const int32_t columnBegin = static_cast<int32_t>(std::clamp<int64_t>(rect.left, 0, target.width));
    const int32_t columnEnd = static_cast<int32_t>(std::clamp<int64_t>(right, 0, target.width));
    const int32_t rowBegin = static_cast<int32_t>(std::clamp<int64_t>(rect.top, 0, target.height));
    const int32_t rowEnd = static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, target.height));
    if (columnBegin >= columnEnd || rowBegin >= rowEnd) return true;

    const bool planned = m_columns.Matches(source.width, rect.left, rect.width, columnBegin, columnEnd, filter) &&
                         m_rows.Matches(source.height, rect.top, rect.height, rowBegin, rowEnd, filter);
    if (!planned &&
        PlanBytes(source.width, source.height, columnEnd - columnBegin, rowEnd - rowBegin, rect, filter) >
            static_cast<double>(kMaxPlanBytes))
        return false;
    if (!m_columns.Matches(source.width, rect.left, rect.width, columnBegin, columnEnd, filter))
        PlanAxis(m_columns, source.width, rect.left, rect.width, columnBegin, columnEnd, filter);
    if (!m_rows.Matches(source.height, rect.top, rect.height, rowBegin, rowEnd, filter))
        PlanAxis(m_rows, source.height, rect.top, rect.height, rowBegin, rowEnd, filter);

    if (filter == ResampleFilter::kNearest)
        DrawNearest(source, target);
    else
        DrawFiltered(source, target);
    return true;
}

void Resampler::DrawNearest(const PixelView& source, const Bgr24View& target) {
    const PixelKernels& kernels = ActivePixelKernels();
    if (m_columns.groupStep != source.bytesPerPixel) PlanGroups(m_columns, source.bytesPerPixel);
    const RowTaps columns = TapsOf(m_columns);
    const size_t rowBytes = static_cast<size_t>(columns.outputs) * 3;
    const size_t sourceBytes = static_cast<size_t>(source.width) * static_cast<size_t>(source.bytesPerPixel);
    // The copies alone keep too few memory accesses in flight: rows are
    // fetched ahead, the target's when enlarging (writes are most of the
    // traffic), else a new source row two rows ahead.
    const bool enlarging = m_rows.targetLength > m_rows.sourceLength;
    const uint8_t* previous = nullptr;
    int32_t previousSourceRow = -1;
    for (int32_t y = m_rows.visibleBegin; y < m_rows.visibleEnd; ++y) {
        const size_t index = static_cast<size_t>(y - m_rows.visibleBegin);
        const int32_t sourceRow = m_rows.first[index];
        uint8_t* out = target.Row(y) + static_cast<ptrdiff_t>(m_columns.visibleBegin) * 3;
        if (enlarging && y + 1 < m_rows.visibleEnd) {
            const uint8_t* next = out + target.rowStep;
            for (size_t at = 0; at < rowBytes; at += 64) __builtin_prefetch(next + at, 1);
        } else if (!enlarging && y + 2 < m_rows.visibleEnd && m_rows.first[index + 2] != m_rows.first[index + 1]) {
            const uint8_t* ahead = source.Row(m_rows.first[index + 2]);
            for (size_t at = 0; at < sourceBytes; at += 64) __builtin_prefetch(ahead + at);
        }
        if (sourceRow == previousSourceRow) {
            // Enlarging repeats rows: copy the finished row instead of
            // gathering its pixels again.
            std::memcpy(out, previous, rowBytes);
        } else {
            kernels.nearestRow(source.Row(sourceRow), sourceBytes, source.bytesPerPixel, out, columns);
        }
        previous = out;
        previousSourceRow = sourceRow;
    }
}

void Resampler::DrawFiltered(const PixelView& source, const Bgr24View& target) {
    const PixelKernels& kernels = ActivePixelKernels();
    if (m_columns.groupStep != source.bytesPerPixel) PlanGroups(m_columns, source.bytesPerPixel);
    const RowTaps columns = TapsOf(m_columns);
    const int32_t outputs = m_rows.visibleEnd - m_rows.visibleBegin;
    const size_t rowBytes = static_cast<size_t>(columns.outputs) * 3;
    const size_t sourceBytes = static_cast<size_t>(source.width) * static_cast<size_t>(source.bytesPerPixel);

    // Which pass goes first: the horizontal pass gathers pixel by pixel, the
    // vertical one runs over contiguous rows several times faster. When
    // shrinking rows, combining whole source rows first leaves the slow pass
    // one row per output row instead of one per source row.
    double columnTaps = 0, rowTaps = 0;
    for (int32_t c : m_columns.count) columnTaps += c;
    for (int32_t c : m_rows.count) rowTaps += c;
    const int32_t firstRow = m_rows.first.front();
    const int32_t lastRow = m_rows.first.back() + m_rows.count.back();
    const double sourceRows = std::max(lastRow - firstRow, 1);
    constexpr double kGatherCost = 4.0;
    const double horizontalFirst = sourceRows * columnTaps * 3 * kGatherCost + rowTaps * rowBytes;
    const double verticalFirst =
        rowTaps * static_cast<double>(sourceBytes) + outputs * columnTaps * 3 * kGatherCost;

    m_rowPointers.resize(static_cast<size_t>(std::max(m_rows.maxTaps, 1)));
    if (verticalFirst < horizontalFirst) {
        if (m_line.size() < sourceBytes + kRowSlack) m_line.resize(sourceBytes + kRowSlack);
        if (m_accumulator.size() < sourceBytes) m_accumulator.resize(sourceBytes);
        for (int32_t i = 0; i < outputs; ++i) {
            uint8_t* out = target.Row(m_rows.visibleBegin + i) + static_cast<ptrdiff_t>(m_columns.visibleBegin) * 3;
            const int32_t first = m_rows.first[static_cast<size_t>(i)];
            const int32_t taps = m_rows.count[static_cast<size_t>(i)];
            if (taps == 1) {
                kernels.bytesToBytes(source.Row(first), sourceBytes, source.bytesPerPixel, out, columns);
                continue;
            }
            const int16_t* weights = m_rows.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(m_rows.maxTaps);
            for (int32_t k = 0; k < taps; ++k) m_rowPointers[static_cast<size_t>(k)] = source.Row(first + k);
            kernels.combineBytes(m_rowPointers.data(), weights, taps, sourceBytes, m_line.data(), m_accumulator.data());
            kernels.intermediateToBytes(m_line.data(), m_line.size(), source.bytesPerPixel, out, columns);
        }
        return;
    }

    // A window never holds more rows than the ring has slots, so all rows of
    // one window are present at once.
    m_ringSlots = std::max(1, *std::max_element(m_rows.count.begin(), m_rows.count.end()));
    m_ringRowLength = rowBytes;
    const size_t ringLength = static_cast<size_t>(m_ringSlots) * rowBytes;
    if (m_ring.size() < ringLength) m_ring.resize(ringLength);
    m_ringRow.assign(static_cast<size_t>(m_ringSlots), -1);  // a new picture every call
    m_ringPointers.resize(static_cast<size_t>(m_ringSlots));
    if (m_accumulator.size() < rowBytes) m_accumulator.resize(rowBytes);
    for (int32_t i = 0; i < outputs; ++i) {
        uint8_t* out = target.Row(m_rows.visibleBegin + i) + static_cast<ptrdiff_t>(m_columns.visibleBegin) * 3;
        const int32_t first = m_rows.first[static_cast<size_t>(i)];
        const int32_t taps = m_rows.count[static_cast<size_t>(i)];
        if (taps == 1) {
            kernels.bytesToBytes(source.Row(first), sourceBytes, source.bytesPerPixel, out, columns);
            continue;
        }
        const int16_t* weights = m_rows.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(m_rows.maxTaps);
        for (int32_t k = 0; k < taps; ++k)
            m_ringPointers[static_cast<size_t>(k)] = FilteredRow(source, first + k, kernels);
        kernels.combineIntermediates(m_ringPointers.data(), weights, taps, rowBytes, out, m_accumulator.data());
    }
}

const Intermediate* Resampler::FilteredRow(const PixelView& source, int32_t sourceRow, const PixelKernels& kernels) {
    const size_t slot = static_cast<size_t>(sourceRow % m_ringSlots);
    Intermediate* row = m_ring.data() + slot * m_ringRowLength;
    if (m_ringRow[slot] != sourceRow) {
        kernels.bytesToIntermediate(source.Row(sourceRow),
                                    static_cast<size_t>(source.width) * static_cast<size_t>(source.bytesPerPixel),
                                    source.bytesPerPixel, row, TapsOf(m_columns));
        m_ringRow[slot] = sourceRow;
    }
    return row;
}

}  // namespace qv
