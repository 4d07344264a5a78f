// The table client `tavo` started by the local hall loses its main window to another program:
// `xdotool windowclose` destroys the window (the client closes without asking: it leaves the
// table, sends the hall one exit record and names the cause in its log), `xdotool windowkill`
// closes its connection to the X display (the client ends with 1 and its log says why). And
// closes that cannot wait come while the close's question is up.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mahjong/e2e/PlayTable.h"

namespace {

using namespace play_e2e;

// A test's waits share its time, well inside ctest's limit of a case: a wait that runs out
// leaves the test the time to fail with what it saw and to end its programs.
constexpr long kTestMs = 240000;
long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
long g_testStartMs = NowMs();
class TestStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { g_testStartMs = NowMs(); }
};
[[maybe_unused]] const bool g_testTimed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestStart);
    return true;
}();

// The time a wait has: what is left of the test's, at most mostMs.
int WaitMs(int mostMs = 120000) {  // a step of a hand on a loaded machine, generously
    return static_cast<int>(std::clamp<long>(g_testStartMs + kTestMs - NowMs(), 0, mostMs));
}
// The wait for the client's restacking or keyboard after what it was shown or given (a click, a
// window up), read back from the X server: it comes with the client's handling of that.
int StackingMs() {
    return WaitMs(20000);
}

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

