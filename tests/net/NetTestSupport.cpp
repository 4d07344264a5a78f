/*
 * Runs tools as child processes, reads back the log, and drives sockets through the packet library
 * or as plain bytes. ReadLine alone reads a child's output pipe; the waits for a line, a port or
 * an "ok" are built on it and describe the child through Report when they fail. StartSockets must
 * run on the thread that later calls WaitPacket, because packets arrive in that thread's message
 * queue. GreetingBytes and MessageFrames build the bytes that SendBytes can put on a socket from
 * ConnectRaw.
 */
#include "tests/net/NetTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "net/FileLog.h"
#include "net/NetUtil.h"
#include "net/PacketCodec.h"
#include "platform/win/spawn.h"

const unsigned char kTestKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                    0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    m_program = args[0];
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile. An inherited copy
    // of a write end would keep its reader from seeing the end of the stream.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    int err[2] = {-1, -1};
    if (m_errorsToPipe && pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        return false;
    }
    // Started without a fork of this process (its other threads may hold locks that a forked
    // child would wait on for ever): what the child needs before the tool runs, the
    // parent-death signal and the file limit, is done by small programs of the system that
    // then start the tool in their place, with the same process id.
    std::vector<std::string> argv{"setpriv", "--pdeathsig", "TERM", "--"};
    // With a limit of 64 the command becomes: setpriv --pdeathsig TERM -- prlimit --nofile=64:64
    // -- tool arguments. Each "--" ends the options of the helper before it, so the tool's own
    // options are not taken for the helper's.
    if (m_fileLimit > 0) {
        const std::string limit = std::to_string(m_fileLimit);
        argv.insert(argv.end(), {"prlimit", "--nofile=" + limit + ":" + limit, "--"});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    tavo::win::ChildStdio stdio{in[0], out[1], -1};
    if (m_errorsToOutput) stdio.err = out[1];
    // Assigned last, so a pipe of its own wins when both error settings were made.
    if (m_errorsToPipe) stdio.err = err[1];
    pid_t pid = -1;
    const int rc =
        tavo::win::SpawnProgram(argv[0], argv, tavo::win::ProcessEnvironment(), "", stdio, &pid);
    // The child's ends are closed here whether or not the start worked. While this process held
    // the write end of the output, ReadLine could not see the output end. The other ends go into
    // the members even after a failure, and Stop closes them.
    close(in[0]);
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    if (rc != 0) {
        m_state = std::string("could not be started: ") + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    m_state = "running";
    return true;
}

// Gives a line already in m_pending before it waits for more. The time limit holds for each wait,
// not for the whole line, and text without a line end stays in m_pending for the next call. An
// empty result can mean a time-out, the end of the output or a blank line; only m_ended tells the
// end apart.
std::string ChildProcess::ReadLine(int timeoutMs) {
    for (;;) {
        const auto end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (!line.empty()) m_lastLine = line;
            return line;
        }
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, WithinTestLimit(timeoutMs)) <= 0) return "";
        char buffer[512];
        const ssize_t n = read(m_out, buffer, sizeof(buffer));
        if (n <= 0) {
            m_ended = true;
            return "";
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::WaitForLine(const std::string& text, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD elapsed = GetTickCount() - start;
        // ReadLine sets m_ended only when no whole line is left in m_pending, so giving up on it
        // skips no line.
        if (elapsed >= static_cast<DWORD>(timeoutMs) || m_ended) {
            Report("gave no line holding \"" + text + "\" within " + std::to_string(timeoutMs) +
                   " ms");
            return false;
        }
        const std::string line =
            ReadLine(static_cast<int>(static_cast<DWORD>(timeoutMs) - elapsed));
        if (line.find(text) != std::string::npos) return true;
    }
}

bool ChildProcess::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    // A partial write counts as a failure, since the child would then have no complete line.
    return write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int ChildProcess::StartListening(const std::vector<std::string>& args) {
    if (!Start(args)) {
        Report("gave no port");
        return 0;
    }
    const std::string line = ReadLine(60000);
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) {
        Report("gave no port within 60 s (its first line: \"" + line + "\")");
        return 0;
    }
    return std::atoi(line.c_str() + colon + 1);
}

bool ChildProcess::Command(const std::string& line) {
    if (!WriteLine(line)) {
        Report("took no command \"" + line + "\"");
        return false;
    }
    // Takes the next line as the answer, so earlier output must have been read first. An answer
    // other than "ok" gives false without a report.
    const std::string answer = ReadLine(10000);
    if (answer.empty()) Report("gave no answer to \"" + line + "\" within 10 s");
    return answer == "ok";
}

