// A capture client (capture_client.exe) run beside a test: it opens the
// virtual camera in its own process, reads it at ten frames a second until
// it is told to stop, and reports the colours at the probe points of every
// frame, which Stop() gives back in order of arrival.
#pragma once

#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/unique_handle.h"
#include "tests/support/child_process_win.h"
#include "tests/support/client_files_win.h"
#include "tests/support/frame_patterns.h"

namespace qv::test {

// A frame the client received; a frame it could not read keeps kUnread
// samples, which classify as unread ('!'), never as black.
struct ClientFrame {
    unsigned long long tick = 0;
    ProbeSamples probes = UnreadSamples();
};

class Client {
public:
    // `program` is the client beside the test: capture_client.exe, or the
    // one of the other bitness (capture_client32.exe, capture_client64.exe);
    // `options` are more of its key=value options ("subtype=I420").
    explicit Client(const wchar_t* size, const wchar_t* program = L"capture_client.exe",
                    const std::wstring& options = L"") {
        m_out = ClientOutputPath(L"qv_road");
        const std::wstring id = m_out.substr(m_out.find_last_of(L"\\") + 1);
        const std::wstring signalName = id + L"_frame", stopName = id + L"_stop";
        m_signal.Reset(CreateEventW(nullptr, FALSE, FALSE, signalName.c_str()));
        m_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, stopName.c_str()));
        m_process = std::make_unique<ChildProcess>(
            program, std::wstring(L"size=") + size +
                                       L" avg=1000000 frames=1000000 timeout=120000 probe=1 signal=" + signalName +
                                       L" stop=" + stopName + L" out=" + m_out + (options.empty() ? L"" : L" ") +
                                       options);
    }

    // Waits until `count` more frames have arrived.
    bool Frames(int count, DWORD timeoutMs = 20000) {
        for (int i = 0; i < count; ++i)
            if (WaitForSingleObject(m_signal.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
        return true;
    }

    // Frames that arrived before now are not counted by the next Frames().
    void CountFromNow() { ResetEvent(m_signal.Get()); }

    // Ends the run; the frames it received, in order.
    std::vector<ClientFrame> Stop() {
        SetEvent(m_stop.Get());
        EXPECT_EQ(m_process->Wait(30000), 0) << "capture client";
        std::vector<ClientFrame> frames;
        std::ifstream report(std::string(m_out.begin(), m_out.end()) + ".txt");
        std::string line;
        while (std::getline(report, line)) {
            std::istringstream fields(line);
            std::string kind;
            fields >> kind;
            if (kind == "frame") {
                long camera = 0, index = 0, timeResult = 0, bytes = 0;
                int run = 0, sync = 0;
                long long start = 0, stop = 0;
                ClientFrame frame;
                fields >> camera >> run >> index >> timeResult >> start >> stop >> bytes >> sync >> frame.tick;
                frames.push_back(frame);
            } else if (kind == "probe" && !frames.empty()) {
                long camera = 0, index = 0;
                int run = 0;
                fields >> camera >> run >> index;
                frames.back().probes = ParseProbes(fields);
            }
        }
        DeleteClientOutput(m_out);
        return frames;
    }

    bool Started() const { return m_process->Started(); }

private:
    // Six hex digits per point, "unread" for a frame the client could not
    // read; anything else leaves the frame unread too.
    static ProbeSamples ParseProbes(std::istringstream& fields) {
        ProbeSamples probes = UnreadSamples();
        for (Rgb& colour : probes) {
            std::string hex;
            fields >> hex;
            if (hex.size() != 6 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
                return UnreadSamples();
            const unsigned long value = std::stoul(hex, nullptr, 16);
            colour = Rgb{static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
                         static_cast<int>(value & 0xFF)};
        }
        return probes;
    }

    std::wstring m_out;
    win::UniqueHandle m_signal, m_stop;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace qv::test