// The process's shown windows, the smallest first (a box before the frame).
std::vector<long> ShownWindowsBySize(int pid) {
    std::istringstream windows(Output("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    std::vector<std::pair<long, long>> found;  // area, id
    for (std::string id; std::getline(windows, id);) {
        if (id.empty()) continue;
        std::istringstream geometry(Output("xdotool getwindowgeometry --shell " + id));
        long width = 0, height = 0;
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stol(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stol(line.substr(7));
        }
        found.emplace_back(width * height, std::stol(id));
    }
    std::sort(found.begin(), found.end());
    std::vector<long> ids;
    for (const auto& f : found)
        ids.push_back(f.second);
    return ids;
}

// The topmost of the process's shown windows, as the X server stacks them (0: none).
long TopWindow(int pid) {
    const std::vector<long> own = ShownWindowsBySize(pid);
    // The root's children, the topmost first.
    std::istringstream tree(Output("xwininfo -root -children"));
    for (std::string line; std::getline(tree, line);) {
        const auto at = line.find("0x");
        if (at == std::string::npos) continue;
        const long id = std::stol(line.substr(at), nullptr, 16);
        if (std::find(own.begin(), own.end(), id) != own.end()) return id;
    }
    return 0;
}

// The client's main window: its largest shown window.
std::string MainWindow(int pid) {
    const std::vector<long> windows = ShownWindowsBySize(pid);
    return windows.empty() ? std::string() : std::to_string(windows.back());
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

// Waits for the hall's report of the client's end: the client's exit status, the hall's exit
// records of it, and the leaves the server heard (one, or none). serverLog: what the server
// logged meanwhile, for more checks.
void ExpectEnded(PlayTable& t, int status, int exitRecords, bool leaves,
                 std::string* serverLogRead = nullptr) {
    const std::string ended = t.WaitHall("client-ended 1001", WaitMs());
    ASSERT_FALSE(ended.empty()) << t.Dump();
    EXPECT_EQ(ended, "client-ended 1001 status=" + std::to_string(status)) << t.Dump();
    int records = 0;
    for (const std::string& line : t.hallLines) {
        records += line.rfind("exit 1001 ", 0) == 0 ? 1 : 0;
        // Neither the client nor its browser's program takes a gone window for a fault.
        EXPECT_EQ(line.find("X Window System error"), std::string::npos) << t.Dump();
        EXPECT_EQ(line.find("CRITICAL"), std::string::npos) << t.Dump();
    }
    EXPECT_EQ(records, exitRecords) << t.Dump();
    std::string serverLog;
    if (leaves) {
        EXPECT_TRUE(t.PollUntil(
            [&] {
                ReadErrors(t.server, serverLog);
                return serverLog.find("table 0: user 1001 leaves") != std::string::npos;
            },
            WaitMs()))
            << serverLog;
    }
    ReadErrors(t.server, serverLog);
    EXPECT_EQ(Count(serverLog, "table 0: user 1001 leaves"), leaves ? 1 : 0) << serverLog;
    if (serverLogRead) *serverLogRead = serverLog;
}

// Whether a process has ended (gone, or ended and not yet reaped by its new parent).
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// How many windows of the process are shown.
int ShownWindows(int pid) {
    std::istringstream windows(Output("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    int n = 0;
    for (std::string id; std::getline(windows, id);)
        n += id.empty() ? 0 : 1;
    return n;
}

// A table-ending text of the server's: its count-down box shows beside the table; the box's
// window (0: none shows).
long ShowCountDownBox(PlayTable& t, int pid) {
    if (t.ServerCommand("notify 0 message maintenance at 22:00").rfind("ok", 0) != 0) return 0;
    if (!t.PollUntil([&] { return ShownWindows(pid) >= 2; }, WaitMs())) return 0;
    return ShownWindowsBySize(pid).front();
}

// The person's hand runs with the robots; the client's pid. The server's log lines (the
// leave) and the client's output (through the hall's) are read.
int StartHandOfThePerson(PlayTable& t) {
    t.server.SetErrorsToPipe();
    t.hall.SetErrorsToOutput();
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.turnSeconds = 60;  // the hand waits for the person
    if (!t.Start(setup) || !t.PressStart(1001, 0)) return 0;
    if (t.WaitView(
             1001,
             [](const std::string& v) {
                 return !ViewTiles(v).empty() && v.find(" leave=") != std::string::npos;
             },
             0, WaitMs())
            .empty())
        return 0;
    return t.Trace(1001).Pid();
}

// The person presses the operate pane's leave button: the leave-request dialog comes up.
bool PressLeave(PlayTable& t) {
    const std::string view = t.WaitView(
        1001, [](const std::string& v) { return v.find(" leave=") != std::string::npos; }, 0,
        WaitMs());
    int left = 0, top = 0, right = 0, bottom = 0;
    if (view.empty() || std::sscanf(view.c_str() + view.find(" leave="), " leave=%d,%d,%d,%d",
                                    &left, &top, &right, &bottom) != 4)
        return false;
    Point leave;
    leave.x = (left + right) / 2;
    leave.y = (top + bottom) / 2;
    leave.valid = true;
    return t.Click(1001, leave) && t.PointInDialog(1001, 10, 10).valid;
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
                 1001, [](const std::string& v) { return !ViewTiles(v).empty(); }, 0, WaitMs())
                .empty())
            << t.Dump();
        ASSERT_NE(t.ServerCommand("status 0").find(" hand 1 "), std::string::npos) << t.Dump();
    }
    const std::string window = MainWindow(t.Trace(1001).Pid());
    ASSERT_FALSE(window.empty()) << t.Dump();
    Output(std::string("xdotool ") + c.action + " " + window);

    ExpectEnded(t, c.status, c.exitRecords, c.leaves);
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

// The person closes the table with the operate pane's leave button during a hand; while the
// leave-request dialog is up, a close that cannot wait for its answer comes: a second Ctrl-C
// after one, SIGTERM, the window destroyed by another program, or the connection lost (its box
// counts down its 30 seconds). The client ends once: the exit status of the signal or 0, one
// exit record, the server hears the leave once (not over a lost connection), and no second
// question was asked.
struct UnderQuestion {
    const char* name;
    const char* action;  // "sigint-twice", "sigterm", "windowclose", "disconnect"
    int status;
    bool leaves;
    const char* logged;
};

class ClosedUnderTheQuestion : public ::testing::TestWithParam<UnderQuestion> {};

TEST_P(ClosedUnderTheQuestion, TheClientEndsOnce) {
    const UnderQuestion c = GetParam();
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    const std::string window = MainWindow(pid);
    ASSERT_FALSE(window.empty()) << t.Dump();
    ASSERT_TRUE(PressLeave(t)) << t.Dump();

    const std::string action = c.action;
    if (action == "sigint-twice") {
        ASSERT_EQ(kill(pid, SIGINT), 0);
        // The second once the first has been taken.
        ASSERT_FALSE(t.WaitHall("tavo: signal 2: ", WaitMs()).empty()) << t.Dump();
        ASSERT_EQ(kill(pid, SIGINT), 0);
    } else if (action == "sigterm") {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    } else if (action == "windowclose") {
        Output("xdotool windowclose " + window);
    } else {
        ASSERT_EQ(t.ServerCommand("disconnect 1001").rfind("ok", 0), 0u) << t.Dump();
    }

    ExpectEnded(t, c.status, 1, c.leaves);
    const std::string log = t.ClientLog();
    EXPECT_EQ(Count(log, c.logged), 1) << log;
    // Over a lost connection no leave is sent, and the log says so.
    EXPECT_EQ(Count(log, "the player leaves the table"), c.leaves ? 1 : 0) << log;
    EXPECT_EQ(Count(log, "the server is not told: the connection to the server is gone"),
              c.leaves ? 0 : 1)
        << log;
    EXPECT_EQ(Count(log, "exit record sent already"), 0) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ClosedUnderTheQuestion,
    ::testing::Values(
        UnderQuestion{"CtrlCTwice", "sigint-twice", 128 + SIGINT, true,
                      "the question before leaving ended unanswered: a signal closes the program"},
        UnderQuestion{"Sigterm", "sigterm", 128 + SIGTERM, true,
                      "the question before leaving ended unanswered: a signal closes the program"},
        UnderQuestion{"WindowDestroyed", "windowclose", 0, true,
                      "the question before leaving ended unanswered: the main window was "
                      "destroyed by another program"},
        UnderQuestion{"ConnectionLost", "disconnect", 0, false,
                      "a further close ends the close's question: the connection to the server "
                      "is lost"}),
    [](const ::testing::TestParamInfo<UnderQuestion>& info) {
        return std::string(info.param.name);
    });

// A window's place and size on the screen, as the X server has them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry GeometryOf(long window) {
    std::istringstream shell(Output("xdotool getwindowgeometry --shell " + std::to_string(window)));
    Geometry g;
    for (std::string line; std::getline(shell, line);) {
        const auto value = [&line](const char* key) {
            return line.rfind(key, 0) == 0 ? std::stoi(line.substr(std::strlen(key))) : -1;
        };
        if (line.rfind("X=", 0) == 0) g.x = value("X=");
        if (line.rfind("Y=", 0) == 0) g.y = value("Y=");
        if (line.rfind("WIDTH=", 0) == 0) g.width = value("WIDTH=");
        if (line.rfind("HEIGHT=", 0) == 0) g.height = value("HEIGHT=");
    }
    return g;
}

// A point of a window that no other of the windows covers (a corner or an edge's middle, a
// few pixels in); the window's middle when each is covered.
std::pair<int, int> UncoveredPoint(const Geometry& g, const std::vector<Geometry>& over) {
    const int xs[] = {g.x + 5, g.x + g.width / 2, g.x + g.width - 6};
    const int ys[] = {g.y + 5, g.y + g.height / 2, g.y + g.height - 6};
    for (int y : ys) {
        for (int x : xs) {
            bool covered = false;
            for (const Geometry& o : over)
                covered =
                    covered || (x >= o.x && x < o.x + o.width && y >= o.y && y < o.y + o.height);
            if (!covered) return {x, y};
        }
    }
    return {g.x + g.width / 2, g.y + g.height / 2};
}

// A real click at a point of the screen, the window there not raised first (the pointer moves
// beside it first: a move to where it already is would be none).
void ClickAt(std::pair<int, int> at) {
    Output("xdotool mousemove --sync " + std::to_string(at.first + 1) + " " +
           std::to_string(at.second) + " mousemove --sync " + std::to_string(at.first) + " " +
           std::to_string(at.second) + " click 1");
}

// A table-ending text of the server's is up in its count-down box when the server's stall
// report comes: the report's box opens on top with the keyboard and stays there when the table
// and the count-down box are clicked after it showed, so the Return key answers it (not the
// count-down box under it), and the client ends as the report says, once; or SIGTERM ends both
// boxes and the client at once.
struct UnderAReport {
    const char* name;
    const char* action;  // "return", "sigterm"
    int status;
};

class ReportOverACountDownBox : public ::testing::TestWithParam<UnderAReport> {};

TEST_P(ReportOverACountDownBox, TheReportIsOnTopAndEndsTheClientOnce) {
    const UnderAReport c = GetParam();
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    // (A command's text is UTF-8: ASCII here.)
    ASSERT_EQ(t.ServerCommand("notify 0 message maintenance at 22:00").rfind("ok", 0), 0u)
        << t.Dump();
    ASSERT_TRUE(t.PollUntil(
        [&] {
            return t.ClientLog().find("message box: maintenance at 22:00") != std::string::npos;
        },
        WaitMs()))
        << t.Dump();
    // The count-down box shows beside the frame; then the report's box.
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 2; }, WaitMs())) << t.Dump();
    const std::vector<long> before = ShownWindowsBySize(pid);
    const long box = before.front(), table = before.back();
    ASSERT_EQ(t.ServerCommand("notify 0 raw 229405").rfind("ok", 0), 0u) << t.Dump();
    long report = 0;
    ASSERT_TRUE(t.PollUntil(
        [&] {
            for (long w : ShownWindowsBySize(pid))
                if (w != box && w != table) report = w;
            return report != 0;
        },
        WaitMs()))
        << t.Dump();
    // The table, then the box, clicked where the report does not cover them.
    const Geometry r = GeometryOf(report), b = GeometryOf(box);
    ClickAt(UncoveredPoint(GeometryOf(table), {b, r}));
    ClickAt(UncoveredPoint(b, {r}));
    long top = 0;
    EXPECT_TRUE(t.PollUntil([&] { return (top = TopWindow(pid)) == report; }, StackingMs()))
        << "on top: " << top << " (table " << table << ", box " << box << ", report " << report
        << ")\n"
        << t.Dump();
    const std::string action = c.action;
    if (action == "return") {
        // To whichever window has the keyboard: the report's box.
        Output("xdotool key Return");
    } else {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    }
    ExpectEnded(t, c.status, 1, false);
    const std::string log = t.ClientLog();
    // The count-down box under the report was not answered.
    EXPECT_EQ(Count(log, "message box gone: answered"), 0) << log;
    EXPECT_EQ(Count(log, "exit record sent already"), 0) << log;
}

