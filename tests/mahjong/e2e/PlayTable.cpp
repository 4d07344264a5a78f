/*
 * Runs the server, proxy, web tool and hall as child processes and plays the clients that the hall
 * launches with real mouse clicks, reading what happens from the trace files the clients append
 * to. Start brings the three tools up first because the hall needs their ports, then waits until
 * each client shows its start button. Waits for traces and tool output go through Until, which
 * drains the tools, polls the traces and asks a condition again after new output. Places in a
 * trace are line indexes: a wait takes the index to search from and returns the one it found, so
 * passing each result on to the next call keeps lines of an earlier hand from matching.
 */
#include "tests/mahjong/e2e/PlayTable.h"

#include "platform/win/gbk.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace play_e2e {

namespace fs = std::filesystem;

namespace {

// Milliseconds of a clock that does not jump when the system time is set, so differences between
// two calls can serve as timeouts; 5 s and 250000000 ns give 5250.
long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How long a helper program (xdotool) may take before Run gives up on it.
constexpr int kRunMs = 20000;

// Runs a program to its end; its standard output (what it wrote before kRunMs passed, when it
// had not ended by then: it is ended and the test's output says so).
std::string Run(const std::vector<std::string>& args) {
    ChildProcess child;
    child.SetErrorsToPipe();  // its warnings are not its answer
    if (!child.Start(args)) return "";
    std::string text;
    const long end = NowMs() + WithinTestLimit(kRunMs);
    while (!child.OutputEnded()) {
        // The rest is worked out anew for each line, so a program that keeps writing cannot
        // stretch the whole limit.
        const long left = end - NowMs();
        if (left <= 0) {
            std::fprintf(stderr, "e2e: %s did not end in time; %s\n", args[0].c_str(),
                         child.Seen().c_str());
            break;
        }
        const std::string line = child.ReadLine(static_cast<int>(left));
        // A read that times out can add an empty line here, which is why those who split this text
        // into window ids skip empty ones.
        if (!child.OutputEnded()) text += line + "\n";
    }
    return text;
}

// "KEY=VALUE" lines of xdotool's --shell output.
int ShellValue(const std::string& text, const std::string& key) {
    // The equals sign belongs to the match. In "X=120", "Y=40", "WIDTH=800" the key WIDTH gives
    // 800; a key that is not there gives -1, which is also what a window that has gone yields.
    const std::string wanted = key + "=";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(wanted, 0) == 0) return std::atoi(line.c_str() + wanted.size());
    }
    return -1;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    // Searching backwards from position 0 compares at the start of the text alone, so a long line
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

// ---- The trace ----

void ClientTrace::Poll() {
    // The file is opened anew on each call and read on from m_offset. Before the client has
    // created it there is nothing to open, and the call changes nothing.
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return;
    in.seekg(m_offset);
    char buffer[4096];
    // The last block is usually short, which makes read fail although bytes arrived; gcount keeps
    // them. 5000 new bytes come as 4096 and then 904, and the third read brings 0 and ends the
    // loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        m_pending.append(buffer, static_cast<std::size_t>(in.gcount()));
        m_offset += in.gcount();
    }
    // Only text closed by a newline becomes a line. When "view a", a newline and "vie" have been
    // read, "vie" stays in m_pending until a later poll brings its rest, so no search sees half a
    // line.
    for (std::size_t end = m_pending.find('\n'); end != std::string::npos;
         end = m_pending.find('\n')) {
        m_lines.push_back(m_pending.substr(0, end));
        m_pending.erase(0, end + 1);
    }
}

// The search includes from itself, so going on after a hit at i means passing i + 1. A negative
// from counts as 0, and one past the end finds nothing and gives -1.
int ClientTrace::Find(const std::string& prefix, int from) const {
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(m_lines.size()); ++i) {
        if (StartsWith(m_lines[static_cast<std::size_t>(i)], prefix)) return i;
    }
    return -1;
}

// Gives 0 as long as no start line has been read; callers take that as a client that is not
// running yet.
int ClientTrace::Pid() const {
    // The last start of the client counts (a client started again appends).
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
        // 11 is the length of the prefix, so the number is read right behind the equals sign.
        if (StartsWith(*it, "client pid=")) return std::atoi(it->c_str() + 11);
    }
    return 0;
}

