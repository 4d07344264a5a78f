// A table of the end-to-end tests: the local game server (with robots on some chairs and a deck
// file), the proxy, the web pages and the local hall, which starts the table clients `tavo`
// through the proxy. Each client is followed through its play trace ("play-USER.trace", see
// mahjong/PlayTrace.h) and driven by real X input (xdotool) at the screen points it reports.
// Every wait ends on a line appearing, bounded by a generous time-out.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/net/NetTestSupport.h"
#include "tests/platform/temp_folder.h"

namespace play_e2e {

// One client's trace, read as it grows.
class ClientTrace {
public:
    explicit ClientTrace(std::string path) : m_path(std::move(path)) {}
    // Reads the lines appended since the last call.
    void Poll();
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The index of the first line at or after `from` that starts with prefix, or -1.
    int Find(const std::string& prefix, int from = 0) const;
    // The process id from the "client" line, 0 before it.
    int Pid() const;
    // The own chair from the "client" line, -1 before it.
    int Chair() const;
    std::string Text() const;

private:
    std::string m_path;
    long m_offset = 0;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

// A screen point, and whether the thing there is enabled.
struct Point {
    int x = 0, y = 0;
    bool enabled = true;
    bool valid = false;
};
// The point of NAME in a "view" line (" NAME=X,Y" or " NAME=X,Y,E").
Point ViewPoint(const std::string& view, const std::string& name);
// The own standing tiles of a "view" line: tile id and point.
std::vector<std::pair<int, Point>> ViewTiles(const std::string& view);
// The point of a "dialog result x=X y=Y" line.
Point DialogPoint(const std::string& line);

struct TableSetup {
    std::vector<int> users;   // the clients the hall starts (seated users 1001..1004)
    std::string robotChairs;  // e.g. "1,2,3"; empty: none
    std::string deck;         // the deck file's text; empty: the seed deals
    int turnSeconds = 3;
    int claimSeconds = 3;
    int dealMs = 8000;
    std::vector<std::string> serverExtra;
};

class PlayTable {
public:
    PlayTable();
    ~PlayTable();

    // Starts the tools and the clients; false (with a message) on failure.
    bool Start(const TableSetup& setup);
    // Replaces the deck file (the next hand deals it).
    void SetDeck(const std::string& text);
    // A looker (a user the table file lets watch chair 0) enters now: a second hall starts its
    // client. False on failure.
    bool StartLooker(int user);

    ClientTrace& Trace(int user);
    // Runs until done() or the time-out, reading the traces and the tools' output meanwhile.
    bool Until(const std::function<bool()>& done, int timeoutMs);
    // Runs until done() for what no tool output or trace tells (a window shown, a line of the
    // clients' log), looking again every tenth of a second; false after the time-out.
    bool PollUntil(const std::function<bool()>& done, int timeoutMs);
    // Waits for a line of the user's trace starting with prefix at or after index `from`;
    // its index, or -1 after the time-out.
    int WaitLine(int user, const std::string& prefix, int from = 0, int timeoutMs = 90000);
    // Waits for a "view" line at or after `from` for which accept() holds; the line, "" after
    // the time-out.
    std::string WaitView(int user, const std::function<bool(const std::string&)>& accept,
                         int from = 0, int timeoutMs = 90000);
    // Waits for a line of a tool's output that starts with prefix (kept lines first).
    std::string WaitHall(const std::string& prefix, int timeoutMs = 60000);
    // A command to the server; its answer line.
    std::string ServerCommand(const std::string& line);
    std::string HallCommand(const std::string& line);

    // A left click of the user's client at a screen point: the client's window that holds it
    // is raised first when another one covers it.
    bool Click(int user, const Point& p);

    // The screen point (x, y) of the client's dialog (its smallest shown window beside its
    // frame), once one shows; invalid after the time-out.
    Point PointInDialog(int user, int x, int y, int timeoutMs = 60000);

    // Closes the result dialog (when one shows after `from`), presses start and switches
    // auto-play on once the hand runs; the index of the hand's start line, -1 on failure.
    int StartHandOnAutoPlay(int user, int from);
    // Closes the result dialog shown at or after `from`; the index of "dialog closed" or -1.
    int CloseResult(int user, int from);
    // Presses start (the start button of the latest view at or after `from`).
    bool PressStart(int user, int from);
    // Switches auto-play on once the hand at or after `from` runs.
    bool SwitchAutoPlayOn(int user, int from);
    // The same for several clients at once (users -> their `from`).
    bool SwitchAutoPlayOn(const std::vector<int>& users, std::map<int, int> from);

    // What every trace, the hall and the server wrote, for a failure's message.
    std::string Dump() const;

    std::string ClientLog() const;

    TempFolder files;
    ChildProcess server, proxy, web, hall, lookerHall;
    // When the (first) hall was started, in milliseconds of the monotonic clock.
    long hallStartedMs = 0;
    std::vector<std::string> hallLines, serverLines;

private:
    void DrainTools();
    // Waits until a tool writes, a trace file changes or timeoutMs pass.
    void WaitForOutput(int timeoutMs);
    // Starts a hall in a folder of its own for some users of the table.
    bool StartHall(ChildProcess& process, const std::string& folder, const std::string& users);
    // The client's shown window that holds a screen point (the smallest), 0 when none does.
    static long WindowAt(int pid, const Point& p);
    // The first line of a tool's output at or after `from` that is wanted ("" after the time-out).
    std::string WaitOutput(const std::vector<std::string>& lines, std::size_t from,
                           const std::function<bool(const std::string&)>& wanted, int timeoutMs);
    std::string m_deckPath;
    std::map<int, ClientTrace> m_traces;
    std::vector<int> m_users;
    std::vector<std::string> m_hallArgs;  // the hall's arguments but its users
    int m_traceWatch = -1;                // inotify over the trace folder
};

// The result rows of the last result dialog at or after `from`: chair -> "SILVER两|SCORE分|STATE".
std::map<int, std::string> ResultRows(const ClientTrace& trace, int from);

}  // namespace play_e2e