INSTANTIATE_TEST_SUITE_P(Orders, ReportOverACountDownBox,
                         ::testing::Values(UnderAReport{"ReturnAnswersTheReport", "return", 0},
                                           UnderAReport{"SigtermEndsBothBoxes", "sigterm",
                                                        128 + SIGTERM}),
                         [](const ::testing::TestParamInfo<UnderAReport>& info) {
                             return std::string(info.param.name);
                         });

// The leave-request dialog's buttons, in its client area: the dialog places them itself at 96
// dots per inch, which the window layer reports.
struct QuestionButton {
    const char* name;
    int x, y;
};
constexpr QuestionButton kQuestionButtons[] = {{"请求退出", 22 + 41, 115 + 12},
                                               {"强行退出", 112 + 40, 115 + 12},
                                               {"继续游戏", 202 + 40, 115 + 12}};

// The server's stall report opens over the leave-request dialog. Each of the dialog's buttons is
// clicked (the dialog raised first, as a window manager raises a clicked window): none acts,
// nothing reaches the server (no leave request), the click brings the report back on top, and
// the keyboard stays with the report: Return answers it, and the client ends as it says.
TEST(ReportOverTheQuestion, TheQuestionTakesNoClickAndTheReportKeepsTheKeyboard) {
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    ASSERT_TRUE(PressLeave(t)) << t.Dump();
    const std::vector<long> before = ShownWindowsBySize(pid);
    ASSERT_EQ(before.size(), 2u) << t.Dump();
    const long question = before.front();
    const Geometry q = GeometryOf(question);
    ASSERT_EQ(t.ServerCommand("notify 0 raw 229405").rfind("ok", 0), 0u) << t.Dump();
    long report = 0;
    ASSERT_TRUE(t.PollUntil(
        [&] {
            for (long w : ShownWindowsBySize(pid))
                if (std::find(before.begin(), before.end(), w) == before.end()) report = w;
            return report != 0 && TopWindow(pid) == report;
        },
        WaitMs()))
        << "no report on top\n"
        << t.Dump();
    for (const QuestionButton& b : kQuestionButtons) {
        SCOPED_TRACE(b.name);
        const std::string at = std::to_string(q.x + b.x) + " " + std::to_string(q.y + b.y);
        Output("xdotool windowraise " + std::to_string(question) + " mousemove --sync " +
               std::to_string(q.x + b.x + 1) + " " + std::to_string(q.y + b.y) +
               " mousemove --sync " + at + " click 1");
        // The click reached the client: it put the report back on top.
        long top = 0;
        EXPECT_TRUE(t.PollUntil([&] { return (top = TopWindow(pid)) == report; }, StackingMs()))
            << "on top: " << top << " (question " << question << ", report " << report << ")\n"
            << t.Dump();
    }
    // To whichever window has the keyboard: the report's.
    Output("xdotool key Return");
    std::string serverLog;
    ExpectEnded(t, 0, 1, false, &serverLog);
    EXPECT_EQ(Count(serverLog, "asks leave"), 0) << serverLog;
    const std::string log = t.ClientLog();
    EXPECT_EQ(Count(log, "the main window went while the question before leaving was up"), 1)
        << log;
}