// Reads the chair from the same last start line that Pid uses. If that line names no chair the
// answer is -1; an older start line is not asked instead, as its chair may no longer hold.
int ClientTrace::Chair() const {
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
        if (!StartsWith(*it, "client pid=")) continue;
        const auto at = it->find(" chair=");
        return at == std::string::npos ? -1 : std::atoi(it->c_str() + at + 7);
    }
    return -1;
}

std::string ClientTrace::Text() const {
    std::string text;
    for (const std::string& line : m_lines)
        text += line + "\n";
    return text;
}

// Reads one named point of a view line: " start=412,530,0" gives 412,530, valid but not enabled.
// Without the third number the point counts as enabled, and with fewer than two numbers it is not
// valid.
Point ViewPoint(const std::string& view, const std::string& name) {
    Point p;
    // The leading space keeps a name from matching the tail of a longer one.
    const std::string key = " " + name + "=";
    const auto at = view.find(key);
    if (at == std::string::npos) return p;
    int enabled = 1;
    const int n = std::sscanf(view.c_str() + at + key.size(), "%d,%d,%d", &p.x, &p.y, &enabled);
    p.valid = n >= 2;
    p.enabled = n < 3 || enabled != 0;
    return p;
}

// Gives tile id and point for each entry, in the order of the line: "0:31@100,500;1:32@140,500"
// gives 31 at 100,500 and 32 at 140,500. The index before the colon must be there but is not
// returned.
std::vector<std::pair<int, Point>> ViewTiles(const std::string& view) {
    std::vector<std::pair<int, Point>> tiles;
    const auto at = view.find(" tiles=");
    if (at == std::string::npos) return tiles;
    std::istringstream in(view.substr(at + 7));
    for (std::string part; std::getline(in, part, ';');) {
        int index = 0, tile = 0;
        Point p;
        // An entry counts when all four numbers were read. Text behind the fourth is ignored, so
        // further fields of the view after the last tile do no harm.
        if (std::sscanf(part.c_str(), "%d:%d@%d,%d", &index, &tile, &p.x, &p.y) == 4) {
            p.valid = true;
            tiles.emplace_back(tile, p);
        }
    }
    return tiles;
}

Point DialogPoint(const std::string& line) {
    Point p;
    p.valid = std::sscanf(line.c_str(), "dialog result x=%d y=%d", &p.x, &p.y) == 2;
    return p;
}

// Collects the rows written between from and the next result dialog, by chair; a second row for a
// chair replaces the first. Here from must be 0 or more, as it is not corrected the way Find does
// it.
std::map<int, std::string> ResultRows(const ClientTrace& trace, int from) {
    std::map<int, std::string> rows;
    const auto& lines = trace.Lines();
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        // The dialog line closes the rows of one hand; reading on would mix in the rows of the
        // next.
        if (StartsWith(line, "dialog result")) break;
        if (!StartsWith(line, "result ")) continue;
        const int chair = std::atoi(line.c_str() + 7);
        // Chair|name|silver|score|state: the name is left out.
        const auto name = line.find('|');
        const auto silver = name == std::string::npos ? name : line.find('|', name + 1);
        // The rest is kept as text: chair 2 with silver -300, score 12 and state 0 gives
        // "-300|12|0". A line with fewer than two bars is left out.
        if (silver != std::string::npos) rows[chair] = line.substr(silver + 1);
    }
    return rows;
}

// ---- The table ----

