#include "tests/framework/ClientFixture.h"

#include <stdlib.h>

#include <cstdio>
#include <sstream>

#include "platform/ui/uithread.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace

std::string DefaultTables(const std::string& roomExtra) {
    return Utf8(
               u8"[Room]\nGameId = 1\nRoomId = 101\nName = 本机房间\nLocation = 演示区\n"
               u8"NoticeId = 7\nNoticeSeconds = 600\nChairs = 4\nLevels = 新手|入门|熟练\n") +
           roomExtra +
           Utf8(
               u8"[Table 0]\nChair0 = 1001\nChair1 = 1002\nChair2 = 1003\nChair3 = 1004\n"
               u8"Lookers = 1005@0\n"
               u8"[User 1001]\nName = 东风客\nPortrait = 1\nSilver = 20000\nScore = 120\n"
               u8"[User 1002]\nName = 南山松\nNickname = 老松\nPortrait = 2\nSilver = 900\n"
               u8"[User 1003]\nName = 西湖月\nPortrait = 3\n"
               u8"[User 1004]\nName = 北窗竹\nPortrait = 4\n"
               u8"[User 1005]\nName = 看客甲\nPortrait = 5\n"
               u8"[User 1006]\nName = 看客乙\nPortrait = 6\n");
}

void ClientTest::SetUp() {
    ASSERT_TRUE(tavo::ui::InitUi());
    tavo::ui::ClearQuitForTesting();
}

void ClientTest::TearDown() {
    EndClient();
    hall.Stop();
    proxy.Stop();
    web.Stop();
    server.Stop();
}

bool ClientTest::StartTools(const ToolSetup& setup) {
    const std::string tablePath = files / "tables.ini";
    files.Write("tables.ini", setup.tables);
    std::vector<std::string> serverArgs{TAVO_DEVSERVER_PATH, "--tables", tablePath};
    if (!setup.version.empty()) {
        serverArgs.push_back("--version");
        serverArgs.push_back(setup.version);
    }
    serverPort = server.StartListening(serverArgs);
    if (!serverPort) return false;
    std::vector<std::string> webArgs{TAVO_WEB_PATH};
    if (!setup.webRoot.empty()) {
        webArgs.push_back("--root");
        webArgs.push_back(setup.webRoot);
    }
    if (setup.webSilent) webArgs.push_back("--silent");
    webPort = web.StartListening(webArgs);
    if (!webPort) return false;
    std::vector<std::string> hallArgs{TAVO_HALL_PATH,
                                      "--tables",
                                      tablePath,
                                      "--server",
                                      "127.0.0.1:" + std::to_string(serverPort),
                                      "--web",
                                      "127.0.0.1:" + std::to_string(webPort),
                                      "--no-launch"};
    if (setup.proxy) {
        proxyPort = proxy.StartListening({TAVO_PROXY_PATH});
        if (!proxyPort) return false;
        hallArgs.push_back("--proxy");
        hallArgs.push_back("socks5:127.0.0.1:" + std::to_string(proxyPort));
    }
    if (!setup.users.empty()) {
        std::string list;
        for (const std::string& u : setup.users)
            list += (list.empty() ? "" : ",") + u;
        hallArgs.push_back("--users");
        hallArgs.push_back(list);
    }
    // The hall's own folder is the platform folder; it is a folder of the test.
    std::filesystem::create_directories(files / "hall");
    setenv("TAVO_PROGRAM_DIR", (files / "hall").c_str(), 1);
    const bool started = hall.Start(hallArgs);
    unsetenv("TAVO_PROGRAM_DIR");
    if (!started || HallEvent("tavo-hall ready").empty()) return false;
    const std::size_t expected = setup.users.empty() ? 5 : setup.users.size();
    while (commandLines.size() < expected) {
        const std::string line = HallEvent("command-line");
        if (line.empty()) return false;
        std::istringstream in(line.substr(std::string("command-line ").size()));
        int user = 0;
        unsigned window = 0;
        in >> user >> window;
        std::string rest;
        std::getline(in, rest);
        commandLines.emplace_back(user, rest.substr(1));
    }
    return true;
}

std::string ClientTest::CommandLineOf(int userId) const {
    for (const auto& [user, line] : commandLines)
        if (user == userId) return line;
    return "";
}

bool ClientTest::StartClient(int userId) {
    app = std::make_unique<CTestGameApp>();
    app->SetCommandLine(CommandLineOf(userId));
    return app->InitInstance();
}

bool ClientTest::Until(const std::function<bool()>& done, DWORD timeoutMs) {
    return tavo::ui::RunLoopUntil(done, timeoutMs);
}

bool ClientTest::Enter(int userId) {
    if (!StartClient(userId)) return false;
    return Until([this] { return Frame() && Frame()->entered > 0; });
}

bool ClientTest::CloseFrame() {
    CTestFrame* frame = Frame();
    if (!frame) return true;
    const HWND hwnd = frame->GetSafeHwnd();
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    return Until([hwnd] { return !IsWindow(hwnd); });
}

void ClientTest::EndClient() {
    if (!app) return;
    if (Frame() && Frame()->GetSafeHwnd()) Frame()->DestroyWindow();
    app->ExitInstance();
    app.reset();
    tavo::ui::PumpPending();
}

std::string ClientTest::HallEvent(const std::string& prefix, int timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(timeoutMs)) return "";
        const std::string line = hall.ReadLine(timeoutMs - static_cast<int>(elapsed));
        if (line.empty()) return "";
        if (line.rfind(prefix, 0) == 0) return line;
    }
}

std::string ClientTest::ServerCommand(const std::string& line) {
    server.WriteLine(line);
    return server.ReadLine(10000);
}

std::string ClientTest::HallCommand(const std::string& line) {
    hall.WriteLine(line);
    return HallEvent("ok");
}

std::string ClientTest::ClientLog() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[32];
    std::snprintf(name, sizeof name, "Game%04d%02d%02d.log", t.wYear, t.wMonth, t.wDay);
    return framework_test::ReadFile(framework_test::ProgramFolder() + name);
}

CTestTableView* ClientTest::TableView() const {
    return Frame() ? dynamic_cast<CTestTableView*>(Frame()->GetTableView()) : nullptr;
}

CTestChatView* ClientTest::ChatView() const {
    return Frame() ? dynamic_cast<CTestChatView*>(Frame()->GetChatView()) : nullptr;
}

CTestPlayerView* ClientTest::PlayerView() const {
    return Frame() ? dynamic_cast<CTestPlayerView*>(Frame()->GetPlayerView()) : nullptr;
}
