// MFC's asynchronous socket, headless: a SOCKET whose WSAAsyncSelect events reach virtual
// handlers (OnReceive, OnSend, OnConnect, OnAccept, OnClose) on the thread that created or
// attached it. As in MFC, every thread that has such sockets gets one hidden socket window
// (message-only) whose window procedure finds the object of the SOCKET and calls it; the
// thread must run a message loop (GetMessage/PeekMessage and DispatchMessage).
// Not part of win.h (it includes winsock.h).
#pragma once

#include "platform/win/winsock.h"

// Starts Windows Sockets for the process (WSAStartup of version 2.2) and arranges the matching
// WSACleanup at exit; data, when given, receives the WSAStartup answer. FALSE when sockets
// cannot be started. Calling it again is harmless.
BOOL AfxSocketInit(WSADATA* data = nullptr);

class CAsyncSocket {
public:
    static constexpr long kAllEvents =
        FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A new socket bound to the port (0: any) and address (null: any), registered for the
    // events.
    BOOL Create(UINT socketPort = 0, int socketType = SOCK_STREAM, long events = kAllEvents,
                LPCSTR socketAddress = nullptr);
    // Takes over an existing socket, registered for the events on the calling thread.
    BOOL Attach(SOCKET socket, long events = kAllEvents);
    // Lets go of the socket without closing it (its events are no longer handled here).
    SOCKET Detach();
    BOOL AsyncSelect(long events = kAllEvents);
    BOOL Bind(UINT socketPort, LPCSTR socketAddress = nullptr);
    // A dotted address, else a name looked up with gethostbyname (WSAEINVAL when it cannot
    // be). With a registered socket the connect completes later: FALSE with WSAEWOULDBLOCK,
    // then OnConnect.
    virtual BOOL Connect(LPCSTR hostAddress, UINT hostPort);
    virtual BOOL Connect(const SOCKADDR* address, int addressLength);
    virtual int Receive(void* buffer, int length, int flags = 0);
    virtual int Send(const void* buffer, int length, int flags = 0);
    virtual void Close();
    BOOL Listen(int backlog = 5);
    virtual BOOL Accept(CAsyncSocket& connected, SOCKADDR* address = nullptr,
                        int* addressLength = nullptr);
    BOOL ShutDown(int how = SD_SEND);
    BOOL IOCtl(long command, u_long* argument);
    BOOL GetPeerName(SOCKADDR* address, int* addressLength);
    BOOL GetSockName(SOCKADDR* address, int* addressLength);
    BOOL SetSockOpt(int option, const void* value, int length, int level = SOL_SOCKET);
    BOOL GetSockOpt(int option, void* value, int* length, int level = SOL_SOCKET);
    static int GetLastError();
    // The object that owns the SOCKET on the calling thread, or null.
    static CAsyncSocket* FromHandle(SOCKET socket);

    SOCKET m_hSocket;

protected:
    virtual void OnReceive(int errorCode);
    virtual void OnSend(int errorCode);
    virtual void OnOutOfBandData(int errorCode);
    virtual void OnAccept(int errorCode);
    virtual void OnConnect(int errorCode);
    virtual void OnClose(int errorCode);

private:
    friend struct AsyncSocketDispatch;
    DWORD m_threadId = 0;  // the thread whose socket window serves this object
};
