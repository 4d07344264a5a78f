// tavo-proxy: a loopback proxy for tests and the demo. One port speaks SOCKS4, SOCKS4A, SOCKS5
// (no authentication, or user name and password) and HTTP CONNECT (with or without Basic
// authorisation), told apart by the first byte a client sends. Tunnels go only to loopback
// addresses; names are not looked up: "localhost" and every name ending in ".tavo-test" mean
// 127.0.0.1, any other name is refused. It can be told to refuse, to answer garbage, to answer
// slowly or not at all, so that every failure of the client's proxy handshake can be reached.
//
// A handshake that does not end within its time-out is closed, at most a set number of
// connections are served at once (at the cap a new one takes the place of the oldest whose
// handshake is not over; when every one is tunnelling, it is closed at once), and when
// accepting fails (no file handles left, say) the next try waits a little longer each time
// instead of spinning.
//
// Commands on standard input change the behaviour for the connections that follow; each is
// answered with "ok" (or "error ...") on standard output:
//   fault NAME [ARG]   none, refuse, garbage, silent, close, slow [MS], method N, longname, ipv6
//   auth USER PASS     require these credentials; "auth none" requires none
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Settings {
    std::string fault = "none";
    int slowMs = 20;
    int method = -1;  // the SOCKS5 method to answer with the fault "method"
    bool auth = false;
    std::string user, password;
};

std::mutex g_lock;
Settings g_settings;

// Fixed at start.
int g_handshakeTimeoutMs = 10000;
int g_maxConnections = 64;
bool g_verbose = false;

// When the handshake of this thread's connection must be over.
thread_local std::chrono::steady_clock::time_point t_deadline;

// Milliseconds left of the handshake (0 when it is over).
int HandshakeLeftMs() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        t_deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fprintf(stderr, "tavo-proxy: %s\n", line);
}

// The connections served, by the order they came in. One whose handshake is not over may be
// closed (shut down, its thread ends it) to make room for a new one at the cap; its thread's
// entry goes at once, so the cap counts only the connections that go on.
struct Connection {
    int fd = -1;
    bool tunnelling = false;
};
std::mutex g_connectionsLock;
std::map<unsigned long long, Connection> g_connections;
unsigned long long g_nextConnection = 0;

// Takes a new connection when there is room or a handshake to make room; false when not.
bool AdmitConnection(int fd, unsigned long long* id) {
    std::lock_guard<std::mutex> guard(g_connectionsLock);
    if (g_connections.size() >= static_cast<std::size_t>(g_maxConnections)) {
        auto oldest = std::find_if(g_connections.begin(), g_connections.end(),
                                   [](const auto& c) { return !c.second.tunnelling; });
        if (oldest == g_connections.end()) return false;
        Log("%d connections are open already: the oldest whose handshake is not over is closed "
            "for a new one",
            g_maxConnections);
        // Its thread, in a read or a write, sees the connection end; the socket stays its own
        // to close.
        ::shutdown(oldest->second.fd, SHUT_RDWR);
        g_connections.erase(oldest);
    }
    *id = g_nextConnection++;
    g_connections[*id] = {fd, false};
    return true;
}

// The tunnel to `target` is about to be announced to the client: the connection is marked as
// tunnelling first, so that once its client has read "succeeded" it is no longer closed for a
// new one. False, with the target closed, when it has been closed for a new one meanwhile.
bool StartTunnel(unsigned long long id, int target) {
    {
        std::lock_guard<std::mutex> guard(g_connectionsLock);
        auto it = g_connections.find(id);
        if (it != g_connections.end()) {
            it->second.tunnelling = true;
            return true;
        }
    }
    Log("a handshake was closed for a new connection");
    ::close(target);
    return false;
}

// The connection's end; the number left open.
std::size_t EndConnection(unsigned long long id) {
    std::lock_guard<std::mutex> guard(g_connectionsLock);
    g_connections.erase(id);
    return g_connections.size();
}

Settings CurrentSettings() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_settings;
}

