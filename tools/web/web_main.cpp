// tavo-web: the platform's web server on loopback. Serves a folder of our own pages (the notice
// files, the advert page, the rules and skin pages) over HTTP/1.1 on 127.0.0.1, one answer per
// connection. Text files (.txt) are kept in UTF-8 in the repository and served in GBK, the
// platform's code page, as the client reads them byte for byte. For tests it can be told to
// hold every new request without ever answering it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "net/FileLog.h"
#include "platform/win/gbk.h"

namespace {

const char* kUsage =
    "usage: tavo-web [options]\n"
    "The platform's web pages on 127.0.0.1. Prints \"tavo-web listening on 127.0.0.1:PORT\" once\n"
    "it accepts connections, then one line per request: \"GET PATH STATUS\", or \"HELD PATH\"\n"
    "for a request it holds unanswered. Runs until it is killed.\n"
    "  --port N     port to listen on (default 0: chosen at run time)\n"
    "  --root DIR   folder of the pages (default: the repository's tools/web/pages)\n"
    "  --silent     hold every request without answering (the client's silence limit)\n"
    "  --header-timeout MS   a request head not whole by then is closed (default 10000)\n"
    "  --idle-timeout MS     an answer that makes no progress for that long is closed\n"
    "                        (default 30000)\n"
    "  --max-connections N   connections served at once (default 64); at the cap a new one\n"
    "                        takes the place of the oldest whose request head is not whole\n"
    "                        after its turn to be read, and is closed when there is none\n"
    "  --help       this text\n"
    "Paths: \"/notify/game/GAMEID.txt\" (notices; repeated slashes are one), \"/advert/...\",\n"
    "\"/rules/NAME.html\", \"/skin/NAME/\" (a folder serves its index.html). Text files are\n"
    "served in GBK.\n"
    "Standard input, one command per line, each answered with \"ok\" or \"error ...\":\n"
    "  silent       hold the requests that come from now on\n"
    "  answer       answer the requests that come from now on\n";

constexpr std::size_t kMaxHead = 8192;
// A file is sent in pieces of this size, read when the client has taken the one before, so
// that a connection holds one piece of it and a large file holds up no other client.
constexpr std::size_t kFilePiece = 64 * 1024;
// The most one connection is given in one round of the loop; then the others have their turn.
constexpr std::size_t kRoundBytes = 4 * kFilePiece;

using Clock = std::chrono::steady_clock;

struct Client {
    int fd = -1;
    std::string head;
    bool held = false;
    std::string out;          // the answer's piece at hand, written as the client takes it
    std::size_t sent = 0;     // bytes of it written
    int file = -1;            // the file whose bytes follow, read a piece at a time
    off_t fileLeft = 0;       // bytes of it still to read
    bool answering = false;   // the head was whole: the answer goes out
    bool dropped = false;     // closed to make room for a new connection
    bool hadTurn = false;     // a round of the loop has read what it had sent by then
    Clock::time_point since;  // accepted, or the answer's last progress

    // Its request head is not whole yet (nor held, nor answered).
    bool Unfinished() const { return !answering && !held && !dropped; }
    // It may be closed to make room for a new connection: its head is not whole although it
    // has had its turn to be read (one accepted in the round before has not).
    bool Evictable() const { return Unfinished() && hadTurn; }
};

std::string g_root = TAVO_WEB_PAGES;
bool g_silent = false;
int g_headerTimeoutMs = 10000;
int g_idleTimeoutMs = 30000;
std::size_t g_maxConnections = 64;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target made safe for the folder: the query cut off, %XX decoded,
// repeated slashes folded; false for a target that leaves the folder or holds a zero byte.
bool CleanPath(const std::string& target, std::string* out) {
    std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw[0] != '/') return false;
    std::string decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 &&
            HexValue(raw[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 2;
        } else {
            decoded += raw[i];
        }
    }
    std::string path;
    std::istringstream parts(decoded);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\0') != std::string::npos || part.find('\\') != part.npos) {
            return false;
        }
        path += "/" + part;
    }
    if (decoded.back() == '/') path += "/";
    *out = path.empty() ? "/" : path;
    return true;
}

std::string ContentType(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {".txt", "text/plain; charset=gbk"},
        {".htm", "text/html; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".bmp", "image/bmp"},
    };
    const auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        auto it = types.find(path.substr(dot));
        if (it != types.end()) return it->second;
    }
    return "application/octet-stream";
}

