// The client side of SOCKS4, SOCKS4A, SOCKS5 (optionally with user name and password) and
// HTTP CONNECT (optionally with Basic authorisation) over an asynchronous socket, and a
// connect call that blocks, pumping the thread's window messages, until the proxy has opened
// the tunnel or a time-out expires. The connected handle is then handed to a packet
// connection.
#pragma once

#include "platform/win/asyncsocket.h"
#include "platform/win/win.h"

// Proxy types.
constexpr int PROXYTYPE_NOPROXY = 0;
constexpr int PROXYTYPE_SOCKS4 = 1;
constexpr int PROXYTYPE_SOCKS4A = 2;
constexpr int PROXYTYPE_SOCKS5 = 3;
constexpr int PROXYTYPE_HTTP11 = 4;

// Proxy errors (GetProxyError).
constexpr int PROXYERROR_NOERROR = 0;
constexpr int PROXYERROR_NOCONN = 1;           // no connection to the proxy
constexpr int PROXYERROR_REQUESTFAILED = 2;    // a wrong reply, or a request not sent whole
constexpr int PROXYERROR_AUTHTYPEUNKNOWN = 3;  // SOCKS5: wrong version, or no method accepted
constexpr int PROXYERROR_AUTHFAILED = 4;       // SOCKS5: a method other than 00 and 02
constexpr int PROXYERROR_AUTHNOLOGON = 5;      // SOCKS5: user name and password refused
constexpr int PROXYERROR_AUTHREQUIRED = 6;     // SOCKS5: credentials asked for, none set
constexpr int PROXYERROR_CANTRESOLVEHOST = 7;  // SOCKS4: the target name does not resolve

// Pending operations.
constexpr int PROXYOP_NONE = 0;
constexpr int PROXYOP_CONNECT = 1;
constexpr int PROXYOP_BIND = 2;

class CProxySocket : public CAsyncSocket {
public:
    CProxySocket();
    ~CProxySocket() override;

    void Close() override;
    int Receive(void* buffer, int length, int flags = 0) override;
    int Send(const void* buffer, int length, int flags = 0) override;
    void OnReceive(int errorCode) override;
    void OnConnect(int errorCode) override;
    // A close during the handshake fails it.
    void OnClose(int errorCode) override;
    BOOL Connect(const SOCKADDR* address, int length) override;
    BOOL Connect(const char* host, UINT port) override;
    BOOL Accept(CAsyncSocket& connected, SOCKADDR* address = nullptr,
                int* length = nullptr) override;
    virtual BOOL ListenViaProxy(ULONG address);
    virtual BOOL Listen(int backlog = 5);
    virtual void OnProxyOperationFailed(int operation) = 0;
    virtual void OnListenFinished(ULONG address, USHORT port) = 0;

    void SetProxyType(int type) { m_proxyType = type; }
    void SetProxy(int type, const CString& host, int port);
    void SetProxy(int type, const CString& host, int port, const CString& user,
                  const CString& password);
    int GetProxyError() const { return m_error; }
    int GetProxyType() const { return m_proxyType; }
    // Whether the proxy has answered the connect request with success (the tunnel is open).
    BOOL IsTunnelOpen() const { return m_tunnelOpen; }

private:
    // Clears the reply being read.
    void ClearReply();
    // Reads toward `length` bytes of the current reply; TRUE once they are all there.
    // FALSE with *failed clear: more bytes are to come. *failed: the read failed.
    BOOL ReadReply(int length, BOOL* failed);
    // Sends a handshake message whole with the base Send; FALSE otherwise.
    BOOL SendWhole(const void* data, int length);
    BOOL SendFirstMessage();
    BOOL SendSocks5Request();
    // Ends the handshake in failure: error, Close, OnProxyOperationFailed.
    void Fail(int error);
    // The handshake is done: back to a plain socket.
    void Finish();
    // The proxy's reply opened the tunnel: back to a plain socket, and OnSend(0) reports it.
    void TunnelOpened();
    void OnSocks4Reply();
    void OnSocks5Reply();
    void OnHttpReply();

    CString m_targetHost;
    unsigned char* m_reply = nullptr;  // bytes of the current SOCKS reply
    int m_replyLength = 0;             // bytes the current reply must have
    int m_received = 0;                // bytes of it received so far
    CString m_replyText;               // the HTTP reply so far
    int m_step = 0;
    int m_pending = PROXYOP_NONE;
    int m_targetPort = 0;       // network order
    ULONG m_targetAddress = 0;  // network order; 0 when only the name is known
    int m_error = PROXYERROR_NOERROR;
    int m_proxyType = PROXYTYPE_NOPROXY;
    CString m_proxyHost;
    int m_proxyPort = 0;
    CString m_user;
    CString m_password;
    int m_useAuth = 0;
    BOOL m_tunnelOpen = FALSE;
};

class CBlockingProxySocket : public CProxySocket {
public:
    CBlockingProxySocket();
    ~CBlockingProxySocket() override;

    // Signals the wait of ConnectViaProxy once the proxy's reply has opened the tunnel (a
    // plain "writable" notice, however many come, says nothing about the handshake).
    void OnSend(int errorCode) override;
    // Ends the wait of ConnectViaProxy at once with a failure.
    void OnProxyOperationFailed(int operation) override;
    void OnListenFinished(ULONG address, USHORT port) override;
    // Connects to host:port through the proxy; TRUE once the tunnel is open, FALSE when the
    // handshake fails, the thread is told to quit, or timeoutSeconds pass.
    BOOL ConnectViaProxy(const char* host, UINT port, int type, const char* proxyHost,
                         int proxyPort, const char* user, const char* password, int timeoutSeconds,
                         int spare);

private:
    HANDLE m_event = nullptr;  // auto reset
    BOOL m_failed = FALSE;
};
