// The local game server's transport: a loopback listener whose connections are packet
// connections on their accepting side (the same framing, layers, CRC and key handling as the
// client), a dispatch thread that hands each received message to a request handler and sends
// its reply back under the request's message id, pushes of unsolicited messages, and fault
// injection for tests.
//
// One connection's slowness or badness costs only that connection: each connection receives on
// its own worker thread; the dispatch thread never waits for a client (new clients are taken on
// by an acceptor thread, greetings are checked by the workers, replies go into a bounded queue per
// connection that is written as the socket takes it, connections end on a thread of their own); and
// connections that never greet, stay idle, leave a message or their replies half done, or hold more
// memory than allowed are closed, each with a log line that says why. Past a cap on connections
// held at once, new ones are closed at once, with a log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/PacketCodec.h"
#include "net/PacketSocket.h"

// Faults the server can put into its next responses.
enum class DevFault {
    None,
    Drop,             // the response's first frame is not sent
    Delay,            // the response goes out arg milliseconds late
    FlipBit,          // one bit of the response's first frame is flipped (its CRC fails)
    BadLength,        // the first frame's length field is out of range
    TruncatedLayer,   // the response's cipher layer header is cut short
    CloseMidMessage,  // half of the first frame is sent, then the connection is closed
    NoGreet,          // new connections are accepted and never served
    Twice,            // the response is sent twice
    Late,             // the response is held back and sent just before the next one
};

struct DevFaultSetting {
    DevFault kind = DevFault::None;
    int arg = 0;     // milliseconds for Delay
    int count = -1;  // responses it applies to; -1 = all
};

// Parses "drop", "delay:300", "flip", ... ; false for an unknown name.
bool ParseDevFault(const char* text, DevFaultSetting* out);
const char* DevFaultName(DevFault kind);

// Control messages a client (a test) may send; each is answered with result 10 before it acts.
constexpr int DEV_CTL_SET_FAULT = 990001;        // body: int32 kind, int32 arg, int32 count
constexpr int DEV_CTL_PUSH = 990002;             // body: int32 id, int32 count, int32 size
constexpr int DEV_CTL_CLOSE = 990003;            // the server closes the connection
constexpr int DEV_CTL_PUSH_THEN_REPLY = 990004;  // body as PUSH; pushes before it replies

constexpr int DEV_RESULT_OK = 10;

class CDevServer;

// The protocol on top of the transport.
class IRequestHandler {
public:
    virtual ~IRequestHandler() = default;
    // A message from a client, on the dispatch thread. For a request whose sender waits,
    // fill reply (header id = the result code, data = a new[] block the server frees) and
    // return true: the server sends it under the request's message id.
    virtual bool OnRequest(CDevServer& server, int connectionId, const PacketMessage& request,
                           PacketMessage& reply) = 0;
    virtual void OnConnected(CDevServer& /*server*/, int /*connectionId*/) {}
    virtual void OnDisconnected(CDevServer& /*server*/, int /*connectionId*/) {}
};

// Answers every request with result 10 and the request's own data.
class CEchoHandler : public IRequestHandler {
public:
    bool OnRequest(CDevServer& server, int connectionId, const PacketMessage& request,
                   PacketMessage& reply) override;
};

// One accepted client. Its worker thread receives; what the server sends goes into a queue
// that is written as far as the socket takes it at once, and further whenever the socket can
// take more. Created, used and dropped by CDevServer only.
class CDevConnection : public CPacketSocket {
public:
    CDevConnection(CDevServer& server, const unsigned char* key, int keyBits, int cipherFlags,
                   int compressionFlags);
    ~CDevConnection() override;
    // A response (part type 2) under the request's message id; false when the connection
    // cannot take it (its queue is over its bound, or it is broken: GetLastFailure says why).
    BOOL SendResponse(int messageId, const PacketMessage& msg, DevFault fault);
    // An unsolicited message (part type 1) under this side's next message id.
    BOOL SendPush(const PacketMessage& msg);

