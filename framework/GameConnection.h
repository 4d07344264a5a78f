// The framework's connection to the game server: a packet connection with the hall's proxy
// settings, the connect sequence with the greeting, the cipher settings, a synchronous request
// call that waits for its response with a per-request time-out, the texts of the server's
// result codes and the framework's own requests. The game layer derives from it, adds its own
// requests and extends the time-out table.
#pragma once

#include <memory>

#include "framework/wire/WireRecords.h"
#include "net/PacketSocket.h"
#include "net/ProxySocket.h"

class CGameApp;

class CGameConnection : public CPacketSocket {
public:
    CGameConnection();
    ~CGameConnection() override;

    // --- Virtual operations, in slot order after those of the packet connection ---
    // Messages are enciphered with the program's key and not compressed.
    virtual void InitCipher();
    // Closes the proxy socket, then the connection.
    virtual void Disconnect();
    virtual BOOL Connect(const char* name, const char* host, int port, int* proxyFailed);
    virtual CString GetProxyHost();
    virtual void SetNotifyThreadId(DWORD threadId);
    virtual void LoadProxySettings(const char* iniPath);
    // Sends a request and, with waitReply, waits for its response: result is the response's
    // result code, reply its data (the caller frees it with delete[]; null when none) and
    // size its length. FALSE when the request could not be sent or no response came in time;
    // text then says why.
    virtual BOOL SendRequest(CString& text, int requestId, int& size, void* body, int& result,
                             void*& reply, BOOL waitReply);
    // Seconds a request waits for its response.
    virtual int GetRequestTimeout(int requestId);
    // The text of a result code; other codes leave text as it was.
    virtual void GetResultText(CString& text, int result);
    virtual CGameApp* GetApp();
    virtual BOOL QueryPlaying();
    virtual BOOL RequestReconnectData();
    virtual BOOL CheckVersion(CString& text, int* requiredMajor, int* requiredMinor);
    virtual BOOL EnterGame(CString& text);
    virtual BOOL SendStart(CString& text);
    virtual BOOL LeaveGame(int userId, int chair);
    virtual BOOL AskLeave(CString& text, int userId, int chair);
    virtual BOOL SendChat(const char* text);
    virtual BOOL CallPlayer(int userId);
    virtual BOOL SendValue(int value);
    virtual BOOL SendKeepAlive();
    // The enter head; FALSE when the own record is missing.
    virtual BOOL FillEnterHead(EnterGameHead* head);
    virtual BOOL FillOwnPlayer(PlayerWireRecord* out);
    // Copies a reply into the application's reply buffer; FALSE (nothing copied) when it does
    // not fit the buffer.
    virtual BOOL StoreReply(const void* data, int size);

    int GetPeerPort() const { return m_nPeerPort; }
    CString GetPeerHost() const { return m_szPeerHost; }
    BOOL NeedsProxy() const { return m_bNeedProxy; }
    int GetProxyType() const { return m_nProxyType; }
    int GetProxyPort() const { return m_nProxyPort; }
    DWORD GetNotifyThreadId() const { return m_dwNotifyThreadId; }

protected:
    // The own request header (user, room, table, chair).
    GameRequestHeader OwnHeader();
    // Sends a request that waits for no reply; TRUE once it was written.
    BOOL SendNoWait(int requestId, CWireWriter& body);
    // A request's reply, freed with the record.
    struct Reply {
        int result = 0;
        int size = 0;
        std::unique_ptr<unsigned char[]> data;
    };
    // Sends a request (body may be null) and waits for its reply; SendRequest's result.
    BOOL Ask(CString& text, int requestId, CWireWriter* body, Reply* reply);

    int m_nPeerPort = 0;
    char m_szPeerName[32] = {};
    char m_szPeerHost[32] = {};
    int m_bNeedProxy = 0;
    int m_nProxyPort = 0;
    int m_nProxyType = 0;
    char m_szProxyHost[32] = {};
    char m_szProxyUser[32] = {};
    char m_szProxyPassword[32] = {};
    DWORD m_dwNotifyThreadId = 0;
    CBlockingProxySocket m_proxy;
};