// The process's shown windows as the X server stacks them, the topmost first.
std::vector<long> StackingTopFirst(int pid) {
    const std::vector<long> own = ShownWindowsBySize(pid);
    std::vector<long> order;
    std::istringstream tree(Output("xwininfo -root -children"));
    for (std::string line; std::getline(tree, line);) {
        const auto at = line.find("0x");
        if (at == std::string::npos) continue;
        const long id = std::stol(line.substr(at), nullptr, 16);
        if (std::find(own.begin(), own.end(), id) != own.end()) order.push_back(id);
    }
    return order;
}

std::string Listed(const std::vector<long>& windows) {
    std::string text;
    for (long w : windows)
        text += (text.empty() ? "" : " ") + std::to_string(w);
    return text;
}

// Whether each of windows stands above the window under, the X server says.
bool AllAbove(int pid, const std::vector<long>& windows, long under, std::string& seen) {
    const std::vector<long> order = StackingTopFirst(pid);
    seen = Listed(order);
    const auto at = [&order](long w) { return std::find(order.begin(), order.end(), w); };
    for (long w : windows)
        if (at(w) == order.end() || at(under) == order.end() || at(w) > at(under)) return false;
    return true;
}

// Three players ask to see the person's tiles: their popups slide in above the table. The
// person then clicks the table's leave button and answers the leave-request dialog "继续游戏":
// the popups stand above the table while the dialog is up and after it has gone (the table's
// window came to the front over them at the click, and again as the dialog ended).
TEST(SeeTilesPopups, StayAboveTheTableBeforeAndAfterTheQuestion) {
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    const long table = std::stol(MainWindow(pid));
    for (const char* asker : {"ea030000", "eb030000", "ec030000"}) {  // users 1002 to 1004
        ASSERT_EQ(
            t.ServerCommand(std::string("notify 0 raw 221050 ") + asker + std::string(56, '0'))
                .rfind("ok", 0),
            0u)
            << t.Dump();
    }
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 4; }, WaitMs())) << t.Dump();
    std::vector<long> popups = ShownWindowsBySize(pid);
    popups.pop_back();  // the table
    ASSERT_TRUE(PressLeave(t)) << t.Dump();
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 5; }, WaitMs())) << t.Dump();
    long question = 0;
    for (long w : ShownWindowsBySize(pid))
        if (w != table && std::find(popups.begin(), popups.end(), w) == popups.end()) question = w;
    std::string seen;
    EXPECT_TRUE(t.PollUntil([&] { return AllAbove(pid, popups, table, seen); }, StackingMs()))
        << "with the question up, the topmost first: " << seen << " (popups " << Listed(popups)
        << ", table " << table << ")";
    const Geometry q = GeometryOf(question);
    const QuestionButton& stay = kQuestionButtons[2];
    Output("xdotool mousemove --sync " + std::to_string(q.x + stay.x + 1) + " " +
           std::to_string(q.y + stay.y) + " mousemove --sync " + std::to_string(q.x + stay.x) +
           " " + std::to_string(q.y + stay.y) + " click 1");
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 4; }, WaitMs())) << t.Dump();
    EXPECT_TRUE(t.PollUntil([&] { return AllAbove(pid, popups, table, seen); }, StackingMs()))
        << "after the question, the topmost first: " << seen << " (popups " << Listed(popups)
        << ", table " << table << ")";
}

