// tavo-hall: the local hall. It reads a table file, makes its own folder the platform folder
// (the platform file names it as the hall program), and starts one client for every seated
// player and looker of its table with the hall's 15-field command line. Each client gets a
// hall window of its own (field 3 of its command line), through which the hall link of
// platform/win carries the messages between the two processes: the client announces its main
// frame (WM_HALL_GAME_WINDOW) and gets the room and table snapshot back, asks for player
// details, passes users to the hall and finally sends its exit record. A control channel on
// standard input sends the other copy-data messages when a test asks, and can make the hall
// vanish.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/NetUtil.h"
#include "platform/win/gbk.h"
#include "platform/win/win.h"
#include "tools/common/ToolText.h"
#include "tools/hall/HallCore.h"

extern char** environ;

namespace {

const char kUsage[] =
    "usage: tavo-hall --tables FILE --server HOST:PORT [options]\n"
    "The local hall. Makes its own folder the platform folder (\"nirk.ini\" in the system\n"
    "directory names this program as \"ExePath\"; the hall's settings, the users' data files\n"
    "and the face, portrait and advert folders are written beside it; the advert host list\n"
    "names the --web host) and starts a client for every seated player and looker of its\n"
    "table, each with a hall window of its own.\n"
    "  --tables FILE      the table file (docs/tools.md), also read by tavo-devserver\n"
    "  --server HOST:PORT the game server the clients connect to\n"
    "  --table N          the table of the file (default: its first)\n"
    "  --web HOST:PORT    the platform's web server, written into the room snapshot (notices,\n"
    "                     adverts) and the hall's settings (rules and skin pages)\n"
    "  --proxy TYPE:HOST:PORT[:USER:PASS]  the proxy the clients use (TYPE socks4, socks4a,\n"
    "                     socks5 or http); none by default\n"
    "  --client PATH      the client program to start\n"
    "  --client-dir DIR   the clients' program folder (TAVO_PROGRAM_DIR); by default the\n"
    "                     clients do not inherit the hall's\n"
    "  --users ID,ID...   start clients only for these people of the table\n"
    "  --platform-data DIR  the faces and portraits copied into the platform folder\n"
    "                     (default: those tools/art made in the build tree)\n"
    "  --no-launch        start nothing: hand each command line to the caller instead\n"
    "  --help             this text\n"
    "Output, one line per event (texts in GBK):\n"
    "  tavo-hall ready table=N platform=DIR\n"
    "  command-line USER WINDOW LINE      (with --no-launch or without --client)\n"
    "  launched USER pid=PID | launch-failed USER error=ERRNO\n"
    "  game-window USER frame=F table=T\n"
    "  snapshot USER bytes=N sent=1|0\n"
    "  details USER subject=S sent=1|0\n"
    "  pass-user USER frame=F user=U\n"
    "  exit USER type=T frame=F user=U table=T chair=C major=M looker=L disconnected=D\n"
    "       game=G minor=N\n"
    "  exit-refused USER type=T bytes=N   (not an exit record)\n"
    "  client-ended USER status=S\n"
    "  stopping clients=N                 (on SIGTERM or SIGINT)\n"
    "The hall ends when every client it started has ended, on \"quit\", or when killed.\n"
    "SIGTERM and SIGINT are passed on to the clients that run (each closes as when its user\n"
    "closes it; on SIGINT it may ask its user first, and a second SIGINT ends it without\n"
    "asking), and the hall ends once they have ended.\n"
    "Standard input, one command per line, each answered with \"ok\" or \"error ...\"; USER\n"
    "names the client (its user id). While 64 commands (or 1 MiB of them) wait for their\n"
    "answers to be read, no more are read; a line with a zero byte is refused. Commands:\n"
    "  snapshot USER                  the table snapshot again (copy-data type 1)\n"
    "  looker-enter USER LOOKER [CHAIR]  LOOKER joins as a looker of CHAIR (type 4)\n"
    "  player-exit USER LEAVER        the seated player LEAVER has left (type 6)\n"
    "  details USER SUBJECT           SUBJECT's details (type 7)\n"
    "  data13 USER [HEX]              an extension message (type 13; 16 zero bytes)\n"
    "  send USER TYPE [HEX] [plain]   any copy-data, enciphered unless \"plain\"\n"
    "  vanish                         the hall ends at once, telling no one\n"
    "  quit                           the hall ends (commands after it are not answered)\n";

constexpr UINT WM_HALL_SEND_SNAPSHOT = WM_APP + 1;  // to a client's window: send the snapshot
constexpr UINT WM_HALL_COMMAND = WM_APP + 2;        // thread: wParam = new std::string, or null and
                                                    // lParam = the answer to a line refused
constexpr UINT WM_HALL_CHILD_ENDED = WM_APP + 3;    // thread: wParam = pid, lParam = status
constexpr UINT WM_HALL_STOP = WM_APP + 4;           // thread: SIGTERM or SIGINT (wParam)
const char kWindowClass[] = "Tavo Hall";

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Client {
    HallPerson person;
    HWND window = nullptr;  // the hall window of this client
    HWND frame = nullptr;   // the client's main frame, once announced
    pid_t pid = 0;
    bool running = false;
};

class CHall {
public:
    CHall(const CHallTable& table, std::string serverHost, int serverPort)
        : m_table(table), m_serverHost(std::move(serverHost)), m_serverPort(serverPort) {}

