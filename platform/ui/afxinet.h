// HTTP downloads under the class library's Internet names: a session opens a URL and hands back
// a file that is read in pieces. The whole answer is fetched when the URL is opened, within
// bounded times and a bounded size, so every failure (no connection, an HTTP error status, a
// time-out, an answer too large) is thrown by OpenURL as a CInternetException*, and Read never
// blocks on the network. Usable from any thread; no display needed.
#pragma once

#include <string>

#include "platform/win/types.h"

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;

// Options of CInternetSession::SetOption, in milliseconds.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;  // default 15 s
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;  // silence allowed while receiving; 30 s

// CInternetException::m_dwError.
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;  // the server answered with an error status
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// Thrown as a pointer made with new; the catcher calls Delete.
class CInternetException {
public:
    explicit CInternetException(DWORD error, DWORD_PTR context = 1)
        : m_dwError(error), m_dwContext(context) {}
    virtual ~CInternetException() = default;
    void Delete() { delete this; }

    DWORD m_dwError;
    DWORD_PTR m_dwContext;
};

[[noreturn]] void AfxThrowInternetException(DWORD_PTR context, DWORD error);

// A file read in pieces; Close ends reading, and the object is deleted by its owner.
class CStdioFile {
public:
    CStdioFile() = default;
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;
    virtual ~CStdioFile() = default;
    // Copies up to count bytes; 0 at the end (and after Close).
    virtual UINT Read(void* buffer, UINT count) = 0;
    virtual void Close() = 0;
};

// The answer of an opened URL.
class CInternetFile : public CStdioFile {
public:
    explicit CInternetFile(std::string body) : body_(std::move(body)) {}
    UINT Read(void* buffer, UINT count) override;
    void Close() override;

private:
    std::string body_;
    std::size_t pos_ = 0;
};

class CInternetSession {
public:
    explicit CInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                              DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG,
                              LPCSTR proxyName = nullptr, LPCSTR proxyBypass = nullptr,
                              DWORD flags = 0);
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;
    virtual ~CInternetSession();

    // Fetches an http:// or https:// URL (redirects followed) and returns its answer, which the
    // caller closes and deletes. Throws CInternetException* on any failure or after Close.
    CStdioFile* OpenURL(LPCSTR url, DWORD_PTR context = 1,
                        DWORD flags = INTERNET_FLAG_TRANSFER_ASCII, LPCSTR headers = nullptr,
                        DWORD headersLength = 0);
    BOOL SetOption(DWORD option, DWORD value);
    void Close();

private:
    std::string agent_;
    DWORD connectTimeoutMs_ = 15000;
    DWORD receiveTimeoutMs_ = 30000;
    bool closed_ = false;
};