bool ReadFile(const std::string& diskPath, std::string* body) {
    std::ifstream in(diskPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *body = text.str();
    return true;
}

bool IsText(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

void Log(const std::string& line) {
    std::fputs(("tavo-web: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void CloseFile(Client& c) {
    if (c.file >= 0) close(c.file);
    c.file = -1;
    c.fileLeft = 0;
}

// Writes what the client takes now, at most kRoundBytes; the file's next piece is read once the
// one before has gone out. True once the whole answer is out or the client is gone.
bool Flush(Client& c) {
    std::size_t given = 0;
    for (;;) {
        if (c.sent == c.out.size()) {
            if (c.fileLeft == 0) return true;
            if (given >= kRoundBytes) return false;
            c.out.resize(std::min<std::size_t>(kFilePiece, static_cast<std::size_t>(c.fileLeft)));
            const ssize_t n = read(c.file, c.out.data(), c.out.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Log("a file ended before its length was sent (" + std::to_string(c.fileLeft) +
                    " bytes short): the connection is closed");
                return true;
            }
            c.out.resize(static_cast<std::size_t>(n));
            c.sent = 0;
            c.fileLeft -= n;
        }
        const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) return true;
        c.sent += static_cast<std::size_t>(n);
        given += static_cast<std::size_t>(n);
        c.since = Clock::now();
    }
}

// The answer to one request head; the status goes to *status. A file other than a text file
// is not read here: it is opened as *file, its *fileLength bytes to follow the returned head.
// (A text file is converted to GBK whole: its length is known only then.)
std::string Answer(const std::string& head, int* status, std::string* shownPath, int* file,
                   off_t* fileLength) {
    const std::string line = head.substr(0, head.find("\r\n"));
    std::istringstream words(line);
    std::string method, target, version;
    words >> method >> target >> version;
    *shownPath = target;
    std::string body, type = "text/plain", path;
    off_t length = -1;  // of the body, when it is the file's
    if (method.empty() || target.empty() || version.rfind("HTTP/", 0) != 0) {
        *status = 400;
    } else if (method != "GET" && method != "HEAD") {
        *status = 405;
    } else if (!CleanPath(target, &path)) {
        *status = 404;
    } else {
        std::string disk = g_root + path;
        struct stat st {};
        if (stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            disk += (disk.back() == '/' ? "" : "/") + std::string("index.html");
            path = "/index.html";
        }
        const bool regular = stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular && IsText(path) && ReadFile(disk, &body)) {
            *status = 200;
            body = Utf8ToGbk(body);
        } else if (regular && !IsText(path)) {
            const int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && fstat(fd, &st) == 0) {
                *status = 200;
                length = st.st_size;
                if (method == "GET") {
                    *file = fd;
                    *fileLength = length;
                } else {
                    close(fd);
                }
            } else {
                if (fd >= 0) close(fd);
                *status = 404;
            }
        } else {
            *status = 404;
        }
        if (*status == 200) type = ContentType(path);
    }
    if (*status != 200) body = std::to_string(*status) + "\n";
    if (length < 0) length = static_cast<off_t>(body.size());
    static const std::map<int, std::string> reasons = {
        {200, "OK"}, {400, "Bad Request"}, {404, "Not Found"}, {405, "Method Not Allowed"}};
    std::string out = "HTTP/1.1 " + std::to_string(*status) + " " + reasons.at(*status) + "\r\n";
    out += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
    if (method != "HEAD") out += body;
    return out;
}

// Reads what a client sent; true once the client is finished with (answered or gone). The
// answer goes out as far as the client takes it now; the rest as it takes more.
bool OnReadable(Client& c) {
    char buffer[2048];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n <= 0) return true;
    if (c.held) return false;  // a held client's further bytes are ignored
    c.head.append(buffer, static_cast<std::size_t>(n));
    const bool complete = c.head.find("\r\n\r\n") != std::string::npos;
    if (!complete && c.head.size() < kMaxHead) return false;
    if (g_silent) {
        std::string target;
        std::istringstream(c.head) >> target >> target;
        c.held = true;
        Say("HELD " + VisibleLogTextUtf8(target));
        return false;
    }
    int status = 0;
    std::string path;
    // A head too long: 400.
    c.out = Answer(complete ? c.head : "", &status, &path, &c.file, &c.fileLeft);
    // The client's bytes show as the client's log shows a text: a control byte in the path
    // cannot colour the terminal or start a line of its own.
    Say("GET " + (path.empty() ? std::string("-") : VisibleLogTextUtf8(path)) + " " +
        std::to_string(status));
    std::string().swap(c.head);
    c.answering = true;
    c.since = Clock::now();
    return Flush(c);
}