    bool CreateWindows();
    void Launch(const std::string& clientPath, const std::string& clientDir,
                const std::vector<int>& only, bool noLaunch);
    int Run();
    LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    Client* ClientOf(HWND window);
    Client* ClientOfUser(int userId);
    bool SendCopyData(Client& client, int type, const std::vector<unsigned char>& payload,
                      bool encipher);
    bool SendRecord(Client& client, int type, const PlayerRecord& record);
    void SendSnapshot(Client& client);
    void OnExitRecord(Client& client, const COPYDATASTRUCT& cds);
    std::string OnCommand(const std::string& line, bool* quit);
    void OnChildEnded(pid_t pid, int status);
    // SIGTERM or SIGINT: passed on to the running clients; false when none runs (the hall
    // ends).
    bool StopClients(int signo);

    const CHallTable& m_table;
    std::string m_serverHost;
    int m_serverPort;
    std::vector<Client> m_clients;
    int m_running = 0;
    bool m_launchedAny = false;
};

CHall* g_hall = nullptr;

// The control channel pushes back: while the commands read but not yet answered reach a bound
// (their answers wait for the controller to read its output), no more commands are read. A
// controller that sends and never reads then finds its own writes blocked, and the hall's
// memory stays bounded.
class CCommandGate {
public:
    static constexpr std::size_t kMaxCommands = 64;
    static constexpr std::size_t kMaxBytes = 1u << 20;  // beside one line of any length

    // Waits for room for a command of `bytes` bytes, then counts it and hands it on with
    // `post` (under the gate's lock, so that nothing is handed on once Close has returned).
    // False, with nothing counted, when the gate is closed or `post` fails.
    bool Enter(std::size_t bytes, const std::function<bool()>& post) {
        std::unique_lock<std::mutex> lock(m_lock);
        auto room = [&] {
            return m_closed || m_commands == 0 ||
                   (m_commands < kMaxCommands && m_bytes + bytes <= kMaxBytes);
        };
        if (!room() && !m_told) {
            m_told = true;
            std::fprintf(stderr,
                         "tavo-hall: %zu commands wait for their answers to be read: no more "
                         "are read until they are\n",
                         m_commands);
        }
        m_changed.wait(lock, room);
        if (m_closed || !post()) return false;
        ++m_commands;
        m_bytes += bytes;
        return true;
    }
    // A command has been answered.
    void Leave(std::size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            --m_commands;
            m_bytes -= bytes;
            if (m_commands == 0) m_told = false;
        }
        m_changed.notify_one();
    }
    // The main loop has ended: nothing more is handed on, and a reader waiting for room stops
    // waiting.
    void Close() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_closed = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_commands = 0;
    std::size_t m_bytes = 0;
    bool m_told = false;  // the wait has been logged since the last time none waited
    bool m_closed = false;
};
// Never destroyed: the reader thread may still stand in it while the exit handlers run (a
// condition variable destroyed under a waiter never returns).
CCommandGate& g_commands = *new CCommandGate;

