// The resampler's plans when memory runs short: a plan that could not be
// made whole is never used, and a plan too big for the budget is refused.
// Its own test program, because every allocation in it can be made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/image/camera_picture.h"
#include "core/image/resampler.h"
#include "image/image_fixtures.h"

namespace {
// -1: allocations succeed; n >= 0: the allocation n allocations from now fails.
std::atomic<long> g_failAfter{-1};
}  // namespace

void* operator new(size_t bytes) {
    long left = g_failAfter.load();
    while (left >= 0 && !g_failAfter.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) throw std::bad_alloc();
    if (void* memory = std::malloc(bytes ? bytes : 1)) return memory;
    throw std::bad_alloc();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // this operator new is malloc
#endif
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace qv {
namespace {

using test::Garbage;
using test::kAllFilters;

// A resampler that planned a small picture, then failed at every allocation
// in turn while planning a larger one: the next draw of the larger one is
// whole and the same as a fresh resampler's (under the sanitizers, a stale
// table shorter than its geometry says is a read past its end).
TEST(ResamplerPlan, AFailedPlanIsNeverUsed) {
    const auto source = test::MakeDib(97, 61, 24, false, test::Noise);
    const FitRect small{0, 0, 9, 7};
    const FitRect large{0, 0, 160, 120};
    for (ResampleFilter filter : kAllFilters) {
        Bgr24Bitmap expected = Garbage(160, 120);
        Resampler fresh;
        ASSERT_TRUE(fresh.Draw(source.View(), expected.View(), large, filter));
        bool failed = true;
        for (long failAfter = 0; failed; ++failAfter) {
            SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(filter) << ", allocation " << failAfter);
            Resampler resampler;
            Bgr24Bitmap smallOutput = Garbage(9, 7);
            ASSERT_TRUE(resampler.Draw(source.View(), smallOutput.View(), small, filter));
            Bgr24Bitmap output = Garbage(160, 120);
            g_failAfter = failAfter;
            try {
                resampler.Draw(source.View(), output.View(), large, filter);
                failed = false;
            } catch (const std::bad_alloc&) {
            }
            g_failAfter = -1;
            output = Garbage(160, 120);
            ASSERT_TRUE(resampler.Draw(source.View(), output.View(), large, filter));
            ASSERT_TRUE(std::ranges::equal(output.Bytes(), expected.Bytes()));
        }
    }
}

// A picture millions of pixels long on one side, as a channel frame of the
// channel's size limit may be: the area-aware filters would need hundreds of
// megabytes of weights to shrink it, and refuse it (the fit is black); the
// others draw it.
TEST(ResamplerPlan, APlanBeyondTheBudgetIsRefusedAndBlack) {
    constexpr int32_t kLong = 2'000'000;
    const auto wide = test::MakeDib(kLong, 1, 24, false, test::Noise);
    const auto tall = test::MakeDib(1, kLong, 24, false, test::Noise);
    const struct {
        ResampleFilter filter;
        bool drawn;
    } cases[] = {{ResampleFilter::kNearest, true},
                 {ResampleFilter::kBilinear, true},
                 {ResampleFilter::kBicubic, true},
                 {ResampleFilter::kAreaBilinear, false},
                 {ResampleFilter::kAreaBicubic, false}};
    for (const auto* picture : {&wide, &tall}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(c.filter) << ", wide "
                                            << (picture == &wide));
            const FitRect rect{0, 0, 1920, 1080};
            EXPECT_EQ(Resampler::PlanBytes(picture->View().width, picture->View().height, 1920, 1080, rect, c.filter) <=
                          static_cast<double>(Resampler::kMaxPlanBytes),
                      c.drawn);
            Resampler resampler;
            Bgr24Bitmap output = Garbage(1920, 1080);
            // Modes 5 (nearest), 3 (bilinear), 4 (bicubic), 6 and 7 (area-aware), stretched.
            const int32_t mode = c.filter == ResampleFilter::kNearest        ? 5
                                 : c.filter == ResampleFilter::kBilinear     ? 3
                                 : c.filter == ResampleFilter::kBicubic      ? 4
                                 : c.filter == ResampleFilter::kAreaBilinear ? 6
                                                                             : 7;
            EXPECT_EQ(FitPicture(resampler, picture->View(), output.View(), mode, 0), c.drawn);
            const bool black = std::all_of(output.Bytes().begin(), output.Bytes().end(), [](uint8_t b) { return b == 0; });
            EXPECT_EQ(black, !c.drawn);
        }
    }
}

}  // namespace
}  // namespace qv