// The window that has the X server's keyboard.
long KeyboardWindow() {
    const std::string focus = Output("xdotool getwindowfocus");
    return focus.empty() ? 0 : std::stol(focus);
}

// Waits for the keyboard to reach a window (named what, for a failure); false with what was
// seen when it does not.
bool KeyboardReaches(PlayTable& t, long window, const char* what) {
    long keyboard = 0;
    if (t.PollUntil([&] { return (keyboard = KeyboardWindow()) == window; }, StackingMs()))
        return true;
    ADD_FAILURE() << "the keyboard is in " << keyboard << ", " << what << " is " << window << "\n"
                  << t.Dump();
    return false;
}

// Return, with the keyboard in the table-ending text's count-down box, answers the box.
void ReturnAnswersTheBox(PlayTable& t, long box) {
    if (!KeyboardReaches(t, box, "the box")) return;
    Output("xdotool key Return");
    EXPECT_TRUE(t.PollUntil(
        [&] { return t.ClientLog().find("message box gone: answered") != std::string::npos; },
        WaitMs()))
        << t.Dump();
}

// The keyboard goes to the window now on top that waits for an answer when the leave-request
// dialog is answered with Escape ("继续游戏") while a table-ending text's count-down box that came
// under it is up: Return then answers the box, not the table.
TEST(KeyboardAfterAWindowGoes, TheQuestionOverACountDownBoxLeavesItToTheBox) {
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    ASSERT_TRUE(PressLeave(t)) << t.Dump();
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 2; }, WaitMs())) << t.Dump();
    const std::vector<long> before = ShownWindowsBySize(pid);
    ASSERT_EQ(t.ServerCommand("notify 0 message maintenance at 22:00").rfind("ok", 0), 0u)
        << t.Dump();
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 3; }, WaitMs())) << t.Dump();
    long box = 0;
    for (long w : ShownWindowsBySize(pid))
        if (std::find(before.begin(), before.end(), w) == before.end()) box = w;
    ASSERT_NE(box, 0) << t.Dump();
    Output("xdotool key Escape");
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 2; }, WaitMs())) << t.Dump();
    ReturnAnswersTheBox(t, box);
}