LRESULT CALLBACK HallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_hall) return g_hall->OnWindowMessage(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool CHall::CreateWindows() {
    WNDCLASS wc{};
    wc.lpfnWndProc = HallWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClass(&wc);
    for (const HallPerson& p : m_table.People()) {
        Client c;
        c.person = p;
        c.window = CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
        if (!c.window) return false;
        m_clients.push_back(c);
    }
    return true;
}

Client* CHall::ClientOf(HWND window) {
    for (Client& c : m_clients)
        if (c.window == window) return &c;
    return nullptr;
}

Client* CHall::ClientOfUser(int userId) {
    for (Client& c : m_clients)
        if (c.person.userId == userId) return &c;
    return nullptr;
}

void CHall::Launch(const std::string& clientPath, const std::string& clientDir,
                   const std::vector<int>& only, bool noLaunch) {
    // The clients' environment: the hall's, without the hall's own program folder.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TAVO_PROGRAM_DIR=", 17) != 0) env.push_back(*e);
    }
    if (!clientDir.empty()) env.push_back("TAVO_PROGRAM_DIR=" + clientDir);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const DWORD mainThread = GetCurrentThreadId();
    for (Client& c : m_clients) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.person.userId) == only.end()) {
            continue;
        }
        std::string line = FormatHallCommandLine(
            m_table.CommandLine(c.person, HandleToUlong(c.window), m_serverHost, m_serverPort));
        if (noLaunch || clientPath.empty()) {
            Say("command-line %d %u %s", c.person.userId, HandleToUlong(c.window), line.c_str());
            continue;
        }
        // Standard input from nowhere, standard output onto the hall's error output, so that
        // the hall's own output stays one event per line.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        std::string program = clientPath;
        char* argv[] = {program.data(), line.data(), nullptr};
        pid_t pid = 0;
        const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            Say("launch-failed %d error=%d", c.person.userId, error);
            continue;
        }
        c.pid = pid;
        c.running = true;
        ++m_running;
        m_launchedAny = true;
        Say("launched %d pid=%d", c.person.userId, static_cast<int>(pid));
        std::thread([pid, mainThread] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            PostThreadMessage(mainThread, WM_HALL_CHILD_ENDED, static_cast<WPARAM>(pid),
                              static_cast<LPARAM>(status));
        }).detach();
    }
}

int CHall::Run() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd) {
            DispatchMessage(&msg);
            continue;
        }
        if (msg.message == WM_HALL_COMMAND) {
            auto* line = reinterpret_cast<std::string*>(msg.wParam);
            bool quit = false;
            const std::string answer =
                line ? OnCommand(*line, &quit) : reinterpret_cast<const char*>(msg.lParam);
            const std::size_t bytes = line ? line->size() : 0;
            delete line;
            Say("%s", answer.c_str());
            g_commands.Leave(bytes);
            if (quit) break;
        } else if (msg.message == WM_HALL_CHILD_ENDED) {
            OnChildEnded(static_cast<pid_t>(msg.wParam), static_cast<int>(msg.lParam));
            if (m_launchedAny && m_running == 0) break;
        } else if (msg.message == WM_HALL_STOP) {
            if (!StopClients(static_cast<int>(msg.wParam))) break;
        }
    }
    for (Client& c : m_clients)
        DestroyWindow(c.window);
    return 0;
}

void CHall::OnChildEnded(pid_t pid, int status) {
    for (Client& c : m_clients) {
        if (c.pid != pid || !c.running) continue;
        c.running = false;
        --m_running;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Say("client-ended %d status=%d", c.person.userId, code);
    }
}

// Passes the signal on: SIGINT (Ctrl-C) lets a client ask its player before it leaves, as its
// close button does; a second SIGINT or a SIGTERM ends it without asking.
bool CHall::StopClients(int signo) {
    Say("stopping clients=%d", m_running);
    for (const Client& c : m_clients)
        if (c.running) kill(c.pid, signo);
    return m_running > 0;
}

// SIGTERM and SIGINT reach the main loop through a pipe: the handler only writes the signal's
// number to it as a byte, a thread reads it and posts WM_HALL_STOP.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    (void)!write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

