// The network library's TCP connection. One object holds one socket and serves one connection:
// its own worker thread with a hidden window receives the socket's events, cuts the byte
// stream into frames, reassembles messages and hands each complete message to the owner as a
// pair of heap records in a WM_SOCKET_PACKET message. Sending is synchronous in the caller's
// thread, which may wait, with a time-out, for the response the peer sends back under the same
// message id.
#pragma once

#include <cstdint>

#include "net/ByteBuffer.h"
#include "net/PacketFormat.h"
#include "platform/win/win.h"
#include "platform/win/winsock.h"

// wParam = new PacketEnvelope, lParam = new PacketMessage; the receiver frees both
// (FreeMessageData, then delete each record).
constexpr UINT WM_SOCKET_PACKET = WM_USER + 1001;
// Socket events of WSAAsyncSelect to the worker: wParam = socket, lParam = event | error << 16.
constexpr UINT WM_SOCKET_EVENT = 0x2B11;
constexpr UINT WM_SOCKET_THREAD_READY = 0x2B12;

// The hidden window class of the worker threads.
extern const char SOCKET_WINDOW_CLASS[];

BOOL RegisterSocketWindowClass();
void UnregisterSocketWindowClass();
// The process-wide connection-id counter, incremented atomically; the first id is 1.
int NewConnectionId();
// "%s:%d" of host (an absent host gives an empty host part) and port.
CString MakePeerKey(const char* host, int port);
// IPv4 address and port (network order) of host, read as a dotted address or looked up by
// name; an empty host gives INADDR_ANY. A name that cannot be resolved sets WSAEINVAL.
BOOL ResolveAddress(const char* host, int port, sockaddr_in* out);
// -1 for an invalid or unconnected socket; otherwise the seconds it has been connected (1
// where that cannot be asked).
int SocketConnectTime(SOCKET s);
BOOL IsSocketConnected(SOCKET s);

// One peer of a connection (a client connection has one).
struct PeerRecord {
    volatile LONG closing = 0;  // above 0: being closed, no new sends
    HANDLE responseEvent = nullptr;
    PacketMessage response{};     // the last complete response (data owned here)
    std::int32_t responseId = 0;  // the message id that response answers
    CRITICAL_SECTION lockA;       // guards the response
    CByteBuffer receiveBuffer;    // received bytes not yet cut into frames
    CByteBuffer reassembly;       // the message being reassembled
    std::int32_t currentMessageId = 0;
    std::int32_t lastPartIndex = 0;
    CRITICAL_SECTION lockB;  // guards the response buffer and the two response counters
    CByteBuffer responseBuffer;
    std::int32_t expectedResponseId = 0;
    std::int32_t responsePartsReceived = 0;
    volatile LONG nextMessageId = 0;  // last message id used (pre-incremented)
    volatile LONG nextSequence = 0;   // last part sequence number used (pre-incremented)
    // The message id of the awaited response that can no longer come (its parts were out of
    // step or it failed to decode); under lock A, with the response event signalled.
    std::int32_t failedResponseId = 0;
};

class CPacketSocket {
public:
    CPacketSocket(const unsigned char* key, int keyBits, int cipherFlags, int compressionFlags,
                  int checksum, int maxChunk);
    CPacketSocket(const CPacketSocket&) = delete;
    CPacketSocket& operator=(const CPacketSocket&) = delete;
    virtual ~CPacketSocket();

