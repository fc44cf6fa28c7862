// Our resampler side by side with libyuv and libswscale on the same 24-bit
// frames, at the camera's typical geometries. Every contender runs once per
// round, the rounds interleaved, so a machine that gets busier meanwhile
// slows all of them alike; the figures are ratios of medians from the same
// run. Times are the thread's own processor time, so that the other
// programs a shared machine runs meanwhile count as little as possible.
// Prints them; asserts nothing.
//
//   qv_scaler_peers_bench [rounds] [baseline|ssse3]   (the second limits our loops to that set)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <libyuv/scale.h>
#include <libyuv/scale_rgb.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "core/image/camera_picture.h"
#include "core/image/pixel_view.h"
#include "core/image/simd_features.h"

namespace {

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // rows padded to 4 bytes, as the camera keeps them
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h) : width(w), height(h), stride(static_cast<int32_t>(qv::DibStride(w, 24))) {
        bytes.resize(static_cast<size_t>(stride) * static_cast<size_t>(h));
    }
    // Top row first for the peers; our views address the same rows.
    qv::Bgr24View View() { return qv::Bgr24View{bytes.data(), stride, width, height}; }
};

void FillNoise(Frame& frame) {
    uint32_t state = 12345;
    for (auto& b : frame.bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
}

struct Contender {
    const char* name;
    std::function<void()> body;
    std::vector<double> ms;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each contender once per round, in turn, after one untimed warm-up round.
void RunInterleaved(std::vector<Contender>& contenders, int rounds) {
    for (auto& c : contenders) c.body();
    for (int round = 0; round < rounds; ++round) {
        for (auto& c : contenders) {
            const double start = ThreadMs();
            c.body();
            c.ms.push_back(ThreadMs() - start);
        }
    }
}

struct SwsOwner {
    SwsContext* context = nullptr;
    ~SwsOwner() { sws_freeContext(context); }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    if (argc > 2) qv::LimitSimdLevel(std::strcmp(argv[2], "ssse3") == 0 ? qv::SimdLevel::kSsse3 : qv::SimdLevel::kBaseline);
    const struct {
        int32_t sw, sh, dw, dh;
    } kGeometries[] = {
        {1920, 1080, 1280, 720}, {1920, 1080, 640, 480}, {1280, 720, 1920, 1080},
        {640, 480, 1920, 1080},  {1920, 1080, 1920, 1080},
    };

    std::printf("scaler side by side, BGR24, median of %d interleaved rounds; our path: %s\n", rounds,
                qv::SimdLevelName(qv::ActiveSimdLevel()));
    std::printf("%-22s %12s %12s %12s %12s %12s\n", "geometry", "bil/yuv", "bic/sws", "hqbic/sws", "near/yuv0",
                "grey/memcpy");
    for (const auto& g : kGeometries) {
        Frame source(g.sw, g.sh);
        FillNoise(source);
        Frame ours(g.dw, g.dh), peer(g.dw, g.dh), copy(g.dw, g.dh);
        const qv::FitRect whole{0, 0, g.dw, g.dh};
        qv::Resampler bilinear, bicubic, areaBicubic, nearest;

        SwsOwner sws;
        sws.context = sws_getContext(g.sw, g.sh, AV_PIX_FMT_BGR24, g.dw, g.dh, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
        if (!sws.context) {
            std::printf("swscale refused %dx%d -> %dx%d\n", g.sw, g.sh, g.dw, g.dh);
            return 1;
        }
        const uint8_t* swsSource[] = {source.bytes.data()};
        const int swsSourceStride[] = {source.stride};
        uint8_t* swsTarget[] = {peer.bytes.data()};
        const int swsTargetStride[] = {peer.stride};

        const auto yuv = [&](libyuv::FilterMode mode) {
            libyuv::RGBScale(source.bytes.data(), source.stride, g.sw, g.sh, peer.bytes.data(), peer.stride, g.dw,
                             g.dh, mode);
        };
        std::vector<Contender> contenders = {
            {"ours bilinear", [&] { bilinear.Draw(source.View(), ours.View(), whole, qv::ResampleFilter::kBilinear); }, {}},
            {"libyuv bilinear", [&] { yuv(libyuv::kFilterBilinear); }, {}},
            {"ours bicubic", [&] { bicubic.Draw(source.View(), ours.View(), whole, qv::ResampleFilter::kBicubic); }, {}},
            {"ours hq bicubic",
             [&] { areaBicubic.Draw(source.View(), ours.View(), whole, qv::ResampleFilter::kAreaBicubic); }, {}},
            {"swscale bicubic",
             [&] { sws_scale(sws.context, swsSource, swsSourceStride, 0, g.sh, swsTarget, swsTargetStride); }, {}},
            {"ours nearest", [&] { nearest.Draw(source.View(), ours.View(), whole, qv::ResampleFilter::kNearest); }, {}},
            {"libyuv none", [&] { yuv(libyuv::kFilterNone); }, {}},
            {"ours grey", [&] { qv::GrayScaleBitmap(ours.View()); }, {}},
            {"memcpy", [&] { std::memcpy(copy.bytes.data(), ours.bytes.data(), ours.bytes.size()); }, {}},
        };
        RunInterleaved(contenders, rounds);
        const auto median = [&](const char* name) {
            for (const auto& c : contenders)
                if (std::strcmp(c.name, name) == 0) return Median(c.ms);
            return 0.0;
        };
        const std::string label = std::to_string(g.sw) + "x" + std::to_string(g.sh) + " -> " + std::to_string(g.dw) +
                                  "x" + std::to_string(g.dh);
        std::printf("%-22s %12.2f %12.2f %12.2f %12.2f %12.2f\n", label.c_str(),
                    median("ours bilinear") / median("libyuv bilinear"),
                    median("ours bicubic") / median("swscale bicubic"),
                    median("ours hq bicubic") / median("swscale bicubic"),
                    median("ours nearest") / median("libyuv none"), median("ours grey") / median("memcpy"));
        std::printf("  ms:");
        for (const auto& c : contenders) std::printf(" %s %.3f;", c.name, Median(c.ms));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