void StopOnSigterm(DWORD mainThread) {
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return;
    std::thread([mainThread] {
        char byte = 0;
        for (;;) {
            const ssize_t n = read(g_stopPipe[0], &byte, 1);
            if (n == 1) {
                PostThreadMessage(mainThread, WM_HALL_STOP, static_cast<WPARAM>(byte), 0);
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool CHall::SendCopyData(Client& client, int type, const std::vector<unsigned char>& payload,
                         bool encipher) {
    if (!client.frame) return false;
    std::vector<unsigned char> bytes = payload;
    if (encipher) EncipherHallData(payload.data(), static_cast<int>(payload.size()), bytes);
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(type), static_cast<DWORD>(bytes.size()),
                       bytes.empty() ? nullptr : bytes.data()};
    DWORD_PTR result = 0;
    return SendMessageTimeout(client.frame, WM_COPYDATA, reinterpret_cast<WPARAM>(client.window),
                              reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &result) != 0;
}

bool CHall::SendRecord(Client& client, int type, const PlayerRecord& record) {
    std::vector<unsigned char> bytes(PLAYER_RECORD_SIZE);
    EncodePlayerRecord(record, bytes.data());
    return SendCopyData(client, type, bytes, true);
}

void CHall::SendSnapshot(Client& client) {
    CWireWriter plain;
    EncodeHallSnapshot(m_table.Snapshot(), plain);
    std::vector<unsigned char> bytes(plain.Data(), plain.Data() + plain.Length());
    const bool sent = SendCopyData(client, HALL_DATA_TABLE_INFO, bytes, true);
    Say("snapshot %d bytes=%d sent=%d", client.person.userId, plain.Length(), sent ? 1 : 0);
}

void CHall::OnExitRecord(Client& client, const COPYDATASTRUCT& cds) {
    const int type = static_cast<int>(cds.dwData);
    HallExitRecord r;
    const CWireReader in(cds.lpData, static_cast<int>(cds.cbData));
    if ((type != HALL_EXIT_NORMAL && type != HALL_EXIT_DISCONNECTED) ||
        cds.cbData != HALL_EXIT_RECORD_SIZE || !DecodeHallExitRecord(in, &r)) {
        Say("exit-refused %d type=%d bytes=%u", client.person.userId, type,
            static_cast<unsigned>(cds.cbData));
        return;
    }
    Say("exit %d type=%d frame=%u user=%d table=%d chair=%d major=%d looker=%d disconnected=%d "
        "game=%d minor=%d",
        client.person.userId, type, r.frameWnd, r.userId, r.tableNo, r.chair, r.requiredMajor,
        r.isLooker, r.disconnectedPlaying, r.gameId, r.requiredMinor);
    client.frame = nullptr;
}

LRESULT CHall::OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Client* client = ClientOf(hwnd);
    if (!client) return DefWindowProc(hwnd, message, wParam, lParam);
    const int user = client->person.userId;
    switch (message) {
        case WM_HALL_GAME_WINDOW:
            client->frame = reinterpret_cast<HWND>(wParam);
            Say("game-window %d frame=%u table=%d", user, HandleToUlong(client->frame),
                static_cast<int>(lParam));
            // The snapshot goes once the client's send has returned.
            PostMessage(hwnd, WM_HALL_SEND_SNAPSHOT, 0, 0);
            return 1;
        case WM_HALL_SEND_SNAPSHOT:
            SendSnapshot(*client);
            return 0;
        case WM_HALL_PASS_USER:
            Say("pass-user %d frame=%u user=%d", user,
                HandleToUlong(reinterpret_cast<HWND>(wParam)), static_cast<int>(lParam));
            return 0;
        case WM_HALL_SHOW_PLAYER_DETAILS: {
            const int subject = static_cast<int>(lParam);
            const HallPerson* p = m_table.FindPerson(subject);
            PlayerRecord record;
            bool sent = false;
            if (m_table.Record(subject, p && p->looker, p ? p->chair : -1, &record)) {
                if (wParam && IsWindow(reinterpret_cast<HWND>(wParam))) {
                    client->frame = reinterpret_cast<HWND>(wParam);
                }
                sent = SendRecord(*client, HALL_DATA_PLAYER_DETAILS, record);
            }
            Say("details %d subject=%d sent=%d", user, subject, sent ? 1 : 0);
            return 0;
        }
        case WM_COPYDATA:
            if (!lParam) return 0;
            OnExitRecord(*client, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 1;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

std::string CHall::OnCommand(const std::string& line, bool* quit) {
    const std::vector<std::string> w = ToolWords(line);
    if (w.empty()) return "error empty command";
    if (w[0] == "quit") {
        *quit = true;
        return "ok";
    }
    if (w[0] == "vanish") {
        // Gone at once: no windows destroyed, no message to anyone.
        Say("ok");
        _exit(0);
    }
    int user = 0;
    if (w.size() < 2 || !ToolInt(w[1], &user)) return "error unknown command (see --help)";
    Client* client = ClientOfUser(user);
    if (!client) return "error " + w[1] + " is not at the table";
    if (!client->frame) return "error " + w[1] + " has announced no game window";
    int a = 0, b = 0;
    PlayerRecord record;
    if (w[0] == "snapshot" && w.size() == 2) {
        SendSnapshot(*client);
        return "ok";
    }
    if (w[0] == "looker-enter" && (w.size() == 3 || w.size() == 4) && ToolInt(w[2], &a) &&
        (w.size() == 3 || ToolInt(w[3], &b))) {
        if (!m_table.Record(a, true, b, &record)) return "error no user " + w[2];
        return SendRecord(*client, HALL_DATA_LOOKER_ENTER, record) ? "ok" : "error not sent";
    }
    if (w[0] == "details" && w.size() == 3 && ToolInt(w[2], &a)) {
        const HallPerson* p = m_table.FindPerson(a);
        if (!m_table.Record(a, p && p->looker, p ? p->chair : -1, &record)) {
            return "error no user " + w[2];
        }
        return SendRecord(*client, HALL_DATA_PLAYER_DETAILS, record) ? "ok" : "error not sent";
    }
    if (w[0] == "player-exit" && w.size() == 3 && ToolInt(w[2], &a)) {
        const HallPerson* p = m_table.FindPerson(a);
        if (!p || p->looker) return "error " + w[2] + " is not seated at the table";
        CWireWriter out;
        EncodePlayerExit({HandleToUlong(client->window), a, m_table.TableNo(), p->chair}, out);
        std::vector<unsigned char> bytes(out.Data(), out.Data() + out.Length());
        return SendCopyData(*client, HALL_DATA_PLAYER_EXIT, bytes, true) ? "ok" : "error not sent";
    }
    if (w[0] == "data13" && w.size() <= 3) {
        std::vector<unsigned char> bytes;
        if (w.size() == 3 && !ToolHex(w[2], &bytes)) return "error not hexadecimal";
        if (w.size() == 2) bytes.assign(16, 0);
        return SendCopyData(*client, HALL_DATA_EXTENSION, bytes, true) ? "ok" : "error not sent";
    }
    if (w[0] == "send" && w.size() >= 3 && w.size() <= 5 && ToolInt(w[2], &a)) {
        std::vector<unsigned char> bytes;
        const bool plain = w.back() == "plain";
        const std::size_t hexAt = plain ? w.size() - 1 : w.size();
        if (hexAt == 4 && !ToolHex(w[3], &bytes)) return "error not hexadecimal";
        return SendCopyData(*client, a, bytes, !plain) ? "ok" : "error not sent";
    }
    return "error unknown command (see --help)";
}

int Usage(const char* error) {
    std::fprintf(stderr, "tavo-hall: %s\n%s", error, kUsage);
    return 2;
}

// "HOST:PORT"; false for anything else.
bool SplitHostPort(const std::string& text, std::string* host, int* port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    *host = text.substr(0, colon);
    return ToolInt(text.substr(colon + 1), port) && *port > 0 && *port < 65536;
}

// The hall's own program file and folder, as the program sees them (GBK, backslashes). When
// its folder is an override (TAVO_PROGRAM_DIR), the program is linked into it, so that the
// platform file's "ExePath" names a program that starts this hall.
bool ProgramPaths(std::string* program, std::string* folder) {
    char path[MAX_PATH] = {};
    if (!GetModuleFileName(nullptr, path, sizeof path)) return false;
    *program = path;
    *folder = program->substr(0, program->rfind('\\') + 1);
    const std::string disk = ToDiskPath(path);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && access(disk.c_str(), F_OK) != 0 && symlink(self, disk.c_str()) != 0) {
        std::fprintf(stderr, "tavo-hall: cannot link the program into %s\n", folder->c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tablePath, server, web, proxyText, clientPath, clientDir, users;
    std::string platformData = TAVO_HALL_DATA;
    int tableNo = -1;
    bool noLaunch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--no-launch") {
            noLaunch = true;
        } else if (!hasValue) {
            return Usage(("unknown option or missing value: " + a).c_str());
        } else if (a == "--tables") {
            tablePath = argv[++i];
        } else if (a == "--server") {
            server = argv[++i];
        } else if (a == "--table") {
            if (!ToolInt(argv[++i], &tableNo)) return Usage("--table takes a number");
        } else if (a == "--web") {
            web = argv[++i];
        } else if (a == "--proxy") {
            proxyText = argv[++i];
        } else if (a == "--client") {
            clientPath = argv[++i];
        } else if (a == "--client-dir") {
            clientDir = argv[++i];
        } else if (a == "--users") {
            users = argv[++i];
        } else if (a == "--platform-data") {
            platformData = argv[++i];
        } else {
            return Usage(("unknown option: " + a).c_str());
        }
    }
    std::string serverHost, webHost;
    int serverPort = 0, webPort = 0;
    if (tablePath.empty() || !SplitHostPort(server, &serverHost, &serverPort)) {
        return Usage("--tables FILE and --server HOST:PORT are needed");
    }
    if (!web.empty() && !SplitHostPort(web, &webHost, &webPort)) {
        return Usage("--web takes HOST:PORT");
    }
    HallProxy proxy;
    if (!proxyText.empty() && !ParseHallProxy(proxyText, &proxy)) {
        return Usage("--proxy takes TYPE:HOST:PORT[:USER:PASS]");
    }
    std::vector<int> only;
    for (char& c : users)
        if (c == ',') c = ' ';
    for (const std::string& id : ToolWords(users)) {
        int n = 0;
        if (!ToolInt(id, &n)) return Usage("--users takes user ids joined by commas");
        only.push_back(n);
    }

    TableFile file;
    std::string error;
    if (!file.Load(tablePath, &error)) {
        std::fprintf(stderr, "tavo-hall: %s: %s\n", tablePath.c_str(), error.c_str());
        return 1;
    }
    const TableSpec* spec = tableNo < 0 ? &file.Tables().front() : file.FindTable(tableNo);
    if (!spec) {
        std::fprintf(stderr, "tavo-hall: the table file has no table %d\n", tableNo);
        return 1;
    }
    std::string program, folder;
    if (!ProgramPaths(&program, &folder)) {
        std::fprintf(stderr, "tavo-hall: cannot find its own program file\n");
        return 1;
    }
    const std::string webUrl = web.empty() ? "" : "http://" + web + "/";
    if (!PreparePlatformFolder(file, program, folder, proxy, webUrl, platformData, &error)) {
        std::fprintf(stderr, "tavo-hall: %s\n", error.c_str());
        return 1;
    }

    CHallTable table(file, *spec, web);
    CHall hall(table, serverHost, serverPort);
    g_hall = &hall;
    if (!hall.CreateWindows()) {
        std::fprintf(stderr, "tavo-hall: cannot create its windows\n");
        return 1;
    }
    Say("tavo-hall ready table=%d platform=%s", spec->number, folder.c_str());
    if (clientPath.empty() && !noLaunch) {
        std::fprintf(stderr, "tavo-hall: no client program given (--client): starting none\n");
    }
    const DWORD mainThread = GetCurrentThreadId();
    StopOnSigterm(mainThread);
    hall.Launch(clientPath, clientDir, only, noLaunch);

    std::thread([mainThread] {
        // A line refused (too long, or holding a zero byte) is passed on as no line and the
        // answer to it. Once the hall has stopped taking commands, the lines left are dropped.
        auto post = [mainThread](std::string* heap, const char* refused) {
            const bool posted = g_commands.Enter(heap ? heap->size() : 0, [&] {
                return PostThreadMessage(mainThread, WM_HALL_COMMAND,
                                         reinterpret_cast<WPARAM>(heap),
                                         reinterpret_cast<LPARAM>(refused)) != FALSE;
            });
            if (!posted) delete heap;
        };
        ToolReadLines([&](const std::string& line) { post(new std::string(line), nullptr); },
                      [&](const char* refused) { post(nullptr, refused); });
    }).detach();
    const int code = hall.Run();
    // The commands that came after the last one taken are dropped unanswered.
    g_commands.Close();
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_HALL_COMMAND, WM_HALL_COMMAND, PM_REMOVE))
        delete reinterpret_cast<std::string*>(msg.wParam);
    g_hall = nullptr;
    return code;
}
