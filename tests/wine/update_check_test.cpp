// The update check of the real program, started from a copy in a folder of
// its own whose settings name a version file on a small HTTP server of the
// test's own on 127.0.0.1: when the prompt appears, what it says, what Yes
// opens (through the prefix's handler of http addresses, which the test
// points at a recorder), and that a server that never answers does not hold
// the program's end.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/update_check.h"
#include "controller/update_prompt.h"
#include "core/store/data_store.h"
#include "core/store/main_settings.h"
#include "core/store/settings_ini.h"
#include "tests/support/program_copy_win.h"
#include "tests/support/wait_win.h"
#include "ui/application.h"
#include "ui/form.h"

namespace qv {
namespace {

using test::FindMessageBox;
using test::MessageBoxSeen;
using test::Program;
using test::ProgramFolder;
using test::WaitFor;

constexpr wchar_t kPromptCaption[] = L"New version";
constexpr wchar_t kPromptText[] = L"There is new wersion of Quorvelline, whould you like to upgrade now?";

// A loopback HTTP server: each path has its reply, sent at once or held
// until Release(); a held reply that is never released is a server that
// never answers. It notes which requests arrived and which replies the
// client has finished with (closed its end after the reply).
class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool held = false;
        // Sends the headers and the body's first byte at once, the rest on Release().
        bool heldMidBody = false;
    };