const char* kUsage =
    "usage: tavo-proxy [options]\n"
    "A loopback SOCKS4/4A/5 and HTTP CONNECT proxy for tests. Prints\n"
    "\"tavo-proxy listening on 127.0.0.1:PORT\" once it accepts connections.\n"
    "  --port N          port to listen on (default 0: chosen at run time)\n"
    "  --auth USER:PASS  require credentials (SOCKS5 user/password, HTTP Basic)\n"
    "  --fault NAME      misbehave on every handshake:\n"
    "                      refuse    answer with a refusal (SOCKS4 0x5B, SOCKS5 status 5,\n"
    "                                HTTP 403)\n"
    "                      garbage   answer bytes of no protocol\n"
    "                      silent    never answer\n"
    "                      close     close the connection instead of answering\n"
    "                      slow      send every reply byte on its own (see --slow)\n"
    "                      method    SOCKS5: choose the method given by --method\n"
    "                      longname  SOCKS5: answer with a 255-byte bound name\n"
    "                      ipv6      SOCKS5: answer with an IPv6 bound address\n"
    "  --slow MS         pause between reply bytes with --fault slow (default 20)\n"
    "  --method N        the SOCKS5 method for --fault method\n"
    "  --handshake-timeout MS  close a handshake not over within MS ms (default 10000)\n"
    "  --max-connections N     serve at most N connections at once; close more at once\n"
    "                          (default 64)\n"
    "  --verbose         a line on standard error for each connection that ends\n"
    "  --help            this text\n"
    "Tunnels go to 127.0.0.x only. Names are not looked up: \"localhost\" and names ending\n"
    "in \".tavo-test\" mean 127.0.0.1; other names are refused.\n"
    "Standard input takes the same settings for the connections that follow, one per line:\n"
    "  fault NAME [ARG]  (ARG: milliseconds for slow, the method for method)\n"
    "  auth USER PASS | auth none\n"
    "Each line is answered with \"ok\" or \"error ...\" on standard output.\n";

