// One SetBuffer plus one GetBuffer of a 1920 x 1080 24-bit frame through the
// real channel, against the floor of two plain memcpy calls of the same bytes
// in the same run, the rounds interleaved so that a machine that gets busier
// meanwhile slows both alike. Also prints what one hold of the channel's
// mutex costs on its own (a settings read): each operation takes it once.
// Prints the figures; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "channel/shared_bitmap_win.h"

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
double TimeMs(F&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    constexpr int kWidth = 1920, kHeight = 1080, kRounds = 200;
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 3;
    std::vector<uint8_t> frame(bytes), copy(bytes), out;
    for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(i * 7);

    qv::TSharedData header{};
    header.BitmapSize = static_cast<int32_t>(bytes);
    header.BitmapInfo.bmiHeader.biSize = 40;
    header.BitmapInfo.bmiHeader.biWidth = kWidth;
    header.BitmapInfo.bmiHeader.biHeight = kHeight;
    header.BitmapInfo.bmiHeader.biPlanes = 1;
    header.BitmapInfo.bmiHeader.biBitCount = 24;
    header.BitmapInfo.bmiHeader.biSizeImage = static_cast<uint32_t>(bytes);

    const std::wstring name = L"QvBench" + std::to_wstring(GetCurrentProcessId());
    qv::TSharedBitmap channel(name, qv::kFrameSectionSize, false);
    qv::TSharedData read{};
    // Warm both paths so page faults of the first touch are not counted.
    channel.SetBuffer(frame.data(), header);
    channel.GetBuffer(out, read);
    std::memcpy(copy.data(), frame.data(), bytes);

    std::vector<uint8_t> section(bytes);
    qv::TSharedSettings settings{};
    std::vector<double> floorMs, channelMs, holdMs;
    for (int round = 0; round < kRounds; ++round) {
        floorMs.push_back(TimeMs([&] {
            std::memcpy(section.data(), frame.data(), bytes);
            std::memcpy(copy.data(), section.data(), bytes);
        }));
        channelMs.push_back(TimeMs([&] {
            channel.SetBuffer(frame.data(), header);
            channel.GetBuffer(out, read);
        }));
        holdMs.push_back(TimeMs([&] { channel.GetSharedSettings(settings); }));
    }
    const double channelMedian = Median(channelMs), floorMedian = Median(floorMs);
    std::printf("channel SetBuffer+GetBuffer 1920x1080x24: %.3f ms (median of %d interleaved rounds)\n", channelMedian,
                kRounds);
    std::printf("floor: two memcpy of %zu bytes:           %.3f ms\n", bytes, floorMedian);
    std::printf("one hold of the channel (settings read):  %.3f ms\n", Median(holdMs));
    std::printf("ratio: %.2f\n", channelMedian / floorMedian);
    return out == frame ? 0 : 1;
}