    // Frames go into the queue (with the fault of the frame applied); never waits.
    std::uint32_t SendAll(CByteBuffer& data, const char* host, int port) override;
    BOOL OnSend() override;
    BOOL OnReceive() override;
    // The server does not wait for the greeting: the worker checks it and reports it.
    BOOL WaitGreeting(int timeoutMs, const char* host, int port) override;
    // Nor for the new worker to start: what the client sends meanwhile waits in its socket.
    BOOL WaitThreadReady(DWORD threadId) override;
    // The worker waits for Go before it watches its socket.
    DWORD ThreadMain() override;
    // Lets the worker watch its socket (once the dispatch thread knows the connection).
    void Go();
    // Tells the worker to end, without waiting for it (the destructor waits).
    void EndWorker();
    int OnGreeting(PeerRecord* peer) override;
    int OnRawData(PeerRecord* peer, const unsigned char* data, int length) override;
    // Refuses a part that would take the connection or the server past its memory bound.
    BOOL AppendPart(CByteBuffer& target, const unsigned char* frame, PartHeader* header) override;
    // Why it could not take a message: its failure, or else what its socket shows.
    std::string Failure();

private:
    friend class CDevServer;
    // Writes what the socket takes now; the caller holds m_queueLock.
    void Flush();
    void AddHeld(std::int64_t delta);

    CDevServer& m_server;
    HANDLE m_go;                     // manual reset: set by Go
    volatile LONG m_frameFault = 0;  // a DevFault for the next frame written
    CRITICAL_SECTION m_queueLock;    // over the queue and its flags
    std::deque<std::vector<unsigned char>> m_queue;
    std::size_t m_frontSent = 0;  // bytes of the front block already written
    bool m_shutWhenSent = false;  // CloseMidMessage: shut the socket once the queue is out
    bool m_discardSends = false;  // after that, nothing more goes out
    std::atomic<std::uint32_t> m_queued{0};  // bytes in the queue
    std::atomic<std::uint32_t> m_heldIn{0};  // bytes of the message being received
    std::atomic<std::int64_t> m_held{0};     // bytes this connection holds (counted overall)
    // What the dispatch thread's time-outs look at (GetTickCount values).
    std::atomic<bool> m_greeted{false};
    std::atomic<std::uint32_t> m_bytesIn{0};
    std::atomic<bool> m_inboundPending{false};  // part of a frame or message is in
    std::atomic<DWORD> m_lastIn{0};             // last bytes received
    std::atomic<DWORD> m_lastOut{0};            // last bytes written, or the queue filled
};

class CDevServer {
public:
    struct Options {
        int port = 0;  // 0: chosen at run time
        int cipherFlags = CODEC_AES;
        int compressionFlags = 0;
        // How long a new client may take to send its greeting.
        int greetingTimeoutMs = 10000;
        // A greeted connection with nothing received or sent for this long is closed (0: never).
        // The client's keep-alive comes every 60 s.
        int idleTimeoutMs = 300000;
        // A message received in part, or replies queued, that make no progress for this long
        // close the connection.
        int stallTimeoutMs = 30000;
        // Bytes one connection may hold (the message it is sending, the replies it has not
        // read yet), and all connections together.
        std::uint32_t maxConnectionBytes = 32u << 20;
        std::uint64_t maxTotalBytes = 256ull << 20;
        // Connections held at once (from accepting until freed, greeted or not). One more is
        // closed at once and logged. Each costs a thread and a file handle.
        int maxConnections = 4096;
        DevFaultSetting fault;
        bool verbose = false;  // one line per message and connection
        // Where the log lines go (without a line end); standard error when empty. Called on
        // the dispatch thread.
        std::function<void(const char* line)> log;
        // For tests: called on the closer thread once it takes posted messages, before it
        // frees any connection (a test holds the closer back there).
        std::function<void()> closerStarts;
    };

    explicit CDevServer(IRequestHandler* handler);
    ~CDevServer();

    // Listens on 127.0.0.1 and starts the dispatch thread; false when it cannot listen.
    bool Start(const Options& options);
    void Stop();
    int GetPort() const { return m_port; }
    // For tests: the closer thread's handle, signalled once the thread has ended (its queue is
    // gone by then: nothing can be posted to it).
    HANDLE GetCloserThread() const { return m_closer; }