    virtual BOOL Create(const char* host, int port, int connectTimeoutSeconds, HWND notifyWnd,
                        DWORD notifyThreadId, int mode, const void* greeting, int greetingLength,
                        int greetingTimeoutMs, int spare);
    // Stops the worker, closes the socket and releases the peers; the object can be opened
    // again. Not to be called from the worker thread (its owner closes on GN_SOCKET_CLOSED).
    virtual void Close();
    virtual BOOL Attach(SOCKET s, HWND notifyWnd, DWORD notifyThreadId, int mode,
                        const void* greeting, int greetingLength, int greetingTimeoutMs,
                        const char* host, int port, int connectTimeoutSeconds);
    // Sends msg; when env asks for a response, waits up to timeoutMs for the response under
    // the same message id and moves it into *response (the caller then owns its data).
    // Cipher and compression flags of 0 take the connection's own settings.
    // Threads may call it at once: each message goes out whole, and one request at a time waits
    // for its response (the others wait their turn within their own time-outs). A request
    // fails at once, with *timedOut 0 and GetLastFailure telling why, when the connection is
    // closed or broken meanwhile or its response cannot be read.
    virtual BOOL Transact(PacketEnvelope* env, PacketMessage* msg, PacketMessage* response,
                          int* timedOut, int timeoutMs, int cipherFlags, int compressionFlags,
                          int checksum, const char* host, int port);
    virtual SOCKET GetSocket();
    virtual int GetId();
    virtual void SetId(int id);
    virtual BOOL IsConnected();
    virtual BOOL SetCodecParams(const unsigned char* key, int keyBits, int cipherFlags,
                                int compressionFlags);
    virtual BOOL Open(SOCKET s, HWND notifyWnd, DWORD notifyThreadId, int mode,
                      const void* greeting, int greetingLength, int greetingTimeoutMs,
                      const char* host, int port, int connectTimeoutSeconds, BOOL alreadyConnected);
    virtual void MarkPeersClosing();
    virtual void FreePeers();
    virtual BOOL AddPeer(const char* host, int port);
    virtual PeerRecord* LookupPeer(const char* host, int port, CString& key);
    virtual PeerRecord* GetFirstPeer(CString& key);
    virtual void SetPeer(const char* host, int port, PeerRecord* peer);
    virtual SOCKET CreateSocket();
    virtual BOOL ConnectSocket(const char* host, int port, int timeoutSeconds,
                               BOOL alreadyConnected);
    virtual BOOL BindSocket(const char* host, int port);
    virtual HWND CreateNotifyWindow();
    // Waits for the new worker to say it is ready (its queue, window and socket events set up);
    // FALSE when it could not be.
    virtual BOOL WaitThreadReady(DWORD threadId);
    virtual DWORD ThreadMain();
    // frame points at the part header; length is the frame's length word.
    virtual BOOL ValidateFrame(const unsigned char* frame, std::int32_t length, PeerRecord* peer);
    virtual BOOL HandleFrame(const unsigned char* frame, std::int32_t length, PeerRecord* peer);
    virtual BOOL DeliverMessage(const unsigned char* data, int size, PeerRecord* peer);
    virtual BOOL DeliverResponse(const unsigned char* data, int size, PeerRecord* peer);
    virtual BOOL OnError();
    virtual BOOL OnClose();
    virtual BOOL OnReceive();
    virtual BOOL OnSend();
    virtual BOOL SendParts(CByteBuffer& items, int responseWanted, int checksum, const char* host,
                           int port);
    virtual BOOL SendPart(const unsigned char* chunk, int length, PartHeader* header, int checksum,
                          const char* host, int port);
    virtual BOOL SendRaw(const void* data, int length, const char* host, int port);
    virtual int Recv(SOCKET s, void* buffer, int length, const char* host, int* port);
    virtual int Send(SOCKET s, const void* buffer, int length, const char* host, int port);
    virtual std::uint32_t ReceiveAll(CMapStringToPtr& touched);
    virtual std::uint32_t SendAll(CByteBuffer& data, const char* host, int port);
    virtual int GetRecvBlockSize();
    virtual int OnRawData(PeerRecord* peer, const unsigned char* data, int length);
    virtual void ExpectResponse(int messageId, PeerRecord* peer);
    virtual void GetResponseState(int* expectedId, int* partsReceived, PeerRecord* peer);
    virtual BOOL AppendPart(CByteBuffer& target, const unsigned char* frame, PartHeader* header);
    virtual BOOL WaitGreeting(int timeoutMs, const char* host, int port);
    virtual int OnGreeting(PeerRecord* peer);
    virtual int SplitChunks(CByteBuffer& src, CByteBuffer& items, int maxChunk);
    virtual int JoinChunks(CByteBuffer& items, CByteBuffer& dst, int maxChunk);