// Milliseconds from now until `since` plus `ms` (0 when that has passed).
int MsLeft(Clock::time_point since, int ms, Clock::time_point now) {
    const auto left = since + std::chrono::milliseconds(ms) - now;
    return static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

std::string OnCommand(const std::string& line) {
    if (line == "silent") {
        g_silent = true;
    } else if (line == "answer") {
        g_silent = false;
    } else {
        return "error unknown command";
    }
    return "ok";
}

int Usage(const char* error) {
    std::fprintf(stderr, "tavo-web: %s\n%s", error, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (a == "--root" && hasValue) {
            g_root = argv[++i];
        } else if (a == "--silent") {
            g_silent = true;
        } else if (a == "--header-timeout" && hasValue) {
            g_headerTimeoutMs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--idle-timeout" && hasValue) {
            g_idleTimeoutMs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--max-connections" && hasValue) {
            g_maxConnections = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        } else {
            return Usage("unknown option or missing value");
        }
    }
    while (g_root.size() > 1 && g_root.back() == '/')
        g_root.pop_back();

    signal(SIGPIPE, SIG_IGN);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener, 64) ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length)) {
        std::fprintf(stderr, "tavo-web: cannot listen on port %d\n", port);
        return 1;
    }
    Say("tavo-web listening on 127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

    std::vector<Client> clients;
    std::string input;
    bool inputOpen = true;
    // Accept errors (no file handles, say) pause accepting, 10 ms and then twice as long each
    // time up to 1 s: the listener stays readable, so trying again at once would only spin.
    int pauseMs = 0;
    Clock::time_point acceptAgain;
    for (;;) {
        const auto now = Clock::now();
        const bool accepting = pauseMs == 0 || now >= acceptAgain;
        // The nearest time-out ends the wait: a head not whole, an answer not taken.
        int waitMs = accepting ? -1 : MsLeft(acceptAgain, 0, now) + 1;
        auto nearer = [&waitMs](int ms) { waitMs = waitMs < 0 ? ms : std::min(waitMs, ms); };
        std::vector<pollfd> fds;
        fds.push_back({accepting ? listener : -1, POLLIN, 0});
        fds.push_back({inputOpen ? 0 : -1, POLLIN, 0});
        for (const auto& c : clients) {
            fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
            if (c.answering) {
                nearer(MsLeft(c.since, g_idleTimeoutMs, now));
            } else if (!c.held) {
                nearer(MsLeft(c.since, g_headerTimeoutMs, now));
            }
        }
        if (poll(fds.data(), fds.size(), waitMs) < 0) continue;
        const std::size_t polled = clients.size();
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        pauseMs = pauseMs ? std::min(2 * pauseMs, 1000) : 10;
                        acceptAgain = Clock::now() + std::chrono::milliseconds(pauseMs);
                        Log("accept failed: " + std::string(std::strerror(errno)) +
                            "; next try in " + std::to_string(pauseMs) + " ms");
                    }
                    break;
                }
                pauseMs = 0;
                // At the cap, the oldest connection whose head is not whole although it has
                // had its turn to be read makes room: one slow client cannot hold every place
                // with heads it never ends, and a burst of new ones does not close each other
                // before they are read.
                const auto open = static_cast<std::size_t>(std::count_if(
                    clients.begin(), clients.end(), [](const Client& c) { return !c.dropped; }));
                if (open >= g_maxConnections) {
                    auto oldest = std::find_if(clients.begin(), clients.end(),
                                               [](const Client& c) { return c.Evictable(); });
                    if (oldest == clients.end()) {
                        Log(std::to_string(g_maxConnections) +
                            " connections are open already: a new one is closed");
                        close(fd);
                        continue;
                    }
                    oldest->dropped = true;
                    Log(std::to_string(g_maxConnections) +
                        " connections are open already: the oldest whose request head is not "
                        "whole is closed for a new one");
                }
                Client c;
                c.fd = fd;
                c.since = Clock::now();
                clients.push_back(std::move(c));
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) inputOpen = false;  // no more commands; the server runs on
            if (n > 0) input.append(buffer, static_cast<std::size_t>(n));
            for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) Say(OnCommand(line));
            }
        }
        const auto after = Clock::now();
        std::vector<Client> kept;
        for (std::size_t i = 0; i < polled; ++i) {
            Client& c = clients[i];
            const short events = fds[i + 2].revents;
            bool done = c.dropped;
            if (!done && c.answering) {
                done = (events & (POLLOUT | POLLHUP | POLLERR)) ? Flush(c) : false;
                if (!done && MsLeft(c.since, g_idleTimeoutMs, after) == 0) {
                    Log("a client that does not take its answer is closed (" +
                        std::to_string(c.out.size() - c.sent + c.fileLeft) + " bytes unsent)");
                    done = true;
                }
            } else if (!done) {
                done = (events & (POLLIN | POLLHUP | POLLERR)) && OnReadable(c);
                if (!done && c.Unfinished() && MsLeft(c.since, g_headerTimeoutMs, after) == 0) {
                    Log("a request head not whole within " + std::to_string(g_headerTimeoutMs) +
                        " ms is closed");
                    done = true;
                }
            }
            if (done) {
                CloseFile(c);
                close(c.fd);
            } else {
                c.hadTurn = true;
                kept.push_back(std::move(c));
            }
        }
        // Accepted during this round: not polled yet, kept as they are.
        for (std::size_t i = polled; i < clients.size(); ++i)
            kept.push_back(std::move(clients[i]));
        clients.swap(kept);
    }
    for (auto& c : clients) {
        CloseFile(c);
        close(c.fd);
    }
    close(listener);
    return 0;
}
