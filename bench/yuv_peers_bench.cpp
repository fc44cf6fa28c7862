// Our conversion of the camera's 24-bit picture into I420 and YUY2 side by
// side with libyuv's at 1920 x 1080 (libyuv has no direct RGB24 to YUY2: its
// way is RGB24 to ARGB and ARGB to YUY2). Each round runs every contender
// once, interleaved, and times it in the thread's own processor time; the
// figures are ratios of medians from the same run, against a memcpy of the
// 24-bit frame. Also prints how far our bytes are from libyuv's. Asserts nothing.
//
//   qv_yuv_peers_bench [rounds] [baseline|ssse3]   (the second limits our loops to that set)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include "core/image/simd_features.h"
#include "core/image/yuv_frame.h"

namespace {

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 41;
    if (argc > 2) qv::LimitSimdLevel(std::strcmp(argv[2], "ssse3") == 0 ? qv::SimdLevel::kSsse3 : qv::SimdLevel::kBaseline);
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    const int32_t stride = kWidth * 3;

    // A smooth picture with some noise: what a camera frame looks like to the loops.
    std::vector<uint8_t> source(static_cast<size_t>(stride) * kHeight);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &source[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / kWidth);
            p[1] = static_cast<uint8_t>(y * 255 / kHeight);
            p[2] = static_cast<uint8_t>(state >> 24);
        }
    const qv::PixelView picture{source.data(), stride, kWidth, kHeight, 3};

    std::vector<uint8_t> copy(source.size());
    std::vector<uint8_t> ours420(qv::I420FrameBytes(kWidth, kHeight)), theirs420(ours420.size());
    std::vector<uint8_t> oursYuy2(qv::Yuy2FrameBytes(kWidth, kHeight)), theirsYuy2(oursYuy2.size());
    std::vector<uint8_t> argb(static_cast<size_t>(kWidth) * kHeight * 4);
    const int32_t lumaBytes = kWidth * kHeight, chromaWidth = kWidth / 2, chromaBytes = chromaWidth * (kHeight / 2);

    struct Contender {
        const char* name;
        std::function<void()> run;
        std::vector<double> ms;
    };
    std::vector<Contender> contenders = {
        {"memcpy of the 24-bit frame (floor)", [&] { std::memcpy(copy.data(), source.data(), source.size()); }, {}},
        {"I420, ours", [&] { qv::ConvertToI420(picture, ours420); }, {}},
        {"I420, libyuv RGB24ToI420",
         [&] {
             libyuv::RGB24ToI420(source.data(), stride, theirs420.data(), kWidth, theirs420.data() + lumaBytes,
                                 chromaWidth, theirs420.data() + lumaBytes + chromaBytes, chromaWidth, kWidth,
                                 kHeight);
         },
         {}},
        {"YUY2, ours", [&] { qv::ConvertToYuy2(picture, oursYuy2); }, {}},
        {"YUY2, libyuv RGB24ToARGB + ARGBToYUY2",
         [&] {
             libyuv::RGB24ToARGB(source.data(), stride, argb.data(), kWidth * 4, kWidth, kHeight);
             libyuv::ARGBToYUY2(argb.data(), kWidth * 4, theirsYuy2.data(), kWidth * 2, kWidth, kHeight);
         },
         {}},
    };
    for (int round = 0; round < rounds; ++round)
        for (Contender& c : contenders) {
            const double start = ThreadMs();
            c.run();
            c.ms.push_back(ThreadMs() - start);
        }

    const double floorMs = Median(contenders[0].ms);
    const double libyuv420 = Median(contenders[2].ms), libyuvYuy2 = Median(contenders[4].ms);
    std::printf("1920x1080 24-bit, %d rounds, median thread time; our path: %s\n", rounds,
                qv::SimdLevelName(qv::ActiveSimdLevel()));
    std::printf("%-40s %9s %9s %9s\n", "", "ms", "x floor", "x libyuv");
    for (size_t i = 0; i < contenders.size(); ++i) {
        const double ms = Median(contenders[i].ms);
        const double peer = i == 1 || i == 2 ? libyuv420 : (i == 3 || i == 4 ? libyuvYuy2 : 0);
        std::printf("%-40s %9.3f %9.2f", contenders[i].name, ms, ms / floorMs);
        if (peer > 0) std::printf(" %9.2f", ms / peer);
        std::printf("\n");
    }
    std::printf("largest difference from libyuv: I420 luma %d, chroma %d; YUY2 %d\n",
                LargestDifference(std::vector<uint8_t>(ours420.begin(), ours420.begin() + lumaBytes),
                                  std::vector<uint8_t>(theirs420.begin(), theirs420.begin() + lumaBytes)),
                LargestDifference(std::vector<uint8_t>(ours420.begin() + lumaBytes, ours420.end()),
                                  std::vector<uint8_t>(theirs420.begin() + lumaBytes, theirs420.end())),
                LargestDifference(oursYuy2, theirsYuy2));
    return 0;
}
