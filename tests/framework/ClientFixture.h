// The framework's integration tests: the local game server, the proxy, the web pages and the
// hall run as child processes from the build tree; the client runs in the test's own process
// (the test game layer) with the command line the hall hands out with --no-launch, so that the
// test drives its loop and its timers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/framework/testgame/TestGame.h"
#include "tests/net/NetTestSupport.h"
#include "tests/platform/temp_folder.h"

class CGameMessageBox;

// A table file: one room, table 0 with players 1001 to 1004 and looker 1005 of chair 0.
std::string DefaultTables(const std::string& roomExtra = "");

// Sends a request over a packet connection of the test's thread, waiting for its reply when
// asked (the reply's result code into *result); false when it was not delivered, or not answered
// within timeoutMs.
bool SendOver(CPacketSocket& socket, int id, const CWireWriter& body, bool wait,
              int* result = nullptr, int timeoutMs = 10000);

// A second client of the table, without windows: a packet connection of the test's thread
// that enters as a user and sends framework requests; what the server pushes to it is kept.
class RawClient {
public:
    RawClient();
    ~RawClient();
    // Connects and enters as the user (a player of the chair, or a looker of it).
    bool Enter(int serverPort, int userId, int chair, bool looker);
    bool Send(int id, const CWireWriter& body, bool wait = false, int* result = nullptr);
    GameRequestHeader Header() const { return {m_userId, 101, 0, m_chair}; }
    // Notifications received so far (id, body).
    std::vector<std::pair<int, std::vector<unsigned char>>> received;
    bool Has(int id) const;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    CPacketSocket m_socket;
    HWND m_window = nullptr;
    int m_userId = 0;
    int m_chair = 0;
};

struct ToolSetup {
    std::string tables = DefaultTables();
    int serverPort = 0;              // a game server the test runs itself; 0: tavo-devserver
    bool proxy = false;              // the hall's settings send the client through tavo-proxy
    std::string version;             // "M.N" the server reports; empty: 3.0
    std::string webRoot;             // the pages' folder; empty: the repository's pages
    bool webSilent = false;          // the web server never answers
    std::vector<std::string> users;  // the clients the hall hands out; empty: all
    // The hall starts this client program itself (in the test's folder "client") instead of
    // handing out the command lines.
    std::string clientPath;
    // The client's program folder is its executable's own (an installed client), not "client".
    bool clientOwnFolder = false;
    // The game server logs every message it receives (--verbose) among its answers; the tests
    // read it in serverLog.
    bool serverLog = false;
};

class ClientTest : public ::testing::Test {
protected:
    // Starts the sockets (WSAStartup) for the clients the tests start in their process.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the server, the web pages, the proxy (when asked) and the hall; false on failure.
    bool StartTools(const ToolSetup& setup = ToolSetup());
    // The command line the hall gave for a user ("" when none).
    std::string CommandLineOf(int userId) const;
    // A client for the user, started (InitInstance) in this process; its result.
    bool StartClient(int userId);
    // Runs the UI loop until done() or the time-out (a generous bound, never the outcome).
    bool Until(const std::function<bool()>& done, DWORD timeoutMs = 60000);
    // Starts the client and waits until the table was entered.
    bool Enter(int userId);
    // Moves the clock by ms and wakes the UI loop, so that the timers due by then fire.
    void AdvanceClock(DWORD ms);
    // From now until the test ends the clock moves only by AdvanceClock (or
    // AdvanceTickCountForTesting): real time passing in a slow run fires no timer.
    void FreezeClock();
    // Closes the frame (WM_CLOSE, as the user does) and waits until it is gone.
    bool CloseFrame();
    // Ends the client: the frame when it is there, then the application's exit.
    void EndClient();
    // The next line of the hall's output that begins with prefix ("" after timeoutMs).
    std::string HallEvent(const std::string& prefix, int timeoutMs = 60000);
    // A command to the server or the hall; its answer line.
    std::string ServerCommand(const std::string& line);
    // With ToolSetup::serverLog: the server's log lines read so far ("devserver: ..."), and
    // a wait until one holds text (false after timeoutMs); the UI loop runs.
    std::vector<std::string> serverLog;
    bool UntilServerLogs(const std::string& text, int timeoutMs = 60000);
    std::string HallCommand(const std::string& line);
    // The next line of a tool's output that is wanted ("" after timeoutMs); the UI loop runs.
    std::string NextLine(ChildProcess& child, const std::function<bool(const std::string&)>& wanted,
                         int timeoutMs);
    // The last lines NextLine read and did not want, for a failure to show.
    static constexpr std::size_t kPassedOverKept = 20;
    std::deque<std::string> passedOver;
    // Reports which step of StartTools failed, with those lines; returns false.
    bool ToolsFailed(const char* what);
    // The client's log of today, and its path.
    std::string ClientLog() const;
    std::string ClientLogPath() const;
    // A file of the client's program folder (disk path).
    std::string ProgramFolderFile(const std::string& relative) const;

    // The count-down boxes shown so far: their texts and windows.
    std::vector<std::string> boxTexts;
    std::vector<HWND> boxes;
    // Answers the last box shown (IDOK or IDCANCEL).
    void AnswerBox(int id);
    // When set, every box is answered with it as soon as it is shown (boxes shown inside a
    // handler, such as the close question, run their own loop).
    int autoAnswer = 0;
    // When set, called with every box as it is shown (inside its loop's caller, before the
    // loop runs), after autoAnswer.
    std::function<void(CGameMessageBox* box)> onBoxShown;

    CTestFrame* Frame() const { return app ? app->Frame() : nullptr; }
    CTestTableView* TableView() const;
    CTestChatView* ChatView() const;
    CTestPlayerView* PlayerView() const;

    TempFolder files;  // the table file, the hall's folder, pages
    ChildProcess server, hall, proxy, web;
    int serverPort = 0, proxyPort = 0, webPort = 0;
    std::vector<std::pair<int, std::string>> commandLines;
    std::unique_ptr<CTestGameApp> app;
};
