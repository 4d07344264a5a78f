// HTTP downloads over libcurl. Each OpenURL runs one whole transfer on the calling thread.
#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/ui/afxinet.h"
#include "platform/ui/wnd_internal.h"

namespace {

// An answer larger than this is refused: the program fetches short text files.
constexpr std::size_t kMaxAnswer = 8u << 20;
// The whole transfer ends after this, however slowly data keeps coming.
constexpr long kTransferLimitMs = 120000;

void GlobalInit() {
    tavo::ui::InitInternetLibrary();
}

// Collects the answer of one transfer. The flag tells a refusal for size from other write errors,
// which libcurl reports with the same code.
struct Sink {
    std::string data;
    bool tooLarge = false;
};

// Called by libcurl for each piece of the body as it arrives. Returning fewer bytes than were
// given makes the transfer fail with CURLE_WRITE_ERROR.
size_t Write(char* ptr, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Checked before appending, so the buffer never holds more than the limit: an answer of
    // exactly 8388608 bytes passes, one more byte is refused.
    if (sink.data.size() + n > kMaxAnswer) {
        sink.tooLarge = true;
        return 0;  // ends the transfer
    }
    sink.data.append(ptr, n);
    return n;
}

DWORD ErrorOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_UNSUPPORTED_PROTOCOL:  // an answer that is not HTTP, a redirect elsewhere
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WRITE_ERROR:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

}  // namespace

// May be called from several places and threads: the first call does the work, and others arriving
// meanwhile wait until it is done.
void tavo::ui::InitInternetLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Throws a pointer, as MFC code expects, so the handler that catches it must delete it. It never
// returns, which lets callers go on without a return of their own.
void AfxThrowInternetException(DWORD_PTR context, DWORD error) {
    throw new CInternetException(error, context);
}

// Copies what is left, up to count, and returns 0 at the end. With 10 bytes held and pos_ at 8, a
// request for 5 gives 2.
UINT CInternetFile::Read(void* buffer, UINT count) {
    if (!buffer || pos_ >= body_.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, body_.size() - pos_);
    std::memcpy(buffer, body_.data() + pos_, n);
    pos_ += n;
    return static_cast<UINT>(n);
}

// Clearing alone would keep the memory reserved. A Read after this returns 0.
void CInternetFile::Close() {
    body_.clear();
    body_.shrink_to_fit();
    pos_ = 0;
}

// A null or empty agent gets the default name. The library is set up here, before OpenURL can make
// a handle.
CInternetSession::CInternetSession(LPCSTR agent, DWORD_PTR, DWORD, LPCSTR, LPCSTR, DWORD)
    : agent_(agent && *agent ? agent : "Mozilla/4.0 (compatible)") {
    GlobalInit();
}

CInternetSession::~CInternetSession() = default;

// Both values are in milliseconds and are read when OpenURL starts, so a change applies to the
// next transfer. Other options are refused with FALSE.
BOOL CInternetSession::SetOption(DWORD option, DWORD value) {
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT) {
        connectTimeoutMs_ = value;
    } else if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) {
        receiveTimeoutMs_ = value;
    } else {
        return FALSE;
    }
    return TRUE;
}

// Only stops later OpenURL calls; files already returned carry their own data.
void CInternetSession::Close() {
    closed_ = true;
}

// Returns only when the whole body is in memory, as a new file object the caller must delete.
// Every failure is thrown, so the result is never null.
CStdioFile* CInternetSession::OpenURL(LPCSTR url, DWORD_PTR context, DWORD, LPCSTR headers,
                                      DWORD headersLength) {
    if (closed_) AfxThrowInternetException(context, ERROR_INTERNET_INTERNAL_ERROR);
    if (!url || !*url) AfxThrowInternetException(context, ERROR_INTERNET_INVALID_URL);
    // A URL with no scheme passes this test and is left to libcurl, which guesses one; the
    // protocol options below still limit it to http and https.
    if (std::strstr(url, "://") && strncasecmp(url, "http://", 7) != 0 &&
        strncasecmp(url, "https://", 8) != 0) {
        std::fprintf(stderr, "tavo: %s: only http and https are fetched\n", url);
        AfxThrowInternetException(context, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    CURL* curl = curl_easy_init();
    if (!curl) AfxThrowInternetException(context, ERROR_INTERNET_INTERNAL_ERROR);

    Sink sink;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* extra = nullptr;
    if (headers && *headers) {
        // A length of -1 or 0 means the text is null-terminated. Otherwise the length is an upper
        // bound, and an earlier terminator still ends it.
        std::string all = headersLength == static_cast<DWORD>(-1) || headersLength == 0
                              ? std::string(headers)
                              : std::string(headers, strnlen(headers, headersLength));
        std::size_t start = 0;
        // One list entry for each line: "A: 1\r\nB: 2\r\n" gives two. Empty lines are skipped, and
        // after a last line without a line end, start passes the size and the loop stops.
        while (start < all.size()) {
            std::size_t end = all.find("\r\n", start);
            if (end == std::string::npos) end = all.size();
            if (end > start)
                extra = curl_slist_append(extra, all.substr(start, end - start).c_str());
            start = end + 2;
        }
    }
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are limited too, so a server cannot lead the transfer to another protocol.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for time-outs, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs_));
    // Silence while receiving: less than one byte a second for the receive time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here, so the value is rounded up: 1500 ms becomes 2. The minimum
    // is 1 because 0 would switch the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>((receiveTimeoutMs_ + 999) / 1000)));
    // The connect time is added on top: a connect time-out of 30000 gives 150000 ms in all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     kTransferLimitMs + static_cast<long>(connectTimeoutMs_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (extra) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, extra);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Must be read before the handle is cleaned up. It stays 0 if no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(extra);

    // Failures are only noted here and thrown at the end. The size refusal is tested first, since
    // code alone would show just a write error.
    DWORD failure = 0;
    if (sink.tooLarge) {
        std::fprintf(stderr, "tavo: %s: answer larger than %zu bytes, refused\n", url, kMaxAnswer);
        failure = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        std::fprintf(stderr, "tavo: %s: timed out (%s)\n", url, error[0] ? error : "no answer");
        failure = ERROR_INTERNET_TIMEOUT;
    } else if (code != CURLE_OK) {
        std::fprintf(stderr, "tavo: %s: %s\n", url, error[0] ? error : curl_easy_strerror(code));
        failure = ErrorOf(code);
    } else if (status >= 400) {
        // To libcurl an error status is still a finished transfer, so it is turned into a failure
        // here and the body is dropped.
        std::fprintf(stderr, "tavo: %s: HTTP status %ld\n", url, status);
        failure = ERROR_INTERNET_EXTENDED_ERROR;
    }
    if (failure) AfxThrowInternetException(context, failure);
    return new CInternetFile(std::move(sink.data));
}