    explicit LoopbackServer(std::map<std::string, Reply> replies) : m_replies(std::move(replies)) {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_listener, 8) == 0 && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
        m_accepting = std::thread([this] { Accept(); });
    }
    ~LoopbackServer() {
        {
            std::lock_guard hold(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        closesocket(m_listener);
        m_accepting.join();
        for (std::thread& connection : m_connections) connection.join();
        WSACleanup();
    }

    std::wstring Url(const std::string& path) const {
        return L"http://127.0.0.1:" + std::to_wstring(m_port) + std::wstring(path.begin(), path.end());
    }
    bool Requested(const std::string& path) {
        std::lock_guard hold(m_lock);
        return m_requested.count(path) > 0;
    }
    // Requests that arrived, and replies that stalled part way, all told.
    int Arrived() {
        std::lock_guard hold(m_lock);
        return m_arrived;
    }
    int FinishedAll() {
        std::lock_guard hold(m_lock);
        return m_finishedAll;
    }
    int StalledMidBody() {
        std::lock_guard hold(m_lock);
        return m_stalledMidBody;
    }
    bool Finished(const std::string& path) {
        std::lock_guard hold(m_lock);
        return m_finished.count(path) > 0;
    }
    void Release() {
        {
            std::lock_guard hold(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    void Accept() {
        while (true) {
            const SOCKET client = accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::lock_guard hold(m_lock);
            m_connections.emplace_back([this, client] { Serve(client); });
        }
    }
    void Serve(SOCKET client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Reply reply{404, "not here"};
        {
            std::unique_lock hold(m_lock);
            m_requested.insert({path, true});
            ++m_arrived;
            if (auto found = m_replies.find(path); found != m_replies.end()) reply = found->second;
            if (reply.held) m_changed.wait(hold, [&] { return m_released || m_stopping; });
            if (m_stopping) {
                closesocket(client);
                return;
            }
        }
        const std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: text/plain\r\n" +
                                     "Content-Length: " + std::to_string(reply.body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        if (reply.heldMidBody && !reply.body.empty()) {
            sent = response.size() - reply.body.size() + 1;
            send(client, response.data(), static_cast<int>(sent), 0);
            std::unique_lock hold(m_lock);
            ++m_stalledMidBody;
            m_changed.wait(hold, [&] { return m_released || m_stopping; });
            if (m_stopping) {
                closesocket(client);
                return;
            }
        }
        send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        shutdown(client, SD_SEND);
        // The client is done with the reply once it closes its end.
        while (recv(client, buffer, sizeof(buffer), 0) > 0) {
        }
        closesocket(client);
        std::lock_guard hold(m_lock);
        m_finished.insert({path, true});
        ++m_finishedAll;
    }

    std::map<std::string, Reply> m_replies;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_stopping = false;
    int m_arrived = 0;
    int m_stalledMidBody = 0;
    int m_finishedAll = 0;
    std::map<std::string, bool> m_requested;
    std::map<std::string, bool> m_finished;
    std::thread m_accepting;
    std::vector<std::thread> m_connections;
};

// A port on which nothing listens.
int ClosedPort() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(probe);
    WSACleanup();
    return ntohs(address.sin_port);
}

// Sets keys of "settings.ini" in the folder's store, keeping the others.
void SetSettings(const ProgramFolder& folder, const std::map<std::string, std::wstring>& keys) {
    store::DataStore data(std::string(store::StorePassword()));
    data.Open(std::filesystem::path(folder.Store()));
    store::SettingsIni settings = store::SettingsIni::FromText(data.ReadText("settings.ini"));
    for (const auto& [key, value] : keys)
        settings.WriteString("SETTINGS", key, std::string(value.begin(), value.end()));
    data.WriteText("settings.ini", settings.ToText());
    data.Close();
}

std::string Key(const std::string& settings, const std::string& key) {
    const size_t at = settings.find(key + "=");
    if (at == std::string::npos) return "(missing)";
    const size_t start = at + key.size() + 1;
    return settings.substr(start, settings.find_first_of("\r\n", start) - start);
}

// The prefix's handler of http addresses, pointed at a command that writes
// the address it is given into a file, for the life of the object.
class OpenRecorder {
public:
    explicit OpenRecorder(const std::wstring& file) : m_file(file) {
        DeleteFileW(m_file.c_str());
        m_hadOld = Read(m_old);
        const std::wstring command = L"C:\\windows\\system32\\cmd.exe /c echo %1>\"" + m_file + L"\"";
        RegSetKeyValueW(HKEY_CLASSES_ROOT, kKey, nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    ~OpenRecorder() {
        if (m_hadOld) {
            RegSetKeyValueW(HKEY_CLASSES_ROOT, kKey, nullptr, REG_SZ, m_old.c_str(),
                            static_cast<DWORD>((m_old.size() + 1) * sizeof(wchar_t)));
        }
        DeleteFileW(m_file.c_str());
    }
    // The addresses opened so far.
    std::string Opened() const { return test::ReadFile(m_file); }

private:
    static constexpr wchar_t kKey[] = L"http\\shell\\open\\command";
    static bool Read(std::wstring& value) {
        wchar_t data[2048] = {};
        DWORD size = sizeof(data) - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CLASSES_ROOT, kKey, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return false;
        value = data;
        return true;
    }
    std::wstring m_file;
    std::wstring m_old;
    bool m_hadOld = false;
};

// Whether the program's window has handled everything posted to it so far:
// a minimise posted now takes effect after all of it. A prompt posted before
// is on the screen by then, since its box opens before the box's own message
// loop handles the minimise.
bool HandledWhatWasPosted(HWND window) {
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return WaitFor([&] { return IsIconic(window) || !IsWindowVisible(window); });
}

// Whether a process that `parent` started is still running.
bool HasRunningChild(DWORD parent) {
    win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent) return true;
    return false;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    // A folder whose copy has started once without a check: its module is
    // registered, so later starts ask nothing before the main window.
    static void Install(const ProgramFolder& folder) {
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow());
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        ASSERT_EQ(program.Wait(), 0);
    }
    // Closes the program as its close box does and waits for its end.
    static void CloseProgram(Program& program) {
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Wait(), 0);
    }
};

// A reply over the network asks for an upgrade only when it is a version
// file naming a later version; a page that is not one, a failed request and
// a refused connection are silent. (Which versions are later is the
// version rules' own table, tests/native/version_check_test.cpp.)
TEST_F(UpdateCheckTest, PromptAppearsOnlyForALaterVersion) {
    struct Case {
        const char* path;
        LoopbackServer::Reply reply;
        bool prompts;
    };
    const Case cases[] = {
        {"/newer", {200, "0.9.3\r\n"}, true},
        {"/equal", {200, "0.9.2"}, false},
        {"/html", {200, "<html><body><h1>Service Unavailable</h1></body></html>"}, false},
        {"/missing", {404, "0.9.3"}, false},
        {"/refused", {}, false},
    };
    std::map<std::string, LoopbackServer::Reply> replies;
    for (const Case& c : cases) replies[c.path] = c.reply;
    LoopbackServer server(replies);
    const int closedPort = ClosedPort();
    ProgramFolder folder;
    Install(folder);
    for (const Case& c : cases) {
        const std::string path = c.path;
        const std::wstring url = path == "/refused" ? L"http://127.0.0.1:" + std::to_wstring(closedPort) + L"/version"
                                                    : server.Url(path);
        SetSettings(folder, {{"UpdateVersionURL", url}});
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow()) << c.path;
        MessageBoxSeen prompt;
        if (c.prompts) {
            EXPECT_TRUE(WaitFor([&] { return (prompt = FindMessageBox(kPromptCaption)).box != nullptr; }, 20000))
                << c.path;
            EXPECT_EQ(prompt.text, kPromptText);
            test::Press(prompt.box, IDNO);
            EXPECT_TRUE(WaitFor([&] { return FindMessageBox(kPromptCaption).box == nullptr; }));
        } else {
            // The check posts its finding before it lets the connection go:
            // once the server has seen the connection closed and the window
            // has handled what was posted to it, a prompt would be shown.
            // (A refused connection leaves nothing to wait for: there only
            // what came before the window's turn is seen.)
            if (path != "/refused") {
                EXPECT_TRUE(WaitFor([&] { return server.Finished(path); }, 20000)) << c.path;
            }
            ASSERT_TRUE(HandledWhatWasPosted(program.Window())) << c.path;
            EXPECT_EQ(FindMessageBox(kPromptCaption).box, nullptr) << c.path;
        }
        CloseProgram(program);
    }
    // The keys stay in the store through the program's own save.
    EXPECT_EQ(Key(folder.Unzip(), "UpdateVersionURL"), "http://127.0.0.1:" + std::to_string(closedPort) + "/version");
}

// Yes opens the download page with the shell's "open"; No opens nothing. A
// download setting that is not a web address is never handed to the shell.
TEST_F(UpdateCheckTest, YesOpensTheDownloadPageNoOpensNothing) {
    LoopbackServer server({{"/version", {200, "0.9.3\n"}}});
    ProgramFolder folder;
    Install(folder);
    OpenRecorder recorder(folder.Path() + L"\\opened.txt");
    struct Case {
        int answer;
        std::wstring download;
        std::string opened;
    };
    const std::wstring page = server.Url("/download");
    const Case cases[] = {
        {IDNO, page, ""},
        {IDYES, page, std::string(page.begin(), page.end())},
        {IDYES, L"C:\\windows\\system32\\notepad.exe", ""},
        {IDYES, L"file:///C:/windows/system32/notepad.exe", ""},
    };
    for (const Case& c : cases) {
        const std::string context = (c.answer == IDYES ? "Yes, " : "No, ") + std::string(c.download.begin(), c.download.end());
        SetSettings(folder, {{"UpdateVersionURL", server.Url("/version")}, {"UpdateDownloadURL", c.download}});
        Program program(folder);
        ASSERT_TRUE(program.ReachMainWindow()) << context;
        MessageBoxSeen prompt;
        ASSERT_TRUE(WaitFor([&] { return (prompt = FindMessageBox(kPromptCaption)).box != nullptr; }, 20000))
            << context;
        test::Press(prompt.box, c.answer);
        if (!c.opened.empty()) {
            EXPECT_TRUE(WaitFor([&] { return recorder.Opened().find(c.opened) != std::string::npos; }, 20000))
                << context << ": " << recorder.Opened();
        } else {
            // The answer is acted on before the window handles anything
            // posted after it, and the shell starts its command as a process
            // of the program's: once the window has handled a later message
            // and no such process is left, whatever was opened is recorded.
            ASSERT_TRUE(WaitFor([&] { return FindMessageBox(kPromptCaption).box == nullptr; })) << context;
            ASSERT_TRUE(HandledWhatWasPosted(program.Window())) << context;
            ASSERT_TRUE(WaitFor([&] { return !HasRunningChild(program.Id()); })) << context;
            EXPECT_EQ(recorder.Opened(), "") << context;
        }
        CloseProgram(program);
        DeleteFileW((folder.Path() + L"\\opened.txt").c_str());
    }
    // The check is not repeated while a program runs: one request a start.
    EXPECT_EQ(server.Arrived(), static_cast<int>(std::size(cases)));
}

// The prompt is in the language loaded by the time the reply arrives.
TEST_F(UpdateCheckTest, PromptIsInPolishWhenPolishIsLoadedBeforeTheReply) {
    LoopbackServer server({{"/version", {200, "1.0", true}}});
    ProgramFolder folder;
    Install(folder);
    SetSettings(folder, {{"UpdateVersionURL", server.Url("/version")}, {"LANGUAGE", L"Polski"}});
    Program program(folder);
    ASSERT_TRUE(WaitFor([&] { return program.Shown(); }));
    ASSERT_TRUE(server.Requested("/version"));
    server.Release();
    MessageBoxSeen prompt;
    ASSERT_TRUE(WaitFor([&] { return (prompt = FindMessageBox(L"Nowa wersja")).box != nullptr; }, 20000));
    EXPECT_EQ(prompt.text, L"Dost\u0119pna jest nowa wersja Quorvelline. Czy chcesz j\u0105 teraz zaktualizowa\u0107?");
    test::Press(prompt.box, IDNO);
    CloseProgram(program);
}

// Closing while the server keeps the request waiting ends the program: the
// request is cancelled, not left to WinHTTP's own receive time-out of 30 s.
// The program ends while the server still holds its reply, within a bound
// below that time-out (it only tells waiting for the server from not).
TEST_F(UpdateCheckTest, ClosingWhileTheServerNeverAnswersEndsAtOnce) {
    LoopbackServer server({{"/never", {200, "1.0", true}}});
    ProgramFolder folder;
    Install(folder);
    SetSettings(folder, {{"UpdateVersionURL", server.Url("/never")}});
    Program program(folder);
    ASSERT_TRUE(program.ReachMainWindow());
    ASSERT_TRUE(WaitFor([&] { return server.Requested("/never"); }, 20000));
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.Wait(25000), 0);
    // The reply never came, so there was nothing to prompt for.
    EXPECT_FALSE(server.Finished("/never"));
}

// The check's worker and Stop on the window's thread share the request's
// handles. Many quick rounds of start and stop, at each place where a
// server can keep the worker waiting: no round crashes, none prompts, and
// every Stop comes back without waiting for the server (the bound below
// only tells waiting for the server from not).
TEST(UpdateCheckRounds, StopReturnsWhereverTheServerStalls) {
    LoopbackServer server({{"/before", {200, "9.9.9", true}}, {"/middle", {200, "9.9.9", false, true}}});
    HWND sink = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(sink, nullptr);
    // Far below WinHTTP's own time-outs of 30 s and more: only a Stop that
    // waits for the server exceeds it.
    constexpr ULONGLONG kHangMs = 20000;
    enum class At { kStart, kRequestSent, kMidBody };
    for (const At at : {At::kStart, At::kRequestSent, At::kMidBody}) {
        const std::string path = at == At::kMidBody ? "/middle" : "/before";
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(path + " round " + std::to_string(round) + " at " + std::to_string(static_cast<int>(at)));
            const int arrived = server.Arrived(), stalled = server.StalledMidBody();
            auto check = std::make_unique<controller::UpdateCheck>();
            check->Start(sink, server.Url(path));
            if (at == At::kRequestSent) {
                ASSERT_TRUE(WaitFor([&] { return server.Arrived() > arrived; }, 20000));
            }
            if (at == At::kMidBody) {
                ASSERT_TRUE(WaitFor([&] { return server.StalledMidBody() > stalled; }, 20000));
            }
            const ULONGLONG stopping = GetTickCount64();
            if (round % 2) {
                check->Stop();
                check->Stop();
            }
            check.reset();
            EXPECT_LT(GetTickCount64() - stopping, kHangMs);
        }
    }
    // The stalled replies come now, to workers that were all stopped.
    server.Release();
    // A worker would post before it lets its connection go.
    ASSERT_TRUE(WaitFor([&] { return server.FinishedAll() == server.Arrived(); }));
    MSG prompt{};
    EXPECT_FALSE(PeekMessageW(&prompt, sink, controller::kUpdateFoundMessage, controller::kUpdateFoundMessage,
                              PM_REMOVE))
        << "a stopped check asked for an upgrade";
    DestroyWindow(sink);
}