// On auto-play the hand ends while the leave-request dialog is up: the dialog goes and the
// keyboard goes to the hand's result dialog. A table-ending text's count-down box then shows
// over it; the person closes the result dialog with a click, and the keyboard goes to the box:
// Return answers it.
TEST(KeyboardAfterAWindowGoes, ToTheResultAfterTheQuestionThenToTheBoxAfterTheResult) {
    PlayTable t;
    t.server.SetErrorsToPipe();
    t.hall.SetErrorsToOutput();
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    ASSERT_TRUE(t.Start(setup)) << t.Dump();
    const int started = t.StartHandOnAutoPlay(1001, 0);
    ASSERT_GE(started, 0) << t.Dump();
    const int pid = t.Trace(1001).Pid();
    ASSERT_TRUE(PressLeave(t)) << t.Dump();
    const int ended = t.WaitLine(1001, "dialog result", started, WaitMs(200000));
    ASSERT_GE(ended, 0) << t.Dump();
    // The question went with the hand: the table and the result dialog are shown.
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 2; }, WaitMs())) << t.Dump();
    EXPECT_TRUE(t.PollUntil(
        [&] { return Count(t.ClientLog(), "the close is called off: the hand ended") == 1; },
        WaitMs()))
        << t.Dump();
    KeyboardReaches(t, ShownWindowsBySize(pid).front(), "the result dialog");
    ASSERT_EQ(t.ServerCommand("notify 0 message maintenance at 22:00").rfind("ok", 0), 0u)
        << t.Dump();
    ASSERT_TRUE(t.PollUntil([&] { return ShownWindows(pid) == 3; }, WaitMs())) << t.Dump();
    const long box = ShownWindowsBySize(pid).front();
    ASSERT_GE(t.CloseResult(1001, ended), 0) << t.Dump();
    ReturnAnswersTheBox(t, box);
}