PlayTable::PlayTable() {
    // A program that ended must not end the test when it is written to.
    signal(SIGPIPE, SIG_IGN);
    // The test's report line by line, so that a run ended from outside still shows it.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

PlayTable::~PlayTable() {
    // The clients end when their hall is gone; those that do not are ended by their id.
    std::vector<int> pids;
    // Polled once more, so that the id of a client started since the last wait is known before its
    // hall is told to quit.
    for (auto& [user, trace] : m_traces) {
        trace.Poll();
        if (trace.Pid() > 0) pids.push_back(trace.Pid());
    }
    for (ChildProcess* h : {&hall, &lookerHall}) {
        h->WriteLine("quit");
        h->Stop();
    }
    const long start = NowMs();
    for (int pid : pids) {
        // The clients share these five seconds. If the first takes 3000 ms to end, the next has
        // 2000 left; once they are used up, each remaining one is checked without waiting and
        // killed if it still runs.
        const long left = 5000 - (NowMs() - start);
        if (!WaitForProcessEnd(pid, left > 0 ? static_cast<int>(left) : 0)) kill(pid, SIGKILL);
    }
    if (m_traceWatch >= 0) close(m_traceWatch);
    // The tools the clients were started against stop after the clients have ended.
    proxy.Stop();
    web.Stop();
    server.Stop();
}

bool PlayTable::Start(const TableSetup& setup) {
    m_users = setup.users;
    for (const char* folder : {"hall", "client", "system", "trace"})
        fs::create_directories(files / folder);
    // The folder is watched, not single files, so traces that clients create later are noticed
    // too. It has to exist by now, and the descriptor must not block because WaitForOutput reads
    // it until nothing is left.
    m_traceWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_traceWatch >= 0)
        inotify_add_watch(m_traceWatch, (files / "trace").c_str(), IN_MODIFY | IN_CREATE);
    const std::string tables = std::string(TAVO_SOURCE_DIR) + "/tools/common/demo-tables.ini";
    m_deckPath = files / "deck.ini";
    std::vector<std::string> serverArgs{TAVO_DEVSERVER_PATH,
                                        "--tables",
                                        tables,
                                        "--turn-seconds",
                                        std::to_string(setup.turnSeconds),
                                        "--claim-seconds",
                                        std::to_string(setup.claimSeconds),
                                        "--deal-ms",
                                        std::to_string(setup.dealMs),
                                        "--robot-delay",
                                        "100",
                                        "--seed",
                                        "7"};
    if (!setup.robotChairs.empty()) {
        serverArgs.push_back("--robot-chairs");
        serverArgs.push_back(setup.robotChairs);
    }
    if (!setup.deck.empty()) {
        // The deck file is written before the server starts, and m_deckPath must be set before
        // SetDeck uses it.
        SetDeck(setup.deck);
        serverArgs.push_back("--deck");
        serverArgs.push_back(m_deckPath);
    }
    serverArgs.insert(serverArgs.end(), setup.serverExtra.begin(), setup.serverExtra.end());
    const int serverPort = server.StartListening(serverArgs);
    const int proxyPort = proxy.StartListening({TAVO_PROXY_PATH});
    const int webPort = web.StartListening({TAVO_WEB_PATH});
    // A port of 0 means that the tool did not start. All three are tried before the check, so the
    // message shows which of them failed.
    if (!serverPort || !proxyPort || !webPort) {
        std::fprintf(stderr, "a tool did not start: server %d proxy %d web %d\n", serverPort,
                     proxyPort, webPort);
        return false;
    }
    // The clients' program folder: the made art.
    const fs::path art = TAVO_ART_DIR;
    // A link or file that cannot be made does not end the start; the error is dropped.
    std::error_code ignored;
    for (const char* name : {"skins", "sound"})
        fs::create_directory_symlink(art / name, fs::path(files / "client") / name, ignored);
    fs::copy_file(art / "Tavo.ini", fs::path(files / "client") / "Tavo.ini", ignored);

    std::string users;
    for (int u : setup.users) {
        users += (users.empty() ? "" : ",") + std::to_string(u);
        // The trace is registered before its file exists. The path has to be built the same way as
        // in Trace, or a user would be read from another file.
        m_traces.emplace(u, ClientTrace(files / ("trace/play-" + std::to_string(u) + ".trace")));
    }
    // Kept without the users, so that StartLooker can start a second hall on the same server, web
    // tool and proxy with a user of its own.
    m_hallArgs = {TAVO_HALL_PATH,
                  "--tables",
                  tables,
                  "--server",
                  "127.0.0.1:" + std::to_string(serverPort),
                  "--web",
                  "127.0.0.1:" + std::to_string(webPort),
                  "--proxy",
                  "socks5:127.0.0.1:" + std::to_string(proxyPort),
                  "--client",
                  TAVO_CLIENT_PATH,
                  "--client-dir",
                  files / "client"};
    const bool started = StartHall(hall, "hall", users);
    if (!started || WaitHall("tavo-hall ready", 30000).empty()) {
        std::fprintf(stderr, "the hall did not start: %s\n", hall.Seen().c_str());
        return false;
    }
    // Every client at the table, its start button shown.
    for (int u : setup.users) {
        if (WaitView(u, [](const std::string& v) { return ViewPoint(v, "start").valid; }).empty()) {
            std::fprintf(stderr, "the client of %d did not reach the table\n", u);
            return false;
        }
    }
    return true;
}