// The prompt's part alone, inside the test process with a window of the
// test's own: it asks the address the store's settings name, and once it is
// gone, an answer that comes later reaches nothing of it.
TEST(UpdatePromptPart, AsksTheStoredAddressAndLetsGoOfTheWindowWhenItGoes) {
    LoopbackServer server({{"/stored-version", {200, "99.0", true}}});
    ProgramFolder folder;
    store::DataStore data(std::string(store::StorePassword()));
    data.Open(std::filesystem::path(folder.Store()));
    const std::wstring url = server.Url("/stored-version");
    ASSERT_TRUE(data.WriteText(std::string(store::kSettingsEntry),
                               "[SETTINGS]\r\nUpdateVersionURL=" + std::string(url.begin(), url.end()) + "\r\n"));
    ui::FormStyle style;
    style.className = L"QvPromptTestForm";
    style.caption = L"Prompt test";
    ui::Form window(style);
    {
        controller::UpdatePrompt prompt(window, data);
        prompt.Start();
        ASSERT_TRUE(WaitFor([&] { return server.Requested("/stored-version"); }));
    }
    // Gone while the server held the reply: the answer, and a finding posted
    // as the check posts it, reach only the window's own handling.
    server.Release();
    PostMessageW(window.Handle(), controller::kUpdateFoundMessage, 0, 0);
    ui::Application::Instance().ProcessMessages();
    EXPECT_EQ(FindMessageBox(kPromptCaption).box, nullptr);
    data.Close();
}

}  // namespace
}  // namespace qv
