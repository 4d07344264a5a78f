// Helpers of the network tests: tool processes on run-time ports, the day's log file, and
// waiting for WM_SOCKET_PACKET on the test thread without sleeping.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "net/PacketSocket.h"
#include "platform/win/winsock.h"
#include "tests/platform/process_end.h"
#include "tests/platform/test_limit.h"

// A tool started as a child process with pipes on its standard input and output. It dies with
// the test's thread that started it (parent-death signal) and is ended by its process id when
// this object goes. It is started without a fork of the test's process: a forked child of a
// process with other threads may wait for ever on a lock that one of them held.
// The waits below that fail write what they saw of the child on the standard error, which a
// failed test's output shows: which wait, the child's state (running, its exit status or
// signal), whether its output has ended, and the last line read from it. Like every wait of
// these helpers, they end before the test's time-out (WithinTestLimit).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Before Start: the child's standard error goes to the same pipe as its output, and it may
    // open at most `files` files (0: no limit of its own).
    void SetErrorsToOutput() { m_errorsToOutput = true; }
    // Before Start: the child's standard error goes to a pipe of its own (ErrorFd).
    void SetErrorsToPipe() { m_errorsToPipe = true; }
    void SetFileLimit(int files) { m_fileLimit = files; }

    // Starts args[0] (a path, or a name found on PATH) with the arguments args.
    bool Start(const std::vector<std::string>& args);
    // One line of the child's output (without the line end); empty after timeoutMs.
    std::string ReadLine(int timeoutMs);
    // Reads lines until one holds `text`; false when none has within timeoutMs.
    bool WaitForLine(const std::string& text, int timeoutMs);
    bool WriteLine(const std::string& line);
    // Starts the tool and reads "... listening on 127.0.0.1:PORT"; the port, or 0.
    int StartListening(const std::vector<std::string>& args);
    // Writes a command line and waits for its "ok".
    bool Command(const std::string& line);
    // Ends the child (SIGTERM; SIGKILL when it has not ended kStopMs later) and closes the pipes.
    void Stop();
    static constexpr int kStopMs = 20000;
    pid_t Pid() const { return m_pid; }
    // The pipe of the child's output, for waiting on several children at once (-1 before Start).
    int OutputFd() const { return m_out; }
    // The pipe of the child's standard error with SetErrorsToPipe, and of its input.
    int ErrorFd() const { return m_err; }
    int InputFd() const { return m_in; }
    // The child's output has ended (read to its end).
    bool OutputEnded() const { return m_ended; }
    // "not started", "running as NAME" (the process's name: the test's own until the child
    // has reached its program), "exited with status N" or "ended by signal N (NAME)"; an
    // ended child is reaped.
    const std::string& State();
    // What a failure's message says of the child: its program, state, output and last line.
    std::string Seen();

private:
    void Ended(int status);
    // Writes a failed wait and what was seen on the standard error.
    void Report(const std::string& what);
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_pending;
    std::string m_program;
    std::string m_state = "not started";
    std::string m_lastLine;  // the last line ReadLine gave that was not empty
    bool m_errorsToOutput = false;
    bool m_errorsToPipe = false;
    bool m_ended = false;  // the child's output has ended
    int m_fileLimit = 0;
};

// Opens the library's log under a name of its own for one test and reads it back.
class LogCapture {
public:
    explicit LogCapture(const char* name);
    ~LogCapture();
    std::string Text() const;
    bool Contains(const char* text) const { return Text().find(text) != std::string::npos; }

private:
    std::string m_path;
};

// A received WM_SOCKET_PACKET, taken over from its records.
struct Packet {
    PacketEnvelope env{};
    int id = 0;
    std::vector<unsigned char> data;
};

// Waits up to timeoutMs for the next WM_SOCKET_PACKET of the calling thread's queue (other
// messages are dispatched); false on time-out.
bool WaitPacket(Packet* packet, int timeoutMs);
// Drops every WM_SOCKET_PACKET waiting in the calling thread's queue.
void DrainPackets();

// A request: header id, optional body; the reply's data in *reply.
BOOL Request(CPacketSocket& socket, int id, const std::vector<unsigned char>& body, int timeoutMs,
             PacketMessage* reply, int* timedOut, BOOL wantReply = TRUE, int cipher = 0,
             int compression = 0, int checksum = 1);
std::vector<unsigned char> Pattern(std::size_t n, unsigned seed);
std::vector<unsigned char> Words(std::initializer_list<std::int32_t> words);

// A socket bound to a loopback port chosen at run time (*port; 0 when binding failed), not
// listening yet.
SOCKET BindLoopback(int* port);

// A loopback port where nothing listens and nothing else can start listening while it is
// held: a socket bound to it without listen. Connections to it are refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    int Port() const { return m_port; }

private:
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
};

// The program's AES-128 key.
extern const unsigned char kTestKey[16];

// The sockets of a test thread: WSAStartup, the socket window class, and a queue on the calling
// thread that takes WM_SOCKET_PACKET. StopSockets drops the packets left and ends the sockets.
void StartSockets();
void StopSockets();

// ---- Plain sockets that speak the framing by hand ----
// A plain socket connected to a loopback port; INVALID_SOCKET when the connection fails.
SOCKET ConnectRaw(int port);
// Reads n bytes from a plain socket, waiting at most timeoutMs for each piece.
bool ReadExactly(SOCKET s, unsigned char* out, int n, int timeoutMs);
// Plain connections to a port, held until Close or the end of the object (a tool that accepts
// them all runs out of file handles).
class HeldConnections {
public:
    HeldConnections(int port, int count);
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;
    ~HeldConnections() { Close(); }
    bool AllOpen() const { return m_allOpen; }
    void Close();

private:
    std::vector<SOCKET> m_sockets;
    bool m_allOpen = true;
};
// Writes all the bytes (blocking).
bool SendBytes(SOCKET s, const std::vector<unsigned char>& bytes);
// Reads and drops whatever comes until the peer ends the connection; false when it has not
// ended it within timeoutMs.
bool WaitClosedByPeer(SOCKET s, int timeoutMs);
// The greeting as the connecting side sends it: [21][the text and its zero].
std::vector<unsigned char> GreetingBytes();
// The frames of one message (part type 1, AES-128 with the program's key, CRC on) under the
// given message id, each [length][part header][chunk].
std::vector<std::vector<unsigned char>> MessageFrames(int id,
                                                      const std::vector<unsigned char>& body,
                                                      int messageId, bool responseWanted);
