// Processes: CreateProcess over posix_spawn (no shell), the command line rebuilt from argv,
// and ShellExecute of web addresses.
#include "platform/win/process.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/win/error.h"
#include "platform/win/files.h"
#include "platform/win/gbk.h"
#include "platform/win/kernel.h"
#include "platform/win/spawn.h"

namespace tavo::win {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    if (line.empty()) return args;
    std::size_t i = 0, n = line.size();
    // The program name: quoted text up to the next quote, or text up to a blank.
    std::string name;
    if (line[0] == '"') {
        for (i = 1; i < n && line[i] != '"'; ++i)
            name += line[i];
        if (i < n) ++i;
    } else {
        for (; i < n && !IsBlank(line[i]); ++i)
            name += line[i];
    }
    args.push_back(name);
    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && IsBlank(c)) break;
            if (std::size_t len = GbkCharLengthAt(line, i); len == 2) {
                arg.append(line, i, 2);  // a second byte may be '\\': not an escape
                i += 2;
            } else if (c == '\\') {
                std::size_t k = i;
                while (k < n && line[k] == '\\')
                    ++k;
                std::size_t count = k - i;
                if (k < n && line[k] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        i = k + 1;
                    } else {
                        i = k;  // the quote acts as a quote
                    }
                } else {
                    arg.append(count, '\\');
                    i = k;
                }
            } else if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(arg);
    }
    return args;
}

std::string QuoteCommandLineArgument(const std::string& argument) {
    std::string out = "\"";
    std::size_t i = 0, n = argument.size();
    while (i < n) {
        if (GbkCharLengthAt(argument, i) == 2) {
            out.append(argument, i, 2);
            i += 2;
            continue;
        }
        if (argument[i] == '\\') {
            std::size_t k = i;
            while (k < n && argument[k] == '\\')
                ++k;
            std::size_t count = k - i;
            // Backslashes before a quote (the argument's own or the closing one) are doubled.
            bool beforeQuote = k == n || argument[k] == '"';
            out.append(beforeQuote ? 2 * count : count, '\\');
            i = k;
            continue;
        }
        if (argument[i] == '"') out += '\\';
        out += argument[i++];
    }
    out += '"';
    return out;
}

namespace {

struct ShellHook {
    std::mutex lock;
    ShellExecuteHook hook = nullptr;
    void* context = nullptr;
};

ShellHook& TheShellHook() {
    static auto* h = new ShellHook;
    return *h;
}

}  // namespace

void SetShellExecuteHookForTesting(ShellExecuteHook hook, void* context) {
    ShellHook& h = TheShellHook();
    std::lock_guard g(h.lock);
    h.hook = hook;
    h.context = context;
}

}  // namespace tavo::win

namespace {

using tavo::win::QuoteCommandLineArgument;
using tavo::win::SplitCommandLine;

// A started program: signalled when it has ended.
struct ProcessObject : winimpl::Object {
    pid_t pid = 0;
    DWORD exitCode = STILL_ACTIVE;
};

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

DWORD ErrorOfErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

bool EndsWithExe(const std::string& s) {
    return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".exe") == 0;
}

// Waits for the child on a thread of its own (so it never lingers as a zombie) and signals
// its object, when there is one, with the exit code.
void Reap(pid_t pid, std::shared_ptr<ProcessObject> object) {
    std::thread([pid, object] {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        DWORD code = 0;
        if (r == pid && WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
        if (r == pid && WIFSIGNALED(status)) code = 128 + static_cast<DWORD>(WTERMSIG(status));
        if (!object) return;
        std::lock_guard lock(winimpl::KernelLock());
        object->exitCode = code;
        object->Signal();
    }).detach();
}

void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    std::string prefix = name + "=";
    for (std::string& e : env) {
        if (e.compare(0, prefix.size(), prefix) == 0) {
            e = prefix + value;
            return;
        }
    }
    env.push_back(prefix + value);
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    if (environment) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> args;
    if (commandLine) args = SplitCommandLine(commandLine);
    std::string program = applicationName ? applicationName : args.empty() ? "" : args[0];
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (args.empty()) args.push_back(program);
    std::string path = ToDiskPath(program.c_str());
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && EndsWithExe(path)) path.resize(path.size() - 4);
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<std::string> env = tavo::win::ProcessEnvironment();
    if (startupInfo && (startupInfo->dwFlags & STARTF_USESHOWWINDOW))
        SetVariable(env, "TAVO_SHOW_WINDOW", std::to_string(startupInfo->wShowWindow));
    std::string dir = currentDirectory ? ToDiskPath(currentDirectory) : std::string();
    pid_t pid = 0;
    if (int rc = tavo::win::SpawnProgram(path, args, env, dir, {}, &pid); rc != 0) {
        SetLastError(ErrorOfErrno(rc));
        return FALSE;
    }
    std::shared_ptr<ProcessObject> object;
    if (processInformation) {
        object = std::make_shared<ProcessObject>();
        object->pid = pid;
        std::lock_guard lock(winimpl::KernelLock());
        processInformation->hProcess = winimpl::AddHandleLocked(object);
        processInformation->hThread = winimpl::AddHandleLocked(object);
        processInformation->dwProcessId = static_cast<DWORD>(pid);
        processInformation->dwThreadId = static_cast<DWORD>(pid);
    }
    Reap(pid, object);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    std::lock_guard lock(winimpl::KernelLock());
    auto object = std::dynamic_pointer_cast<ProcessObject>(winimpl::LookupLocked(process));
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode;
    return TRUE;
}

