/*
 * Keeps a last-error value for each thread and turns error codes into GBK message texts.
 * FormatMessageA looks a code up in a UTF-8 table, converts the text, appends a line end and
 * either fills the caller's buffer or hands out a heap block that LocalFree releases. Its own
 * failures go through the same last-error value, so they replace the error that the caller wanted
 * described.
 */
#include "platform/win/error.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/gbk.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The texts of the error codes that this layer reports (Win32, module, wait and Winsock codes).
struct Text {
    DWORD code;
    const char* utf8;
};
constexpr Text kTexts[] = {
    {0, "操作成功完成。"},
    {1, "函数不正确。"},
    {2, "系统找不到指定的文件。"},
    {3, "系统找不到指定的路径。"},
    {5, "拒绝访问。"},
    {6, "句柄无效。"},
    {8, "存储空间不足，无法处理此命令。"},
    {13, "数据无效。"},
    {14, "存储空间不足，无法完成此操作。"},
    {18, "没有更多文件。"},
    {50, "不支持该请求。"},
    {80, "文件存在。"},
    {87, "参数错误。"},
    {122, "传递给系统调用的数据区域太小。"},
    {126, "找不到指定的模块。"},
    {127, "找不到指定的程序。"},
    {131, "试图将文件指针移到文件开头之前。"},
    {183, "当文件已存在时，无法创建该文件。"},
    {193, "不是有效的应用程序。"},
    {234, "有更多数据可用。"},
    {258, "等待的操作过时。"},
    {317, "系统找不到该消息号的消息文本。"},
    {1113, "在多字节的目标代码页中，没有此 Unicode 字符可以映射到的字符。"},
    {1155, "没有应用程序与此操作的指定文件有关联。"},
    {1400, "窗口句柄无效。"},
    {1444, "线程标识符无效。"},
    {1460, "操作超时。"},
    {10004, "一个封锁操作被中断。"},
    {10009, "提供的文件句柄无效。"},
    {10013, "以一种访问权限不允许的方式做了一个访问套接字的尝试。"},
    {10014, "系统检测到在一个调用中尝试使用指针参数时的无效指针地址。"},
    {10022, "提供了一个无效的参数。"},
    {10024, "打开的套接字太多。"},
    {10035, "无法立即完成一个非阻止性套接字操作。"},
    {10036, "目前正在执行一个阻止性操作。"},
    {10037, "在一个非阻止性套接字上尝试了一个已经在进行的操作。"},
    {10038, "在一个非套接字上尝试了一个操作。"},
    {10048, "通常每个套接字地址(协议/网络地址/端口)只允许使用一次。"},
    {10049, "在其上下文中，该请求的地址无效。"},
    {10050, "套接字操作遇到了一个已死的网络。"},
    {10051, "向一个无法连接的网络尝试了一个套接字操作。"},
    {10053, "你的主机中的软件中止了一个已建立的连接。"},
    {10054, "远程主机强迫关闭了一个现有的连接。"},
    {10055, "由于系统缓冲区空间不足或队列已满，不能执行套接字上的操作。"},
    {10056, "在一个已经连接的套接字上做了一个连接请求。"},
    {10057, "由于套接字没有连接，发送或接收数据的请求没有被接受。"},
    {10058, "由于以前的关闭调用，套接字在那个方向已经关闭，发送或接收数据的请求没有被接受。"},
    {10060, "由于连接方在一段时间后没有正确答复或连接的主机没有反应，连接尝试失败。"},
    {10061, "由于目标计算机积极拒绝，无法连接。"},
    {10064, "由于目标主机坏了，套接字操作失败。"},
    {10065, "套接字操作尝试一个无法连接的主机。"},
    {10091, "网络子系统不可用。"},
    {10092, "不支持所请求的 Windows 套接字版本。"},
    {10093, "应用程序没有调用 WSAStartup，或者 WSAStartup 失败。"},
    {11001, "不知道这样的主机。"},
    {11002, "这通常是主机名解析时的临时错误，表示本地服务器没有从权威服务器上收到响应。"},
    {11003, "在数据库查找中出现一个不可恢复的错误。"},
};

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void*) {
    // The buffer must be non-null even when allocation is asked for, because the address of the
    // new block is then stored through it.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) ||
        (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* utf8 = nullptr;
    // The scan runs on after a match, so if a code were entered twice its last text would win.
    for (const Text& t : kTexts) {
        if (t.code == messageId) utf8 = t.utf8;
    }
    if (!utf8) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    std::string text = Utf8ToGbk(utf8) + "\r\n";
    // Here buffer is really the address of the caller's pointer, and size is not looked at.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(copy, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR*>(buffer) = copy;
    } else {
        // The zero needs room too: the text of code 0 is 7 characters, 14 GBK bytes, plus 2 for
        // the line end, so size must be at least 17.
        if (text.size() + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return static_cast<DWORD>(text.size());
}

// Frees with free, so it fits blocks that came from malloc, as those of FormatMessageA do; null is
// accepted.
HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