const std::string& ChildProcess::State() {
    int status = 0;
    // WNOHANG makes this a look and not a wait. A child that has ended is reaped here, and Ended
    // then clears m_pid, so that no later signal goes to a process id the system may have given to
    // another process.
    if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        Ended(status);
    } else if (m_pid > 0) {
        // The name it runs as: the test's own while it has not reached its program.
        std::ifstream comm("/proc/" + std::to_string(m_pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        m_state = "running as " + name;
    }
    return m_state;
}

void ChildProcess::Ended(int status) {
    m_pid = -1;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        m_state = "ended by signal " + std::to_string(signal) + " (" + sigabbrev_np(signal) + ")";
    } else {
        m_state = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
}

std::string ChildProcess::Seen() {
    if (m_program.empty()) return "not started";
    // For a bare name rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name;
    // "/usr/bin/tool" gives "tool".
    std::string seen = m_program.substr(m_program.rfind('/') + 1);
    // The process id is added before State() runs, because State() sets m_pid to -1 when it finds
    // the child ended.
    seen += m_pid > 0 ? " (pid " + std::to_string(m_pid) + "): " : ": ";
    seen += State() + "; its output ";
    seen += m_ended ? "has ended" : "is open";
    seen += m_lastLine.empty() ? "; no line read" : "; its last line read: \"" + m_lastLine + "\"";
    return seen;
}

void ChildProcess::Report(const std::string& what) {
    std::fprintf(stderr, "a child %s; %s\n", what.c_str(), Seen().c_str());
}

void ChildProcess::Stop() {
    // Reaps a child that has already ended, so that no signal is sent for it.
    State();
    // A copy is needed: Report calls State, which may reap the killed child and clear m_pid. The
    // waitpid below then fails and the state already recorded stays.
    if (const pid_t pid = m_pid; pid > 0) {
        kill(pid, SIGTERM);
        const int waitMs = WithinTestLimit(kStopMs);
        if (!WaitForProcessEnd(pid, waitMs)) {
            kill(pid, SIGKILL);
            Report("did not end within " + std::to_string(waitMs) + " ms of SIGTERM: killed");
        }
        int status = 0;
        if (waitpid(pid, &status, 0) == pid) Ended(status);
        m_pid = -1;
    }
    for (int fd : {m_in, m_out, m_err})
        if (fd >= 0) close(fd);
    m_in = m_out = m_err = -1;
}

LogCapture::LogCapture(const char* name) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char dir[MAX_PATH];
    GetModuleDirectory(dir);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    m_path = std::string(dir) + "\\" + name + date + ".log";
    // A file left from an earlier run on the same day would mix its lines into Text(), so it goes
    // before the log is opened.
    DeleteFile(m_path.c_str());
    // Zero flags keep those set by an earlier FileLogInit, or the defaults in a fresh process.
    FileLogInit(name, 0);
}

LogCapture::~LogCapture() {
    FileLogTerm();
    DeleteFile(m_path.c_str());
}

std::string LogCapture::Text() const {
    std::string text;
    FILE* f = FOpen(m_path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

SOCKET BindLoopback(int* port) {
    *port = 0;
    // The address keeps port 0, which asks the system for a free port; getsockname then tells
    // which one it chose. The caller owns the socket and must close it even when *port stayed 0.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (s != INVALID_SOCKET &&
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        *port = ntohs(address.sin_port);
    }
    return s;
}

ClosedPort::ClosedPort() {
    m_socket = BindLoopback(&m_port);
}

ClosedPort::~ClosedPort() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
}

bool WaitPacket(Packet* packet, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        // The queue is emptied before the time is checked, so a limit of 0 still takes a waiting
        // packet. DrainPackets relies on this.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_SOCKET_PACKET) {
                auto* env = reinterpret_cast<PacketEnvelope*>(msg.wParam);
                auto* m = reinterpret_cast<PacketMessage*>(msg.lParam);
                // The message carries pointers to two records that the receiver owns. Their
                // contents are copied first, then the data and both records are freed; a packet
                // without data gives an empty vector.
                packet->env = *env;
                packet->id = m->header.id;
                packet->data.assign(m->data, m->data + (m->data ? m->length : 0));
                FreeMessageData(m);
                delete m;
                delete env;
                return true;
            }
            DispatchMessage(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(timeoutMs)) return false;
        // With no handles to wait for, only new input or the end of the remaining time wakes the
        // thread. Messages that are not packets do not extend the limit.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeoutMs) - elapsed,
                                  QS_ALLINPUT);
    }
}

void DrainPackets() {
    Packet p;
    while (WaitPacket(&p, 0)) {
    }
}

BOOL Request(CPacketSocket& socket, int id, const std::vector<unsigned char>& body, int timeoutMs,
             PacketMessage* reply, int* timedOut, BOOL wantReply, int cipher, int compression,
             int checksum) {
    PacketEnvelope env{socket.GetSocket(), 0, wantReply, 0, {0, 0}};
    PacketMessage msg{};
    msg.header.id = id;
    msg.length = static_cast<std::int32_t>(body.size());
    // The message borrows the storage of body, which must stay unchanged until Transact returns.
    // The cast is there because the field is not const.
    msg.data = const_cast<unsigned char*>(body.data());
    return socket.Transact(&env, &msg, reply, timedOut, timeoutMs, cipher, compression, checksum,
                           nullptr, 0);
}

