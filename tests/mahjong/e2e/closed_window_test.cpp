// The table client `tavo` started by the local hall loses its main window to another program:
// `xdotool windowclose` destroys the window (the client closes without asking: it leaves the
// table, sends the hall one exit record and names the cause in its log), `xdotool windowkill`
// closes its connection to the X display (the client ends with 1 and its log says why).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/mahjong/e2e/PlayTable.h"

namespace {

using namespace play_e2e;

constexpr int kWaitMs = 120000;  // one step of a hand on a loaded machine, generously

// A command's standard output.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The client's main window: its largest shown window.
std::string MainWindow(int pid) {
    std::istringstream windows(Output("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    std::string best;
    long bestArea = 0;
    for (std::string id; std::getline(windows, id);) {
        int width = 0, height = 0;
        std::istringstream geometry(Output("xdotool getwindowgeometry --shell " + id));
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        if (static_cast<long>(width) * height > bestArea) {
            bestArea = static_cast<long>(width) * height;
            best = id;
        }
    }
    return best;
}

// Appends what a tool has written on its standard error (SetErrorsToPipe) since, not waiting.
void ReadErrors(ChildProcess& tool, std::string& text) {
    char buffer[4096];
    pollfd ready{tool.ErrorFd(), POLLIN, 0};
    while (poll(&ready, 1, 0) > 0) {
        const ssize_t n = read(tool.ErrorFd(), buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Case {
    const char* name;
    bool inHand;         // during a hand, else at the waiting table
    const char* action;  // the xdotool command on the main window
    int status;          // the client's exit status
    int exitRecords;     // the hall's exit records of the client
    bool leaves;         // the server hears the leave
    const char* logged;  // the client's log line
};

class ClosedWindow : public ::testing::TestWithParam<Case> {};

TEST_P(ClosedWindow, TheClientEndsAndSaysWhy) {
    const Case c = GetParam();
    PlayTable t;
    t.server.SetErrorsToPipe();  // its log lines: the leave
    t.hall.SetErrorsToOutput();  // the client's output as well
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.turnSeconds = 60;  // the hand waits for the person
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    if (c.inHand) {
        ASSERT_TRUE(t.PressStart(1001, 0)) << t.Dump();
        ASSERT_FALSE(
            t.WaitView(
                 1001, [](const std::string& v) { return !ViewTiles(v).empty(); }, 0, kWaitMs)
                .empty())
            << t.Dump();
        ASSERT_NE(t.ServerCommand("status 0").find(" hand 1 "), std::string::npos) << t.Dump();
    }
    const std::string window = MainWindow(t.Trace(1001).Pid());
    ASSERT_FALSE(window.empty()) << t.Dump();
    Output(std::string("xdotool ") + c.action + " " + window);

    const std::string ended = t.WaitHall("client-ended 1001", kWaitMs);
    ASSERT_FALSE(ended.empty()) << t.Dump();
    EXPECT_EQ(ended, "client-ended 1001 status=" + std::to_string(c.status)) << t.Dump();
    int exitRecords = 0;
    for (const std::string& line : t.hallLines) {
        exitRecords += line.rfind("exit 1001 ", 0) == 0 ? 1 : 0;
        // Neither the client nor its browser's program takes the gone window for a fault.
        EXPECT_EQ(line.find("X Window System error"), std::string::npos) << t.Dump();
        EXPECT_EQ(line.find("CRITICAL"), std::string::npos) << t.Dump();
    }
    EXPECT_EQ(exitRecords, c.exitRecords) << t.Dump();
    if (c.leaves) {
        std::string serverLog;
        EXPECT_TRUE(t.PollUntil(
            [&] {
                ReadErrors(t.server, serverLog);
                return serverLog.find("table 0: user 1001 leaves") != std::string::npos;
            },
            kWaitMs))
            << serverLog;
    }
    const std::string log = t.ClientLog();
    EXPECT_EQ(Count(log, c.logged), 1) << t.Dump();
    EXPECT_EQ(Count(log, "leave-request dialog"), 0) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedWindow,
    ::testing::Values(
        Case{"DestroyedDuringAHand", true, "windowclose", 0, 1, true,
             "closing without asking: the main window was destroyed by another program"},
        Case{"DestroyedAtAWaitingTable", false, "windowclose", 0, 1, true,
             "closing without asking: the main window was destroyed by another program"},
        Case{"DisplayConnectionKilled", true, "windowkill", 1, 0, false,
             "lost the connection to the X display"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
