// Other programs: starting a process (CreateProcess), the command line this process was given
// (GetCommandLine), and opening a web page in the user's browser (ShellExecute).
//
// Command lines are split into arguments by the C runtime's rules, and programs are started
// without a shell, so no character of a command line has a meaning beyond those rules:
// - the first argument is the program name: the text up to the next double quote when it
//   begins with one, else up to the first blank or tab; backslashes in it are plain characters;
// - the other arguments are separated by blanks and tabs outside double quotes; a double quote
//   starts or ends quoting; inside quoting two double quotes give one literal double quote;
//   2n backslashes before a double quote give n backslashes and the quote acts as above,
//   2n+1 backslashes before it give n backslashes and a literal double quote; other
//   backslashes are plain characters.
// The started program gets these arguments as its argv (argv[0] being the program name
// argument). GetCommandLine rebuilds its line from its argv with the inverse quoting (every
// argument in double quotes, see QuoteCommandLineArgument), so a line whose arguments are
// quoted that way, such as the hall's and the relaunch's quoted field list, arrives byte for
// byte.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
// Creation flags that are accepted and change nothing here.
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD DETACHED_PROCESS = 0x00000008;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFO = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;  // signalled when the process has ended; GetExitCodeProcess
    HANDLE hThread;   // the same for its first thread
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program. applicationName (a program path, GBK, backslashes allowed) names the file
// to run; when it is null the first argument of commandLine does. A name ending in ".exe" that
// does not exist is tried without that ending (programs here have none). commandLine becomes
// the new program's arguments (see above); currentDirectory (a program path) its working
// folder. With STARTF_USESHOWWINDOW, wShowWindow is handed to the new program in the
// environment variable TAVO_SHOW_WINDOW (the show command of its first window). Handles and
// security attributes are not inherited; an environment block is not supported
// (ERROR_NOT_SUPPORTED). Failures: ERROR_FILE_NOT_FOUND (no such program),
// ERROR_ACCESS_DENIED (not executable), ERROR_INVALID_PARAMETER (no program named).
// On success the caller closes both handles of processInformation (null: none are made).
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
inline BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine,
                          LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                          DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                          LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
    return CreateProcessA(applicationName, commandLine, processAttributes, threadAttributes,
                          inheritHandles, creationFlags, environment, currentDirectory, startupInfo,
                          processInformation);
}
// STILL_ACTIVE while the process runs; its exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// This process's command line, rebuilt from its arguments (see above): those of its main, when
// it gave them to tavo::win::SetProcessArguments (AfxWinMain does), else those the system
// started it with. Lives as long as the process.
LPSTR GetCommandLineA();
inline LPSTR GetCommandLine() {
    return GetCommandLineA();
}

// Opens a web page. Only an http or https address is opened, in the user's browser (through
// "xdg-open", started without a shell), with verb null or "open"; file holds the address and
// parameters must be empty. Anything else starts nothing and returns SE_ERR_FNF (2) with
// ERROR_FILE_NOT_FOUND (an address with blanks or control characters too). Returns a value
// above 32 when the browser was started, SE_ERR_NOASSOC when no browser opener could be run or
// the opener reported that it found no browser (LastShellExecuteFailure says which).
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCommand);
inline HINSTANCE ShellExecute(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                              LPCSTR directory, INT showCommand) {
    return ShellExecuteA(window, verb, file, parameters, directory, showCommand);
}

namespace tavo::win {

// Sets the arguments GetCommandLine rebuilds its line from (main's argc and argv). A line
// handed out before stays valid (unchanged).
void SetProcessArguments(int argc, char** argv);

// The C runtime's splitting of a command line (see above).
std::vector<std::string> SplitCommandLine(const std::string& line);
// One argument in double quotes, its backslashes and double quotes escaped so that
// SplitCommandLine gives it back; a program name (first argument) cannot hold a double quote.
std::string QuoteCommandLineArgument(const std::string& argument);

// Tests: while a hook is set, ShellExecute hands the address it would open to the hook instead
// of starting the browser (the hook's result is ShellExecute's success). Null removes it.
using ShellExecuteHook = bool (*)(const char* url, void* context);
void SetShellExecuteHookForTesting(ShellExecuteHook hook, void* context);

// Why this thread's last ShellExecute did not open the page through the browser opener (empty
// when it did, or did not try): "xdg-open could not be started: " and the system's error when
// it could not be run; else its exit status and what that means ("xdg-open ended with status
// 3 (it found no program to open the address)") or the signal that ended it, then ": " and the
// last line it wrote (on its standard output or error), when it wrote any.
const char* LastShellExecuteFailure();

}  // namespace tavo::win