// Hands settings to the hall through this process's own environment, which the child takes over
// when it starts. The program folder and the ASan options are put back afterwards; the trace and
// system folders stay set.
bool PlayTable::StartHall(ChildProcess& process, const std::string& folder,
                          const std::string& users) {
    fs::create_directories(files / folder);
    // The clients inherit the hall's environment (but its program folder).
    setenv("TAVO_PLAY_TRACE", (files / "trace").c_str(), 1);
    setenv("TAVO_SYSTEM_DIR", (files / "system").c_str(), 1);
    setenv("TAVO_PROGRAM_DIR", (files / folder).c_str(), 1);
    // The clients are ended from outside when the test is over: their leaks are not looked for.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied, because the setenv below may make the pointer from getenv invalid. The new option is
    // joined to the old ones with a colon: "a=1" becomes "a=1:detect_leaks=0".
    const std::string asanOptions = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asanOptions + (asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
    std::vector<std::string> args = m_hallArgs;
    args.insert(args.end(), {"--users", users});
    if (&process == &hall) hallStartedMs = NowMs();
    const bool started = process.Start(args);
    unsetenv("TAVO_PROGRAM_DIR");
    // A variable that was not set before is removed again, not left behind as an empty one.
    if (asan) {
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    return started;
}

// Needs a Start before it, which fills m_hallArgs. The trace is registered first so that Until
// polls it and the destructor finds this client's id.
bool PlayTable::StartLooker(int user) {
    Trace(user);
    if (!StartHall(lookerHall, "looker-hall", std::to_string(user))) return false;
    return !WaitHall("launched " + std::to_string(user), 30000).empty();
}

void PlayTable::SetDeck(const std::string& text) {
    // Written whole, then renamed: the server never reads half a file.
    const std::string part = m_deckPath + ".part";
    // The stream is a temporary that closes at the end of this statement, so the whole text is in
    // the file before the rename.
    std::ofstream(part, std::ios::binary) << text;
    fs::rename(part, m_deckPath);
}

ClientTrace& PlayTable::Trace(int user) {
    auto it = m_traces.find(user);
    if (it == m_traces.end())
        it = m_traces
                 .emplace(user,
                          ClientTrace(files / ("trace/play-" + std::to_string(user) + ".trace")))
                 .first;
    return it->second;
}

// Takes what the tools have written without waiting. Both halls' lines go into hallLines. An empty
// answer ends a round, so what stands behind an empty line is taken on a later call.
void PlayTable::DrainTools() {
    for (ChildProcess* h : {&hall, &lookerHall}) {
        for (std::string line = h->ReadLine(0); !line.empty(); line = h->ReadLine(0))
            hallLines.push_back(line);
    }
    for (std::string line = server.ReadLine(0); !line.empty(); line = server.ReadLine(0))
        serverLines.push_back(line);
    // The lines of the proxy and the web tool are not kept, but they must be read: a full pipe
    // would block the program that writes to it.
    while (!proxy.ReadLine(0).empty()) {
    }
    while (!web.ReadLine(0).empty()) {
    }
}

// The condition is asked at least once, on freshly read output, even with a timeout of 0; several
// callers use that to look without waiting. It is asked again when a tool writes, a trace changes
// or the time is up, so it should depend on those.
bool PlayTable::Until(const std::function<bool()>& done, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const long start = NowMs();
    for (;;) {
        DrainTools();
        for (auto& [user, trace] : m_traces)
            trace.Poll();
        if (done()) return true;
        const long left = timeoutMs - (NowMs() - start);
        if (left < 0) return false;
        WaitForOutput(static_cast<int>(left));
    }
}

// For conditions that no output announces, such as a window coming up: they are asked again after
// 100 ms at the latest.
bool PlayTable::PollUntil(const std::function<bool()>& done, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const long start = NowMs();
    while (!Until(done, 0)) {
        if (NowMs() - start >= timeoutMs) return false;
        WaitForOutput(100);
    }
    return true;
}

void PlayTable::WaitForOutput(int timeoutMs) {
    std::vector<pollfd> fds;
    for (const ChildProcess* c : {&server, &proxy, &web, &hall, &lookerHall}) {
        // An ended output reads as ready for ever: only live ones are waited on.
        if (c->OutputFd() >= 0 && !c->OutputEnded()) fds.push_back({c->OutputFd(), POLLIN, 0});
    }
    if (m_traceWatch >= 0) fds.push_back({m_traceWatch, POLLIN, 0});
    // Nothing ready, or an interrupted wait, simply returns; the loops that call this look at the
    // clock themselves.
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0 || m_traceWatch < 0) return;
    // The trace's changes were noticed; the files themselves are read by their polls.
    char events[4096];
    // The notices must be taken off the descriptor, or it would stay readable and each later wait
    // would return at once.
    while (read(m_traceWatch, events, sizeof events) > 0) {
    }
}

// Gives the index of the first line with the prefix at or after from, or -1 when the time runs
// out. A line that was there already counts, so from decides what is old.
int PlayTable::WaitLine(int user, const std::string& prefix, int from, int timeoutMs) {
    int found = -1;
    ClientTrace& trace = Trace(user);
    Until(
        [&] {
            found = trace.Find(prefix, from);
            return found >= 0;
        },
        timeoutMs);
    return found;
}

std::string PlayTable::WaitView(int user, const std::function<bool(const std::string&)>& accept,
                                int from, int timeoutMs) {
    std::string found;
    ClientTrace& trace = Trace(user);
    Until(
        [&] {
            // Views are tried oldest first, so the result is the first accepted one, not the
            // newest. A caller that wants the present hand's buttons has to pass an index inside
            // that hand.
            for (int i = trace.Find("view ", from); i >= 0; i = trace.Find("view ", i + 1)) {
                if (accept(trace.Lines()[static_cast<std::size_t>(i)])) {
                    found = trace.Lines()[static_cast<std::size_t>(i)];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::string PlayTable::WaitOutput(const std::vector<std::string>& lines, std::size_t from,
                                  const std::function<bool(const std::string&)>& wanted,
                                  int timeoutMs) {
    std::string found;
    Until(
        [&] {
            // The vector is a reference to the one DrainTools appends to, and from moves on
            // between calls, so each line is tested once.
            for (; from < lines.size(); ++from) {
                if (wanted(lines[from])) {
                    found = lines[from];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Searches from the first hall line on, so a line that came before the call is found too. That
// suits lines expected once, not repeated answers.
std::string PlayTable::WaitHall(const std::string& prefix, int timeoutMs) {
    return WaitOutput(
        hallLines, 0, [&](const std::string& line) { return StartsWith(line, prefix); }, timeoutMs);
}

std::string PlayTable::ServerCommand(const std::string& line) {
    // What is already waiting is taken in first, so that an older answer is not mistaken for the
    // answer to this command. No answer within ten seconds gives an empty string.
    DrainTools();
    const std::size_t seen = serverLines.size();
    server.WriteLine(line);
    return WaitOutput(
        serverLines, seen,
        [](const std::string& answer) {
            return StartsWith(answer, "ok") || StartsWith(answer, "error");
        },
        10000);
}

std::string PlayTable::HallCommand(const std::string& line) {
    DrainTools();
    const std::size_t seen = hallLines.size();
    hall.WriteLine(line);
    // The hall's good answer must be exactly "ok", while the server's may have text behind it.
    return WaitOutput(
        hallLines, seen,
        [](const std::string& answer) { return answer == "ok" || StartsWith(answer, "error"); },
        10000);
}

long PlayTable::WindowAt(int pid, const Point& p) {
    // The smallest shown window of the client that holds the point (a dialog before the frame).
    const std::string windows =
        Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream in(windows);
    long best = 0;
    long bestArea = 0;
    for (std::string id; std::getline(in, id);) {
        if (id.empty()) continue;
        const std::string g = Run({"xdotool", "getwindowgeometry", "--shell", id});
        const int x = ShellValue(g, "X"), y = ShellValue(g, "Y");
        const int w = ShellValue(g, "WIDTH"), h = ShellValue(g, "HEIGHT");
        // The right and lower edges lie outside: a window at x 100 with width 50 holds 100 to 149.
        // A window that vanished after the search has -1 for all four values and is passed over
        // here.
        if (p.x < x || p.y < y || p.x >= x + w || p.y >= y + h) continue;
        const long area = static_cast<long>(w) * h;
        if (!best || area < bestArea) {
            best = std::atol(id.c_str());
            bestArea = area;
        }
    }
    return best;
}

// True means that the click was sent, not that the client took it. Callers that need to know look
// for its effect in the trace and click again.
bool PlayTable::Click(int user, const Point& p) {
    const int pid = Trace(user).Pid();
    if (!p.valid || pid <= 0) return false;
    // The window may not be shown yet when the client reports the point; once it is, it goes on
    // top, so that no other client's window takes the click.
    long window = 0;
    Until(
        [&] {
            window = WindowAt(pid, p);
            return window != 0;
        },
        30000);
    if (!window) return false;
    Run({"xdotool", "windowraise", std::to_string(window)});
    std::fprintf(stderr, "e2e %ld ms: user %d clicks at %d,%d (window %ld)\n", NowMs() % 1000000,
                 user, p.x, p.y, window);
    // A person's pace: the table sees the pointer over the thing, then the press, then the
    // release (its controls follow the pointer on their frames).
    // (The pointer moves first beside the point: a move to where it already is would be none.)
    Run({"xdotool", "mousemove", std::to_string(p.x + 1), std::to_string(p.y), "sleep", "0.05",
         "mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.2", "mousedown", "1",
         "sleep", "0.15", "mouseup", "1"});
    return true;
}

// Turns a place counted from the dialog's upper left corner into a screen point: with the dialog
// at 300,200 the place 40,25 becomes 340,225. The point stays invalid if no dialog shows in time.
Point PlayTable::PointInDialog(int user, int x, int y, int timeoutMs) {
    Point p;
    const int pid = Trace(user).Pid();
    if (pid <= 0) return p;
    // The client's shown windows but the largest (its frame): the smallest of them.
    const auto find = [&] {
        const std::string windows =
            Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::istringstream in(windows);
        std::vector<std::array<int, 3>> found;  // x, y, area
        for (std::string id; std::getline(in, id);) {
            if (id.empty()) continue;
            const std::string g = Run({"xdotool", "getwindowgeometry", "--shell", id});
            found.push_back({ShellValue(g, "X"), ShellValue(g, "Y"),
                             ShellValue(g, "WIDTH") * ShellValue(g, "HEIGHT")});
        }
        // A single window is the frame itself, so the dialog is not up yet and the search goes on.
        if (found.size() < 2) return false;
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a[2] < b[2]; });
        p.x = found.front()[0] + x;
        p.y = found.front()[1] + y;
        p.valid = true;
        return true;
    };
    PollUntil(find, timeoutMs);
    return p;
}

int PlayTable::CloseResult(int user, int from) {
    const int at = WaitLine(user, "dialog result", from);
    if (at < 0) return -1;
    const Point ok = DialogPoint(Trace(user).Lines()[static_cast<std::size_t>(at)]);
    // A click that the dialog did not take yet is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Click(user, ok);
        // Searched from the dialog's line, not from the click, so a close that an earlier attempt
        // caused late still counts.
        const int closed = WaitLine(user, "dialog closed", at, 10000);
        if (closed >= 0) return closed;
    }
    return -1;
}

bool PlayTable::PressStart(int user, int from) {
    const std::string view = WaitView(
        user, [](const std::string& v) { return ViewPoint(v, "start").valid; }, from);
    if (view.empty()) return false;
    // Pressed: the client reports its own start as the server reports the others'.
    const std::string own = " chair " + std::to_string(Trace(user).Chair());
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Taken before the click, so that a start reported for an earlier hand does not pass as
        // the answer to this one.
        const int seen = static_cast<int>(Trace(user).Lines().size());
        if (!Click(user, ViewPoint(view, "start"))) return false;
        const bool started = Until(
            [&] {
                for (int i = Trace(user).Find("notify 201160 ", seen); i >= 0;
                     i = Trace(user).Find("notify 201160 ", i + 1)) {
                    const std::string& line = Trace(user).Lines()[static_cast<std::size_t>(i)];
                    // The length check comes first, because the subtraction would wrap round on a
                    // line shorter than the ending.
                    if (line.size() >= own.size() &&
                        line.compare(line.size() - own.size(), own.size(), own) == 0)
                        return true;
                }
                return false;
            },
            10000);
        if (started) return true;
    }
    return false;
}

bool PlayTable::SwitchAutoPlayOn(int user, int from) {
    return SwitchAutoPlayOn(std::vector<int>{user}, std::map<int, int>{{user, from}});
}

// The map is taken by value because from[u] adds a 0 for a user it does not hold, which means
// searching that trace from its beginning.
bool PlayTable::SwitchAutoPlayOn(const std::vector<int>& users, std::map<int, int> from) {
    auto on = [](const std::string& v) { return v.find(" auto=1") != std::string::npos; };
    std::map<int, int> started;
    for (int u : users) {
        started[u] = WaitLine(u, "notify 211040 ", from[u]);
        if (started[u] < 0) return false;
    }
    // A client whose hand ended already (the others played it to its end while the clicks went
    // out one after another) has nothing left to play.
    auto done = [&](int u) {
        // The timeout of 0 makes this a look at what is there, so it can be asked inside another
        // Until without a wait of its own.
        return !WaitView(u, on, started[u], 0).empty() ||
               Trace(u).Find("notify 211080 ", started[u]) >= 0;
    };
    // Each client's button is pressed before any is waited for: the first turn is short.
    std::vector<int> left = users;
    for (int attempt = 0; attempt < 3 && !left.empty(); ++attempt) {
        std::map<int, int> seen;
        for (int u : left) {
            const std::string view = WaitView(
                u, [](const std::string& v) { return ViewPoint(v, "autoplay").valid; }, started[u]);
            if (view.empty()) return false;
            seen[u] = static_cast<int>(Trace(u).Lines().size());
            // A click anywhere switches auto-play off again: only a client that is not on gets one.
            if (!done(u)) Click(u, ViewPoint(view, "autoplay"));
        }
        std::vector<int> still;
        for (int u : left) {
            // Traces of the others are polled during this wait too, so a client that switched on
            // meanwhile passes at its first check. Those left over get another round, three in
            // all.
            if (!Until([&] { return done(u); }, 15000)) still.push_back(u);
        }
        left = still;
    }
    return left.empty();
}

// Starts the next hand for one user and gives the index of its start line, or -1. An open result
// dialog is closed first, but it is not waited for: it must already be in the lines read so far.
int PlayTable::StartHandOnAutoPlay(int user, int from) {
    int at = from;
    if (Trace(user).Find("dialog result", from) >= 0) {
        // From here on the search begins at the closing line, so the start button and the notify
        // found below belong to the new hand.
        at = CloseResult(user, from);
        if (at < 0) return -1;
    }
    if (!PressStart(user, at)) return -1;
    if (!SwitchAutoPlayOn(user, at)) return -1;
    return Trace(user).Find("notify 211040 ", at);
}

std::string PlayTable::ClientLog() const {
    std::string text;
    // The folder must exist, which Start sees to. Its entries come in no fixed order, so with
    // several log files the joined text need not follow time.
    for (const auto& entry : fs::directory_iterator(files / "client")) {
        const std::string name = entry.path().filename().string();
        if (StartsWith(name, "Game") && entry.path().extension() == ".log") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
    }
    return Utf8ToGbk(text);  // the log file is UTF-8, the program's texts GBK
}

// Polls nothing itself: it shows the traces and tool lines as the last wait left them, while the
// log is read fresh.
std::string PlayTable::Dump() const {
    std::string text;
    for (const auto& [user, trace] : m_traces)
        text += "---- trace of " + std::to_string(user) + "\n" + trace.Text();
    text += "---- hall\n";
    for (const std::string& line : hallLines)
        text += line + "\n";
    text += "---- server\n";
    for (const std::string& line : serverLines)
        text += line + "\n";
    // The clients' log (GBK), its end.
    const std::string log = ClientLog();
    // A log of 10000 bytes is shown from byte 4000, a shorter one whole. The cut counts bytes, so
    // it may fall inside a two-byte character.
    text += "---- clients' log\n" + log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    return text;
}

}  // namespace play_e2e
