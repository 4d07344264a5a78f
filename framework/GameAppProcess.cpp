// The application's operations that start other programs: the hall, and this program again.
#include "framework/GameApp.h"
#include "framework/MachineId.h"
#include "net/FileLog.h"

#include "platform/win/process.h"

namespace {

// Starts program with the command line (its first argument names the program).
BOOL StartProgram(const char* program, const std::string& commandLine, WORD show) {
    STARTUPINFO si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = show;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcess(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
        FileLogPrintf("cannot start %s (%u)", program, static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return TRUE;
}

CString OwnProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, sizeof(path));
    return path;
}

}  // namespace

void CGameApp::StartHall() {
    const CString hall = GetPlatformExePath();
    StartProgram(hall, tavo::win::QuoteCommandLineArgument(hall.str()), SW_SHOWNORMAL);
}

BOOL CGameApp::RestartWithArgs(const char* args) {
    m_bRelaunched = 1;
    m_bLooker = 0;
    const CString self = OwnProgram();
    return StartProgram(self, self.str() + " " + (args ? args : ""), SW_SHOWMAXIMIZED);
}

void CGameApp::Relaunch() {
    m_bRelaunched = 1;
    m_bLooker = 0;
    const CString self = OwnProgram();
    // The program's name comes first on this system's command lines; the quoted field list
    // follows it unchanged.
    StartProgram(
        self,
        tavo::win::QuoteCommandLineArgument(self.str()) + " " + FormatRelaunchCommandLine().str(),
        SW_SHOWMAXIMIZED);
}