bool SendAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Reads n bytes of the handshake; false when the client closes or the handshake's time is up.
bool RecvAll(int fd, void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    while (n > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int left = HandshakeLeftMs();
        if (left == 0 || ::poll(&ready, 1, left) <= 0) {
            Log("a handshake did not end within %d ms: closed", g_handshakeTimeoutMs);
            return false;
        }
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Reads a text sent as a length byte and that many bytes.
bool RecvCounted(int fd, std::string* text) {
    unsigned char length;
    if (!RecvAll(fd, &length, 1)) return false;
    text->assign(length, '\0');
    return RecvAll(fd, text->data(), length);
}

// Reads a zero-terminated text of at most `limit` bytes.
bool RecvText(int fd, std::string* text, std::size_t limit) {
    text->clear();
    for (;;) {
        char c;
        if (!RecvAll(fd, &c, 1)) return false;
        if (c == 0) return true;
        if (text->size() >= limit) return false;
        text->push_back(c);
    }
}

// Sends a reply as the settings say: whole, or byte by byte with pauses.
bool Reply(int fd, const Settings& s, const std::string& bytes) {
    if (s.fault != "slow") return SendAll(fd, bytes.data(), bytes.size());
    for (char c : bytes) {
        if (!SendAll(fd, &c, 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(s.slowMs));
    }
    return true;
}

std::string Base64(const std::string& in) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out.push_back(alphabet[(v >> k) & 63]);
    }
    if (i + 1 == in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// Connects to a loopback destination; -1 for any other address or when it cannot connect.
int ConnectTarget(const std::string& host, in_addr_t address, int port) {
    in_addr a{};
    if (host.find('\0') != std::string::npos) return -1;  // no name holds a zero byte
    if (!host.empty()) {
        const std::string test = ".tavo-test";
        const bool testName = host.size() > test.size() &&
                              host.compare(host.size() - test.size(), test.size(), test) == 0;
        if (host == "localhost" || testName) {
            a.s_addr = htonl(INADDR_LOOPBACK);
        } else if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
            return -1;  // names other than localhost are not looked up
        }
    } else {
        a.s_addr = address;
    }
    if ((ntohl(a.s_addr) >> 24) != 127) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr = a;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until one side closes.
void Relay(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
            if (n <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// SOCKS4 and SOCKS4A; the version byte has been read. Returns the target socket, the
// connection marked as tunnelling before its success is told, or -1 (-2: held silent). So do the
// other two.
int Socks4(int fd, unsigned long long id, const Settings& s) {
    unsigned char head[7];
    std::string user, host;
    if (!RecvAll(fd, head, 7) || !RecvText(fd, &user, 255)) return -1;
    const int command = head[0];
    const int port = (head[1] << 8) | head[2];
    in_addr_t address;
    std::memcpy(&address, head + 3, 4);
    const std::uint32_t a = ntohl(address);
    if (a != 0 && a < 256 && !RecvText(fd, &host, 255)) return -1;  // 0.0.0.x: a name follows
    if (s.fault == "silent") return -2;
    if (s.fault == "close") return -1;
    if (s.fault == "garbage") {
        Reply(fd, s, "HELLO!!!");
        return -1;
    }
    int target = -1;
    if (command == 1 && s.fault != "refuse") target = ConnectTarget(host, address, port);
    if (target >= 0 && !StartTunnel(id, target)) return -1;
    const std::string reply = Bytes({0, target >= 0 ? 0x5A : 0x5B, 0, 0, 0, 0, 0, 0});
    if (!Reply(fd, s, reply) && target >= 0) {
        ::close(target);
        return -1;
    }
    return target;
}

// SOCKS5; the version byte has been read.
int Socks5(int fd, unsigned long long id, const Settings& s) {
    unsigned char count;
    unsigned char methods[255];
    if (!RecvAll(fd, &count, 1) || !RecvAll(fd, methods, count)) return -1;
    auto offered = [&](int m) { return std::memchr(methods, m, count) != nullptr; };
    if (s.fault == "silent") return -2;
    if (s.fault == "close") return -1;
    if (s.fault == "garbage") {
        Reply(fd, s, Bytes({4, 0}));  // not version 5
        return -1;
    }
    int method = s.auth ? (offered(2) ? 2 : 0xFF) : (offered(0) ? 0 : 0xFF);
    if (s.fault == "method") method = s.method;
    if (!Reply(fd, s, Bytes({5, method}))) return -1;
    if (method == 2) {
        unsigned char version;
        std::string user, password;
        if (!RecvAll(fd, &version, 1)) return -1;
        // The user/password step has version 1; anything else is refused (status 1).
        if (version != 1) {
            Reply(fd, s, Bytes({1, 1}));
            return -1;
        }
        // Compared whole, length and bytes: a zero byte does not end either.
        if (!RecvCounted(fd, &user) || !RecvCounted(fd, &password)) return -1;
        const bool accepted = !s.auth || (s.user == user && s.password == password);
        if (!Reply(fd, s, Bytes({1, accepted ? 0 : 1})) || !accepted) return -1;
    } else if (method != 0) {
        return -1;
    }
    unsigned char request[4];
    if (!RecvAll(fd, request, 4)) return -1;
    std::string host;
    in_addr_t address = 0;
    if (request[3] == 1) {
        if (!RecvAll(fd, &address, 4)) return -1;
    } else if (request[3] == 3) {
        if (!RecvCounted(fd, &host)) return -1;
    } else {
        // Tunnels go to IPv4 loopback addresses and names only: status 8, "address type not
        // supported" (the length of an unknown address is not known, so nothing more is read).
        Reply(fd, s, Bytes({5, 8, 0, 1, 0, 0, 0, 0, 0, 0}));
        return -1;
    }
    unsigned char portBytes[2];
    if (!RecvAll(fd, portBytes, 2)) return -1;
    const int port = (portBytes[0] << 8) | portBytes[1];
    int target = -1;
    if (request[1] == 1 && s.fault != "refuse") target = ConnectTarget(host, address, port);
    if (target >= 0 && !StartTunnel(id, target)) return -1;
    std::string reply = Bytes({5, target >= 0 ? 0 : 5, 0});
    if (s.fault == "longname") {
        reply += Bytes({3, 255}) + std::string(255, 'n');
    } else if (s.fault == "ipv6") {
        reply += Bytes({4}) + std::string(16, '\0');
        reply[reply.size() - 1] = 1;
    } else {
        reply += Bytes({1, 127, 0, 0, 1});
    }
    reply += Bytes({portBytes[0], portBytes[1]});
    if (!Reply(fd, s, reply) && target >= 0) {
        ::close(target);
        return -1;
    }
    return target;
}

// HTTP CONNECT; the first byte ('C') has been read.
int HttpConnect(int fd, unsigned long long id, const Settings& s) {
    std::string request = "C";
    while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
        char c;
        if (!RecvAll(fd, &c, 1)) return -1;
        request.push_back(c);
    }
    if (s.fault == "silent") return -2;
    if (s.fault == "close") return -1;
    if (s.fault == "garbage") {
        Reply(fd, s, "SSH-2.0-nothing\r\n\r\n");
        return -1;
    }
    char host[256] = {};
    int port = 0;
    if (std::sscanf(request.c_str(), "CONNECT %255[^:]:%d HTTP/1.", host, &port) != 2) {
        Reply(fd, s, "HTTP/1.1 400 Bad Request\r\n\r\n");
        return -1;
    }
    if (s.auth) {
        const std::string expected =
            "\r\nProxy-Authorization: Basic " + Base64(s.user + ":" + s.password) + "\r\n";
        if (request.find(expected) == std::string::npos) {
            Reply(fd, s, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
            return -1;
        }
    }
    int target = s.fault == "refuse" ? -1 : ConnectTarget(host, 0, port);
    if (target < 0) {
        Reply(fd, s, "HTTP/1.1 403 Forbidden\r\n\r\n");
        return -1;
    }
    if (!StartTunnel(id, target)) return -1;
    if (!Reply(fd, s, "HTTP/1.1 200 Connection established\r\nProxy-Agent: tavo-proxy\r\n\r\n")) {
        ::close(target);
        return -1;
    }
    return target;
}

void Serve(int fd, unsigned long long id) {
    t_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_handshakeTimeoutMs);
    const Settings s = CurrentSettings();
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    unsigned char first;
    int target = -1;
    if (RecvAll(fd, &first, 1)) {
        if (first == 4)
            target = Socks4(fd, id, s);
        else if (first == 5)
            target = Socks5(fd, id, s);
        else if (first == 'C')
            target = HttpConnect(fd, id, s);
    }
    if (target >= 0) {
        Relay(fd, target);
        ::close(target);
    } else if (target == -2) {
        // Silent: hold the connection until the client gives up or the handshake's time is up.
        char c;
        while (RecvAll(fd, &c, 1)) {
        }
    }
    const std::size_t open = EndConnection(id);
    ::close(fd);
    if (g_verbose) Log("a connection ended (%zu open)", open);
}

// Applies one setting; returns an error text or nothing.
std::optional<std::string> Apply(Settings& s, const std::string& name, const std::string& arg,
                                 const std::string& arg2) {
    if (name == "fault") {
        static const char* known[] = {"none", "refuse", "garbage",  "silent", "close",
                                      "slow", "method", "longname", "ipv6"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || arg == k;
        if (!ok) return "unknown fault " + arg;
        s.fault = arg;
        if (arg == "slow" && !arg2.empty()) s.slowMs = std::atoi(arg2.c_str());
        if (arg == "method") s.method = arg2.empty() ? 0xFF : std::atoi(arg2.c_str());
        return std::nullopt;
    }
    if (name == "auth") {
        s.auth = arg != "none";
        s.user = s.auth ? arg : "";
        s.password = s.auth ? arg2 : "";
        return std::nullopt;
    }
    return "unknown command " + name;
}

void ReadCommands() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string name, arg, arg2;
        words >> name >> arg >> arg2;
        if (name.empty()) continue;
        std::optional<std::string> error;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            error = Apply(g_settings, name, arg, arg2);
        }
        std::printf("%s\n", error ? ("error " + *error).c_str() : "ok");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tavo-proxy: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--port") {
            port = std::atoi(value().c_str());
        } else if (a == "--auth") {
            const std::string v = value();
            const auto colon = v.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "tavo-proxy: --auth takes USER:PASS\n");
                return 2;
            }
            Apply(g_settings, "auth", v.substr(0, colon), v.substr(colon + 1));
        } else if (a == "--fault") {
            const std::string name = value();
            if (auto error = Apply(g_settings, "fault", name, "")) {
                std::fprintf(stderr, "tavo-proxy: %s\n", error->c_str());
                return 2;
            }
        } else if (a == "--slow") {
            g_settings.slowMs = std::atoi(value().c_str());
        } else if (a == "--method") {
            g_settings.method = std::atoi(value().c_str());
        } else if (a == "--handshake-timeout") {
            g_handshakeTimeoutMs = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--max-connections") {
            g_maxConnections = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--verbose") {
            g_verbose = true;
        } else {
            std::fprintf(stderr, "tavo-proxy: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof(sa);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        std::perror("tavo-proxy: cannot listen");
        return 1;
    }
    std::printf("tavo-proxy listening on 127.0.0.1:%d\n", ntohs(sa.sin_port));
    std::fflush(stdout);
    std::thread(ReadCommands).detach();
    int pauseMs = 0;
    for (;;) {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Nothing can be accepted until something is freed: trying again at once would
                // only spin.
                pauseMs = pauseMs ? std::min(2 * pauseMs, 1000) : 10;
                Log("accept failed: %s; next try in %d ms", std::strerror(errno), pauseMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            continue;
        }
        pauseMs = 0;
        unsigned long long id = 0;
        if (!AdmitConnection(fd, &id)) {
            Log("%d connections are open already: a new one is closed", g_maxConnections);
            ::close(fd);
            continue;
        }
        std::thread(Serve, fd, id).detach();
    }
}