// The hall goes (its process ends, telling no one): the client ends within a second of it,
// sends no leave (the server keeps the seat) and no exit record, whether or not the question
// before leaving is up, and frees what its windows held (the sanitizer build reports nothing
// left on the client's output).
class HallGone : public ::testing::TestWithParam<bool> {};

TEST_P(HallGone, TheClientEndsLeavingNothing) {
    const bool underTheQuestion = GetParam();
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    if (underTheQuestion) {
        ASSERT_TRUE(PressLeave(t)) << t.Dump();
    }
    t.hall.WriteLine("vanish");
    ASSERT_TRUE(t.PollUntil([&] { return Ended(pid); }, WaitMs())) << t.Dump();
    // What the client wrote until its end: the hall's output, which the client shared, ends
    // with the last of them.
    EXPECT_TRUE(t.PollUntil([&] { return t.hall.OutputEnded(); }, WaitMs())) << t.Dump();
    std::string serverLog;
    ReadErrors(t.server, serverLog);
    EXPECT_EQ(Count(serverLog, "table 0: user 1001 leaves"), 0) << serverLog;
    for (const std::string& line : t.hallLines) {
        EXPECT_EQ(line.find("LeakSanitizer"), std::string::npos) << t.Dump();
        EXPECT_EQ(line.rfind("exit 1001 ", 0), std::string::npos) << t.Dump();
    }
    const std::string log = t.ClientLog();
    EXPECT_EQ(Count(log, "the hall is gone; the client ends"), 1) << log;
    EXPECT_EQ(Count(log, "the player leaves the table"), 0) << log;
    EXPECT_EQ(Count(log,
                    "the close stops: the program ends before the question before leaving "
                    "was answered; the server is not told"),
              underTheQuestion ? 1 : 0)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, HallGone, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "UnderTheQuestion" : "DuringAHand");
                         });

// A click on the table while a table-ending text's count-down box is up (the auto-play button,
// by real X input, the window not raised first) leaves the box on top: the table's window
// taking the focus covered it.
TEST(ClickOnTheTable, LeavesTheCountDownBoxOnTop) {
    PlayTable t;
    const int pid = StartHandOfThePerson(t);
    ASSERT_GT(pid, 0) << t.Dump();
    const long box = ShowCountDownBox(t, pid);
    ASSERT_NE(box, 0) << t.Dump();
    ASSERT_TRUE(t.PollUntil([&] { return TopWindow(pid) == box; }, WaitMs())) << t.Dump();
    const std::string view = t.WaitView(
        1001, [](const std::string& v) { return ViewPoint(v, "autoplay").valid; }, 0, WaitMs());
    const Point autoplay = ViewPoint(view, "autoplay");
    ASSERT_TRUE(autoplay.valid) << t.Dump();
    // The table finds what the pointer is over as the motion comes, before the press that
    // follows it (the pointer moves beside the button first: a move to where it already is
    // would be none); the autoplay turning on proves the click was taken.
    const std::string at = std::to_string(autoplay.x) + " " + std::to_string(autoplay.y);
    Output("xdotool mousemove --sync " + std::to_string(autoplay.x + 1) + " " +
           std::to_string(autoplay.y) + " mousemove --sync " + at + " click 1");
    ASSERT_FALSE(t.WaitView(
                      1001,
                      [](const std::string& v) { return v.find(" auto=1") != std::string::npos; },
                      0, WaitMs())
                     .empty())
        << t.Dump();
    EXPECT_EQ(TopWindow(pid), box);
}

}  // namespace