std::vector<unsigned char> Pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    // The same seed gives the same bytes, and a shorter pattern is the start of a longer one. Seed
    // 0 starts at x = 1; the first step gives 0x41C67EA6, whose bits 16 to 23 make the byte 0xC6.
    // The low bits are passed over because they repeat after few steps in such a generator.
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return v;
}

std::vector<unsigned char> Words(std::initializer_list<std::int32_t> words) {
    std::vector<unsigned char> v;
    for (auto w : words) {
        unsigned char b[4];
        StoreLe32(b, w);
        v.insert(v.end(), b, b + 4);
    }
    return v;
}

SOCKET ConnectRaw(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool ReadExactly(SOCKET s, unsigned char* out, int n, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    while (n > 0) {
        // select overwrites the set, so it is filled again for each piece. A limit of 2500 ms
        // becomes 2 s and 500000 µs. On failure, out may already hold the first pieces.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return false;
        const int got = recv(s, reinterpret_cast<char*>(out), n, 0);
        if (got <= 0) return false;
        out += got;
        n -= got;
    }
    return true;
}

bool SendBytes(SOCKET s, const std::vector<unsigned char>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(s, reinterpret_cast<const char*>(bytes.data() + sent),
                           static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool WaitClosedByPeer(SOCKET s, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const DWORD start = GetTickCount();
    char buffer[65536];
    for (;;) {
        // The limit covers the whole wait: a peer that keeps sending does not extend it.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(timeoutMs)) return false;
        const DWORD left = static_cast<DWORD>(timeoutMs) - elapsed;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return false;
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (recv(s, buffer, sizeof(buffer), 0) <= 0) return true;
    }
}

std::vector<unsigned char> GreetingBytes() {
    std::vector<unsigned char> bytes = Words({GREETING_LENGTH});
    bytes.insert(bytes.end(), GREETING_TEXT, GREETING_TEXT + GREETING_LENGTH);
    return bytes;
}

std::vector<std::vector<unsigned char>> MessageFrames(int id,
                                                      const std::vector<unsigned char>& body,
                                                      int messageId, bool responseWanted) {
    PacketMessage message{};
    message.header.id = id;
    message.length = static_cast<std::int32_t>(body.size());
    message.data = const_cast<unsigned char*>(body.data());
    CByteBuffer data, items;
    SerializeMessage(message, data);
    CPacketCodec codec(kTestKey, 128, CODEC_AES, 0);
    // The whole message goes through the codec before it is split, so a receiver has to join the
    // chunks before decoding them.
    codec.Process(data, 1);
    SplitIntoChunks(data, items, MAX_CHUNK_SIZE);
    std::vector<std::vector<unsigned char>> frames;
    PartHeader h{};
    h.type = PART_MESSAGE;
    h.messageId = messageId;
    h.responseWanted = responseWanted ? 1 : 0;
    std::uint32_t offset = 0;
    // items holds [length][chunk] one after another, and the loop stops when no more than a length
    // field could be left.
    while (items.GetSize() - offset > 4) {
        const std::int32_t n = LoadLe32(items.GetAt(offset));
        // Both numbers go up together and are equal in each frame: 1, 2, 3 and so on.
        h.sequence = h.partIndex + 1;
        ++h.partIndex;
        // Fewer than 5 bytes after this chunk means no further one. With chunks of 100 and 40
        // bytes items holds 148: at offset 0, 44 bytes remain and the flag is 0; at offset 104,
        // none remain and it is 1.
        h.lastPart = items.GetSize() - offset - 4 - static_cast<std::uint32_t>(n) < 5 ? 1 : 0;
        CByteBuffer frame;
        BuildFrame(items.GetAt(offset + 4), n, h, TRUE, frame);
        frames.emplace_back(frame.GetAt(0), frame.GetAt(0) + frame.GetSize());
        offset += 4 + static_cast<std::uint32_t>(n);
    }
    return frames;
}

void StartSockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    RegisterSocketWindowClass();
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread takes WM_SOCKET_PACKET
}

void StopSockets() {
    // Frees the records of packets nobody took, before the socket library is shut down.
    DrainPackets();
    WSACleanup();
}

HeldConnections::HeldConnections(int port, int count) {
    for (int i = 0; i < count; ++i) {
        const SOCKET s = ConnectRaw(port);
        if (s == INVALID_SOCKET) {
            // Stops at the first failure; the connections already made stay open until Close.
            m_allOpen = false;
            return;
        }
        m_sockets.push_back(s);
    }
}

void HeldConnections::Close() {
    for (SOCKET s : m_sockets)
        closesocket(s);
    m_sockets.clear();
}