    void SetFault(const DevFaultSetting& fault);
    // For a request handler, on the dispatch thread while it handles a request: the reply it
    // returns goes out ms milliseconds late (a timer; nothing blocks), in place of the fault
    // switch's setting for that reply.
    void DelayReply(int ms) { m_replyDelayMs = ms > 0 ? ms : 1; }
    // Sends an unsolicited message to one connection (0: all); from any thread.
    void Push(int connectionId, int id, const void* data, int length);
    // Closes one connection (0: all); from any thread.
    void CloseConnection(int connectionId);
    // Number of clients connected (and greeted) now.
    int GetConnectionCount();
    // Bytes the connections hold now: messages being received and replies not yet sent.
    std::int64_t GetHeldBytes() const { return m_held.load(); }

    static const unsigned char* Key();

private:
    friend class CDevConnection;
    struct Held {
        int messageId;
        PacketMessage reply;
    };
    struct Client {
        CDevConnection* connection = nullptr;
        DWORD acceptedAt = 0;
        bool greeted = false;
        std::vector<Held> held;  // responses kept back by the Late fault
    };
    struct Delayed {
        int connectionId;
        int messageId;
        PacketMessage reply;
    };
    struct Silent {
        SOCKET socket;
        DWORD acceptedAt;
    };

    static unsigned WINAPI ThreadProc(void* self);
    static unsigned WINAPI CloserProc(void* self);
    static unsigned WINAPI AcceptorProc(void* self);
    void Run();
    // The acceptor thread: takes new clients on and hands them to the dispatch thread.
    void RunAcceptor();
    void Accept();
    // A log line from the acceptor, written by the dispatch thread.
    void LogFromAcceptor(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // On the dispatch thread: a new connection from the acceptor.
    void OnAccepted(CDevConnection* connection);
    void OnGreeted(int connectionId);
    void OnPacket(PacketEnvelope* env, PacketMessage* msg);
    void Reply(int connectionId, int messageId, PacketMessage& reply);
    void SendNow(int connectionId, int messageId, const PacketMessage& reply, DevFault fault);
    // Ends connections (0: all), saying why; error marks a fault of the client (always logged).
    void Drop(int connectionId, const char* reason, bool error);
    // Hands a connection to the closer thread to be closed and freed (from the dispatch thread
    // or the acceptor). Should the closer not take it, it is freed here, never lost, and the
    // log says so.
    void Free(CDevConnection* connection);
    void PushNow(int connectionId, int id, const unsigned char* data, int length);
    DevFaultSetting TakeFault();
    void OnTimer(UINT_PTR timerId);
    // Closes what has stayed silent, idle or half done for too long.
    void Sweep();
    void Log(bool always, const char* format, ...) __attribute__((format(printf, 3, 4)));

    IRequestHandler* m_handler;
    Options m_options;
    int m_port = 0;
    SOCKET m_listener = INVALID_SOCKET;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_started = nullptr;
    HWND m_window = nullptr;
    bool m_ok = false;
    // The closer thread: dropped connections are closed and freed there, so that the dispatch
    // thread never waits for a worker to end.
    HANDLE m_closer = nullptr;
    DWORD m_closerId = 0;
    // The acceptor thread: accepts, makes each connection and starts its worker, so that the
    // dispatch thread only takes the ready connection on.
    HANDLE m_acceptor = nullptr;
    DWORD m_acceptorId = 0;
    HWND m_acceptorWindow = nullptr;
    bool m_acceptorOk = false;  // it watches the listener (set before it says it has started)
    std::atomic<DWORD> m_dispatchThreadId{0};  // while the dispatch thread takes messages
    CRITICAL_SECTION m_lock;                   // over m_options.fault
    std::map<int, Client> m_clients;
    std::vector<Silent> m_silent;  // accepted under NoGreet, never served
    std::map<UINT_PTR, Delayed> m_delayed;
    UINT_PTR m_nextTimer = 1;
    // Accept errors (no file handles, say) are retried after a pause that doubles up to 1 s,
    // rather than at once in a loop (the acceptor's).
    DWORD m_acceptPauseMs = 0;
    volatile LONG m_count = 0;
    std::atomic<int> m_open{0};  // connections made and not yet freed (the cap's count)
    std::atomic<std::int64_t> m_held{0};
    int m_replyDelayMs = 0;  // set by DelayReply for the reply being made
};