    // Codec settings, for derived connections that encode on their own.
    const unsigned char* GetKey() const { return m_key; }
    int GetKeyBits() const { return m_keyBits; }
    int GetCipherFlags() const { return m_cipherFlags; }
    int GetCompressionFlags() const { return m_compressionFlags; }
    int GetMaxChunk() const { return m_maxChunk; }
    int GetMode() const { return m_mode; }
    DWORD GetWorkerThreadId() const { return m_threadId; }
    // What went wrong last on this connection: why the last request failed, why the connection
    // broke, or the last error found in the received bytes ("" when nothing did).
    CString GetLastFailure();
    // Whether the connection is gone: closed by the peer, a socket error, a stream out of step,
    // a write that did not go out whole, or Close. Nothing more is sent on it.
    BOOL IsBroken();

protected:
    // Records what went wrong (also written to the log) for GetLastFailure.
    void SetFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The connection is gone: records why, wakes every waiting request with a failure and
    // refuses further sends; with shut, the socket is shut down too, so that the peer sees an
    // end rather than a stream out of step (the worker then reports GN_SOCKET_CLOSED).
    void Break(BOOL shut, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The peer's first bytes must be this greeting (the program's own when none is given),
    // checked as they come and dropped; frames follow it. Open calls it on the accepting side.
    void ExpectGreeting(const void* greeting, int length);
    // Held by whoever writes a message, so that the frames of two messages never interleave.
    CRITICAL_SECTION m_sendLock;

private:
    static unsigned WINAPI ThreadProc(void* self);
    // A response part, under the peer's lock B.
    BOOL HandleResponsePart(const unsigned char* frame, PartHeader& h, PeerRecord* peer);
    // Takes the peer's greeting off the front of its receive buffer once it is all there.
    BOOL TakeGreeting(PeerRecord* peer, BOOL* taken);
    void PostPacket(PacketEnvelope* env, PacketMessage* msg);
    // Tells the owner GN_SOCKET_ERROR or GN_SOCKET_CLOSED (no data, message id 0).
    void PostLocal(int code);
    void ReleasePeer(PeerRecord* peer);
    // Ends the wait for the awaited response `id` with a failure (lock B held by the caller).
    void FailResponse(PeerRecord* peer, std::int32_t id);
    // Waits for the response of message `id`; TRUE with *response filled when it came.
    BOOL WaitResponse(PeerRecord* peer, std::int32_t id, PacketMessage* response, int* timedOut,
                      int timeoutMs, DWORD start);

    SOCKET m_socket = INVALID_SOCKET;
    volatile LONG m_id = 0;
    const unsigned char* m_key;  // borrowed
    int m_keyBits;
    int m_cipherFlags;
    int m_compressionFlags;
    int m_checksum;
    int m_maxChunk;
    int m_mode = 0;
    HWND m_notifyWnd = nullptr;
    DWORD m_notifyThreadId = 0;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_canSendEvent = nullptr;
    HWND m_window = nullptr;
    HANDLE m_threadReadyEvent = nullptr;  // manual reset: the worker is ready, or has failed
    volatile LONG m_workerFailed = 0;     // the worker could not watch its socket
    std::uint32_t m_bytesReceived = 0;
    std::uint32_t m_receiveEvents = 0;
    CRITICAL_SECTION m_lock;  // over the peer table
    CMapStringToPtr m_peers{10};
    volatile LONG m_transactions = 0;
    BOOL m_greetingPending = FALSE;   // accepting side: the peer's greeting is still to come
    CByteBuffer m_greeting;           // accepting side: the greeting bytes expected
    BOOL m_receiveRoundFull = FALSE;  // ReceiveAll stopped at its bound, not at an empty socket
    HANDLE m_brokenEvent = nullptr;   // manual reset: the connection is gone
    HANDLE m_slotEvent = nullptr;     // auto reset: free while no request awaits its response
    CRITICAL_SECTION m_failureLock;   // over m_failure
    CString m_failure;
};
