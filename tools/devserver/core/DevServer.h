// The local game server's transport: a loopback listener whose connections are packet
// connections on their accepting side (the same framing, layers, CRC and key handling as the
// client), a dispatch thread that hands each received message to a request handler and sends
// its reply back under the request's message id, pushes of unsolicited messages, and fault
// injection for tests.
#pragma once

#include <cstdint>
#include <map>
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

// One accepted client.
class CDevConnection : public CPacketSocket {
public:
    CDevConnection(const unsigned char* key, int keyBits, int cipherFlags, int compressionFlags);
    // A response (part type 2) under the request's message id.
    BOOL SendResponse(int messageId, const PacketMessage& msg, DevFault fault);
    // An unsolicited message (part type 1) under this side's next message id.
    BOOL SendPush(const PacketMessage& msg);
    std::uint32_t SendAll(CByteBuffer& data, const char* host, int port) override;

private:
    volatile LONG m_frameFault = 0;  // a DevFault for the next frame written
};

class CDevServer {
public:
    struct Options {
        int port = 0;  // 0: chosen at run time
        int cipherFlags = CODEC_AES;
        int compressionFlags = 0;
        int greetingTimeoutMs = 10000;
        DevFaultSetting fault;
        bool verbose = false;  // one line per message on standard error
    };

    explicit CDevServer(IRequestHandler* handler);
    ~CDevServer();

    // Listens on 127.0.0.1 and starts the dispatch thread; false when it cannot listen.
    bool Start(const Options& options);
    void Stop();
    int GetPort() const { return m_port; }

    void SetFault(const DevFaultSetting& fault);
    // For a request handler, on the dispatch thread while it handles a request: the reply it
    // returns goes out ms milliseconds late (a timer; nothing blocks), in place of the fault
    // switch's setting for that reply.
    void DelayReply(int ms) { m_replyDelayMs = ms > 0 ? ms : 1; }
    // Sends an unsolicited message to one connection (0: all); from any thread.
    void Push(int connectionId, int id, const void* data, int length);
    // Closes one connection (0: all); from any thread.
    void CloseConnection(int connectionId);
    // Number of clients connected now.
    int GetConnectionCount();

    static const unsigned char* Key();

private:
    struct Held {
        int messageId;
        PacketMessage reply;
    };
    struct Client {
        CDevConnection* connection = nullptr;
        std::vector<Held> held;  // responses kept back by the Late fault
    };
    struct Delayed {
        int connectionId;
        int messageId;
        PacketMessage reply;
    };

    static unsigned WINAPI ThreadProc(void* self);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    void Accept();
    // The first bytes (or the end) of an accepted client that has not greeted yet.
    void OnFirstBytes(SOCKET s, int event, int error);
    void OnPacket(PacketEnvelope* env, PacketMessage* msg);
    void Reply(int connectionId, int messageId, PacketMessage& reply);
    void SendNow(int connectionId, int messageId, const PacketMessage& reply, DevFault fault);
    void Drop(int connectionId);
    void PushNow(int connectionId, int id, const unsigned char* data, int length);
    DevFaultSetting TakeFault();
    void OnTimer(UINT_PTR timerId);

    IRequestHandler* m_handler;
    Options m_options;
    int m_port = 0;
    SOCKET m_listener = INVALID_SOCKET;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_started = nullptr;
    HWND m_window = nullptr;
    bool m_ok = false;
    CRITICAL_SECTION m_lock;  // over m_options.fault and m_count
    std::map<int, Client> m_clients;
    std::vector<SOCKET> m_silent;  // accepted under NoGreet, never served
    // Accepted clients whose greeting has not begun, by the timer of their greeting time-out.
    std::map<UINT_PTR, SOCKET> m_waiting;
    std::map<UINT_PTR, Delayed> m_delayed;
    UINT_PTR m_nextTimer = 1;
    volatile LONG m_count = 0;
    int m_replyDelayMs = 0;  // set by DelayReply for the reply being made
};