namespace {

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The program name takes no escapes: quotes around it are all it needs. (Appended piece
        // by piece: GCC's optimiser misreads a string built with operator+ here as an overlap.)
        if (i == 0) {
            text += '"';
            text += args[0];
            text += '"';
        } else {
            text += ' ';
            text += QuoteCommandLineArgument(args[i]);
        }
    }
    return text;
}

// Every line handed out, the current one last; never destroyed, so none goes stale.
struct CommandLines {
    std::mutex lock;
    std::deque<std::string> lines;
};

CommandLines& TheCommandLines() {
    static auto* c = new CommandLines;
    return *c;
}

}  // namespace

namespace tavo::win {

void SetProcessArguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + (argc > 0 ? argc : 0));
    CommandLines& c = TheCommandLines();
    std::lock_guard g(c.lock);
    c.lines.push_back(JoinCommandLine(args));
}

}  // namespace tavo::win

LPSTR GetCommandLineA() {
    CommandLines& c = TheCommandLines();
    std::lock_guard g(c.lock);
    if (c.lines.empty()) {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            args.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        c.lines.push_back(JoinCommandLine(args));
    }
    return c.lines.back().data();
}

namespace {

// Why the browser opener of this thread's last ShellExecute did not open the page.
std::string& LastOpenerFailure() {
    thread_local std::string said;
    return said;
}

// How long ShellExecute waits for the opener's verdict.
constexpr int kOpenerWaitMs = 5000;

// What xdg-open's exit status says (its manual's list).
const char* OpenerStatusMeaning(int status) {
    switch (status) {
        case 1:
            return "an error in its command line";
        case 2:
            return "a file it was given does not exist";
        case 3:
            return "it found no program to open the address";
        case 4:
            return "opening the address failed";
        default:
            return "a failure it does not name";
    }
}

// The last line of a program's output that holds more than blanks, without its blanks at the
// ends (empty: none).
std::string LastLine(const std::string& output) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t end = output.size();
    while (end > 0 && blank(output[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && output[start - 1] != '\n')
        --start;
    while (start < end && blank(output[start]))
        ++start;
    return output.substr(start, end - start);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
    auto result = [](INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); };
    bool open = !verb || strcasecmp(verb, "open") == 0;
    bool web =
        file && (strncasecmp(file, "http://", 7) == 0 || strncasecmp(file, "https://", 8) == 0);
    bool plain = web;
    for (const char* p = file; plain && *p; ++p)
        plain = static_cast<unsigned char>(*p) > 0x20 && *p != 0x7F;
    if (!open || !plain || (parameters && *parameters)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return result(SE_ERR_FNF);
    }
    {
        tavo::win::ShellHook& h = tavo::win::TheShellHook();
        std::unique_lock g(h.lock);
        if (h.hook) {
            auto hook = h.hook;
            void* context = h.context;
            g.unlock();
            if (hook(file, context)) return result(42);
            SetLastError(ERROR_NO_ASSOCIATION);
            return result(SE_ERR_NOASSOC);
        }
    }
    // The opener writes into a file of its own, not into the terminal: its last words are kept
    // for the caller (LastShellExecuteFailure), who logs them when the page did not open.
    std::string& said = LastOpenerFailure();
    said.clear();
    FILE* output = std::tmpfile();
    pid_t pid = 0;
    const int saidFd = output ? fileno(output) : -1;
    if (const int rc =
            tavo::win::SpawnProgram("xdg-open", {"xdg-open", file}, tavo::win::ProcessEnvironment(),
                                    std::string(), {-1, saidFd, saidFd}, &pid);
        rc != 0) {
        char reason[128];
        said =
            std::string("xdg-open could not be started: ") + strerror_r(rc, reason, sizeof reason);
        if (output) std::fclose(output);
        SetLastError(ERROR_NO_ASSOCIATION);
        return result(SE_ERR_NOASSOC);
    }
    // The opener ends at once when it finds no browser; one that still runs after a while has
    // started one (some openers wait for the browser they started), and is reaped later.
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < kOpenerWaitMs && ended == 0; waited += 50) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) usleep(50 * 1000);
    }
    if (ended == 0) Reap(pid, nullptr);
    const bool failed = ended == pid && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
    // What it wrote last: the end of its output, where its verdict stands.
    std::string words;
    if (output && failed) {
        char text[1024];
        std::fseek(output, 0, SEEK_END);
        std::fseek(output, std::max(std::ftell(output) - 1023L, 0L), SEEK_SET);
        words = LastLine(std::string(text, std::fread(text, 1, sizeof text - 1, output)));
    }
    if (output) std::fclose(output);
    if (failed) {
        char verdict[128];
        if (WIFEXITED(status)) {
            std::snprintf(verdict, sizeof verdict, "xdg-open ended with status %d (%s)",
                          WEXITSTATUS(status), OpenerStatusMeaning(WEXITSTATUS(status)));
        } else {
            std::snprintf(verdict, sizeof verdict, "xdg-open was ended by signal %d",
                          WTERMSIG(status));
        }
        said = verdict;
        if (!words.empty()) said += ": " + words;
        SetLastError(ERROR_NO_ASSOCIATION);
        return result(SE_ERR_NOASSOC);
    }
    return result(42);
}

const char* tavo::win::LastShellExecuteFailure() {
    return LastOpenerFailure().c_str();
}
