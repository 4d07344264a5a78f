/*
 * Runs the game client inside the test process against real helper programs: a game server, a web
 * server, a hall and, if asked for, a proxy. StartTools starts them in the order in which they
 * need each other's ports and collects the command lines the hall prints; StartClient then starts
 * the client with one of them. Waits go through Until, which keeps the UI loop turning, because
 * the client lives on the waiting thread. RawClient is a second way in, which talks packets to the
 * server without the client's windows.
 */
#include "tests/framework/ClientFixture.h"

#include <stdlib.h>

#include <cstdio>
#include <sstream>

#include "framework/GameMessageBox.h"
#include "platform/ui/uithread.h"
#include "tests/framework/FrameworkTestSupport.h"

namespace {

// A u8 literal is made of char8_t and does not convert to std::string. The bytes are taken as they
// are, so the tables stay UTF-8 whatever encoding plain literals have.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace

// The extra text lands right after the keys of [Room], so plain keys in it belong to the room; it
// must end with a newline, or [Table 0] would join its last line. Users 1001 to 1004 sit on chairs
// 0 to 3 and 1005 looks on, while 1006 has no place at the table.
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

// The socket reports packets to a window, so a message-only one is made for it. The window keeps
// the address of this object, which therefore must not move while the window lives.
RawClient::RawClient() : m_socket(kGameServerKey, 128, 0x100, 0, 1, MAX_CHUNK_SIZE) {
    WNDCLASS wc{};
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "Tavo raw client";
    RegisterClass(&wc);
    m_window = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
    SetWindowLongPtr(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RawClient::~RawClient() {
    // The socket is closed while the window it reports to still exists.
    m_socket.Close();
    DestroyWindow(m_window);
}

// A packet message hands over its envelope and message, so both are freed here, even when no
// object is attached to the window. The body is copied into received first, because
// FreeMessageData releases it.
LRESULT CALLBACK RawClient::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SOCKET_PACKET) return DefWindowProc(hwnd, message, wParam, lParam);
    auto* self = reinterpret_cast<RawClient*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    auto* env = reinterpret_cast<PacketEnvelope*>(wParam);
    auto* msg = reinterpret_cast<PacketMessage*>(lParam);
    if (self && msg) {
        const unsigned char* p = msg->data;
        // A packet without data gives an empty body, whatever its length field says.
        self->received.emplace_back(msg->header.id,
                                    std::vector<unsigned char>(p, p + (p ? msg->length : 0)));
    }
    delete env;
    if (msg) {
        FreeMessageData(msg);
        delete msg;
    }
    return 0;
}

// Connects and asks for a place in game 1, room 101, the ids that DefaultTables gives its room.
// Being connected is not enough: the result is true only if the server answers with GRC_ENTER_OK.
bool RawClient::Enter(int serverPort, int userId, int chair, bool looker) {
    m_userId = userId;
    m_chair = chair;
    if (!m_socket.Create("127.0.0.1", serverPort, 5, m_window, 0, 0, GREETING_TEXT, GREETING_LENGTH,
                         5000, 0))
        return false;
    EnterGameHead head{};
    head.userId = userId;
    head.gameId = 1;
    head.roomId = 101;
    head.chair = chair;
    head.isLooker = looker;
    CWireWriter body;
    EncodeEnterHead(head, body);
    int result = 0;
    return Send(GR_ENTER_GAME, body, true, &result) && result == GRC_ENTER_OK;
}

// Sends one packet and, if wait is set, takes the answer. The answer's code travels as the id in
// its header, which is what result receives; it is written even when the call fails, so check the
// return value first.
bool SendOver(CPacketSocket& socket, int id, const CWireWriter& body, bool wait, int* result,
              int timeoutMs) {
    PacketEnvelope env{socket.GetSocket(), 0, wait ? 1 : 0, 0, {0, 0}};
    PacketMessage msg{};
    msg.header.id = id;
    msg.length = body.Length();
    // The cast only fits the field's type. The bytes still belong to body, so only the reply's
    // data is freed below.
    msg.data = const_cast<unsigned char*>(body.Data());
    PacketMessage reply{};
    int timedOut = 0;
    const BOOL ok = socket.Transact(&env, &msg, &reply, &timedOut, timeoutMs, 0, 0, 1, nullptr, 0);
    if (result) *result = reply.header.id;
    FreeMessageData(&reply);
    return ok;
}

bool RawClient::Send(int id, const CWireWriter& body, bool wait, int* result) {
    return SendOver(m_socket, id, body, wait, result);
}

// Looks only at what has already arrived; it does not wait or run the message loop.
bool RawClient::Has(int id) const {
    for (const auto& [got, body] : received)
        if (got == id) return true;
    return false;
}

void ClientTest::SetUpTestSuite() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

void ClientTest::SetUp() {
    ASSERT_TRUE(tavo::ui::InitUi());
    // A quit left over from an earlier test would end the first wait of this one.
    tavo::ui::ClearQuitForTesting();
    CGameMessageBox::SetShownHookForTesting(
        [](CGameMessageBox* box, void* self) {
            auto* test = static_cast<ClientTest*>(self);
            test->boxTexts.push_back(box->GetText().str());
            test->boxes.push_back(box->GetSafeHwnd());
            // The answer is posted, not sent, so the box handles it after this hook has returned.
            // With autoAnswer at 0 the box stays open until AnswerBox or the test closes it.
            if (test->autoAnswer)
                ::PostMessage(box->GetSafeHwnd(), WM_COMMAND, static_cast<WPARAM>(test->autoAnswer),
                              0);
            if (test->onBoxShown) test->onBoxShown(box);
        },
        this);
}

// Answers the box shown last. The message is only posted, so the box is still open on return; wait
// with Until for its effect.
void ClientTest::AnswerBox(int id) {
    ASSERT_FALSE(boxes.empty());
    ::PostMessage(boxes.back(), WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// The hook holds a pointer to this test and goes first. The client ends before the programs it
// talks to, and the clock runs again before the next test. Stop is also called on tools that this
// test never started.
void ClientTest::TearDown() {
    CGameMessageBox::SetShownHookForTesting(nullptr, nullptr);
    EndClient();
    FreezeTickCountForTesting(false);
    hall.Stop();
    proxy.Stop();
    web.Stop();
    server.Stop();
}

bool ClientTest::StartTools(const ToolSetup& setup) {
    const std::string tablePath = files / "tables.ini";
    files.Write("tables.ini", setup.tables);
    // A given port means a server that already runs; none is started then, and ServerCommand has
    // no process to talk to.
    if (setup.serverPort) {
        serverPort = setup.serverPort;
    } else {
        std::vector<std::string> serverArgs{TAVO_DEVSERVER_PATH, "--tables", tablePath};
        if (setup.serverLog) {
            serverArgs.push_back("--verbose");
            // Puts the log into the output that NextLine reads, and has to be set before the
            // start.
            server.SetErrorsToOutput();
        }
        if (!setup.version.empty()) {
            serverArgs.push_back("--version");
            serverArgs.push_back(setup.version);
        }
        if (setup.serverLog) {
            // Its log's first lines come before the line with its port.
            if (!server.Start(serverArgs)) return ToolsFailed("the game server did not start");
            const std::string line = NextLine(
                server,
                [](const std::string& l) { return l.find(" listening on ") != std::string::npos; },
                60000);
            const auto colon = line.rfind(':');
            serverPort = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        } else {
            serverPort = server.StartListening(serverArgs);
        }
        if (!serverPort) return ToolsFailed("the game server gave no port");
    }
    std::vector<std::string> webArgs{TAVO_WEB_PATH};
    if (!setup.webRoot.empty()) {
        webArgs.push_back("--root");
        webArgs.push_back(setup.webRoot);
    }
    if (setup.webSilent) webArgs.push_back("--silent");
    webPort = web.StartListening(webArgs);
    if (!webPort) return ToolsFailed("the web server gave no port");
    std::vector<std::string> hallArgs{TAVO_HALL_PATH,
                                      "--tables",
                                      tablePath,
                                      "--server",
                                      "127.0.0.1:" + std::to_string(serverPort),
                                      "--web",
                                      "127.0.0.1:" + std::to_string(webPort)};
    // Without a client program the hall launches nothing and prints the command lines, which the
    // test uses to run the client in its own process.
    if (setup.clientPath.empty()) {
        hallArgs.push_back("--no-launch");
    } else if (setup.clientOwnFolder) {
        hallArgs.insert(hallArgs.end(), {"--client", setup.clientPath});
    } else {
        // The folder has to exist before the hall is told to use it.
        std::filesystem::create_directories(files / "client");
        hallArgs.insert(hallArgs.end(),
                        {"--client", setup.clientPath, "--client-dir", files / "client"});
    }
    if (setup.proxy) {
        proxyPort = proxy.StartListening({TAVO_PROXY_PATH});
        if (!proxyPort) return ToolsFailed("the proxy gave no port");
        hallArgs.push_back("--proxy");
        hallArgs.push_back("socks5:127.0.0.1:" + std::to_string(proxyPort));
    }
    if (!setup.users.empty()) {
        std::string list;
        // Joins the users with commas and without one in front: 1001 and 1002 become "1001,1002".
        for (const std::string& u : setup.users)
            list += (list.empty() ? "" : ",") + u;
        hallArgs.push_back("--users");
        hallArgs.push_back(list);
    }
    // The hall's own folder is the platform folder; it is a folder of the test.
    std::filesystem::create_directories(files / "hall");
    // The child inherits the variable at its start. It is removed straight after, before the
    // result is looked at, so that neither the client in this process nor a later child picks it
    // up.
    setenv("TAVO_PROGRAM_DIR", (files / "hall").c_str(), 1);
    const bool started = hall.Start(hallArgs);
    unsetenv("TAVO_PROGRAM_DIR");
    if (!started) return ToolsFailed("the hall did not start");
    if (HallEvent("tavo-hall ready").empty())
        return ToolsFailed("the hall never said it was ready");
    if (!setup.clientPath.empty()) return true;
    // Five is the number of users at the table in DefaultTables: four players and one looker.
    // Tables with another number need setup.users, or this loop waits for lines that do not come
    // or stops too soon.
    const std::size_t expected = setup.users.empty() ? 5 : setup.users.size();
    while (commandLines.size() < expected) {
        const std::string line = HallEvent("command-line");
        if (line.empty()) return ToolsFailed("the hall gave no command line");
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

// A user the hall gave no line for yields an empty string, and StartClient would then start the
// client with an empty command line.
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

// Blocking here would stop the client too, as it needs this thread's loop to handle its messages.
// The timeout passes through WithinTestLimit, so the wait may differ from the one asked for.
bool ClientTest::Until(const std::function<bool()>& done, DWORD timeoutMs) {
    return tavo::ui::RunLoopUntil(done,
                                  static_cast<DWORD>(WithinTestLimit(static_cast<int>(timeoutMs))));
}

// Starting is not entering: the frame appears first and its entered count rises later, so both are
// awaited.
bool ClientTest::Enter(int userId) {
    if (!StartClient(userId)) return false;
    return Until([this] { return Frame() && Frame()->entered > 0; });
}

// Moving the clock wakes nobody. The empty WM_NULL message gives the loop another turn, in which
// the new time can be noticed.
void ClientTest::AdvanceClock(DWORD ms) {
    AdvanceTickCountForTesting(ms);
    if (Frame()) ::PostMessage(Frame()->GetSafeHwnd(), WM_NULL, 0, 0);
}

void ClientTest::FreezeClock() {
    FreezeTickCountForTesting(true);
}

// Closes the client as a user would, through WM_CLOSE, so the client may still ask something
// first. Having no frame counts as closed.
bool ClientTest::CloseFrame() {
    CTestFrame* frame = Frame();
    if (!frame) return true;
    const HWND hwnd = frame->GetSafeHwnd();
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    // The handle is watched instead of the frame object, which may be gone once its window is.
    const bool closed = Until([hwnd] { return !IsWindow(hwnd); });
    // The end of the main window quit the loop; later waits of the test run it again.
    tavo::ui::ClearQuitForTesting();
    return closed;
}

// Destroys the window directly, so no closing question can hold it up. The app goes after its
// window, and the messages still queued are run before the quit flag is cleared, since they may
// set it again. A second call does nothing.
void ClientTest::EndClient() {
    if (!app) return;
    if (Frame() && Frame()->GetSafeHwnd()) Frame()->DestroyWindow();
    app->ExitInstance();
    app.reset();
    tavo::ui::PumpPending();
    tavo::ui::ClearQuitForTesting();
}

// Reports the failure without ending the test and returns false, so that StartTools can return the
// call itself.
bool ClientTest::ToolsFailed(const char* what) {
    // Which tool, and what the hall said meanwhile: a start that fails under load tells why.
    std::string said;
    for (const std::string& line : passedOver)
        said += "\n  " + line;
    ADD_FAILURE() << "the tools' start: " << what << "; the game server: " << server.Seen()
                  << "; the web pages: " << web.Seen() << "; the proxy: " << proxy.Seen()
                  << "; the hall: " << hall.Seen()
                  << "; lines passed over:" << (said.empty() ? " none" : said);
    return false;
}

// Returns the first line that wanted accepts, or an empty string on timeout. Lines before it are
// used up: a later wait cannot find them, so wait for events in the order in which they come.
std::string ClientTest::NextLine(ChildProcess& child,
                                 const std::function<bool(const std::string&)>& wanted,
                                 int timeoutMs) {
    // The client answers what the tools send it meanwhile: the UI loop runs while waiting.
    std::string found;
    Until(
        [&] {
            if (!found.empty()) return true;  // asked again once it was found
            // Reads without waiting until the child has nothing more, so one turn of the loop
            // handles a whole burst of lines. An empty string means no line for now.
            for (;;) {
                const std::string line = child.ReadLine(0);
                if (line.empty()) return false;
                if (wanted(line)) {
                    found = line;
                    return true;
                }
                // Only the latest lines are kept for the failure report; the oldest makes room.
                if (passedOver.size() == kPassedOverKept) passedOver.pop_front();
                passedOver.push_back(line);
            }
        },
        static_cast<DWORD>(timeoutMs));
    return found;
}

std::string ClientTest::HallEvent(const std::string& prefix, int timeoutMs) {
    return NextLine(
        hall, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeoutMs);
}

namespace {

// A line of the game server's log (its answers are "ok..." and "error ...").
bool IsServerLogLine(const std::string& line) {
    return line.rfind("devserver: ", 0) == 0;
}

}  // namespace

// With the log switched on, log lines can come between the command and its answer. They are put
// into serverLog, and the first other line is taken as the answer, so send one command at a time.
std::string ClientTest::ServerCommand(const std::string& line) {
    server.WriteLine(line);
    return NextLine(
        server,
        [this](const std::string& answer) {
            if (!IsServerLogLine(answer)) return true;
            serverLog.push_back(answer);
            return false;
        },
        60000);
}

// Waits for a new log line and does not search those already in serverLog. An answer arriving
// meanwhile is passed over and lost. Log lines can be read here only if StartTools was given
// serverLog.
bool ClientTest::UntilServerLogs(const std::string& text, int timeoutMs) {
    return !NextLine(
                server,
                [&](const std::string& line) {
                    if (!IsServerLogLine(line)) return false;
                    serverLog.push_back(line);
                    return line.find(text) != std::string::npos;
                },
                timeoutMs)
                .empty();
}

// The hall's events share its output with the answers, so any event printed before the answer is
// skipped here and HallEvent will not see it.
std::string ClientTest::HallCommand(const std::string& line) {
    hall.WriteLine(line);
    return NextLine(
        hall,
        [](const std::string& answer) { return answer == "ok" || answer.rfind("error", 0) == 0; },
        60000);
}

std::string ClientTest::ClientLogPath() const {
    return framework_test::TodayLogPath();
}

std::string ClientTest::ClientLog() const {
    return framework_test::ReadLogFile(ClientLogPath());
}

std::string ClientTest::ProgramFolderFile(const std::string& relative) const {
    return framework_test::ProgramFolder() + relative;
}

// Null when there is no frame, and also when the frame's view is not of the test class; the two
// getters below work the same way.
CTestTableView* ClientTest::TableView() const {
    return Frame() ? dynamic_cast<CTestTableView*>(Frame()->GetTableView()) : nullptr;
}

CTestChatView* ClientTest::ChatView() const {
    return Frame() ? dynamic_cast<CTestChatView*>(Frame()->GetChatView()) : nullptr;
}

CTestPlayerView* ClientTest::PlayerView() const {
    return Frame() ? dynamic_cast<CTestPlayerView*>(Frame()->GetPlayerView()) : nullptr;
}
