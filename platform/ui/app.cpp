// The application and its threads, the program's entry, message boxes, cursors and system
// values.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/wnd_internal.h"

using namespace tavo::ui;

namespace {

// Set by the CWinApp constructor and cleared by its destructor, but only while the slot still
// holds that object, so the object constructed last is the one AfxGetApp returns.
CWinApp* g_app = nullptr;
// Set by CWinThreadAccess::Start for the time a thread runs. It stays null on the thread that runs
// AfxWinMain, which is why AfxGetThread has a second case for the application.
thread_local CWinThread* t_thread = nullptr;

// Thrown by AfxEndThread and caught at the thread's start: ends the thread with unwinding.
struct ThreadEnd {
    UINT code;
    bool deleteThread;
};

}  // namespace

struct CWinThreadAccess {
    static UINT Start(CWinThread* t);
    // Tells a thread that runs a plain procedure from one that runs InitInstance, Run and
    // ExitInstance. AfxEndThread uses it to decide whether ExitInstance applies.
    static bool RunsProc(CWinThread* t) { return t->m_pfnThreadProc != nullptr; }
};

// --- threads ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param)
    : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    // Closing the handle does not stop the thread; it only gives up this object's hold on it.
    if (m_hThread) CloseHandle(m_hThread);
    // t_thread is per thread, so this clears the pointer only when the object is destroyed on the
    // thread it stands for.
    if (t_thread == this) t_thread = nullptr;
}

// Runs on the new thread from start to end. The result of the procedure, of ExitInstance or of
// Run, or the code carried by ThreadEnd, becomes the thread's exit code.
UINT CWinThreadAccess::Start(CWinThread* t) {
    t_thread = t;
    UINT code = 0;
    // Read before the thread's work starts. If it is FALSE, the object is not touched after a
    // normal return, so its owner may free it by then. Clearing m_bAutoDelete during the run still
    // keeps the object, because Delete tests it again.
    bool deleteThread = t->m_bAutoDelete != FALSE;
    try {
        if (t->m_pfnThreadProc) {
            code = t->m_pfnThreadProc(t->m_pThreadParams);
        } else if (!t->InitInstance()) {
            // A refused start still gets its ExitInstance. The base InitInstance returns FALSE, so
            // a thread class must override it to reach Run.
            code = static_cast<UINT>(t->ExitInstance());
        } else {
            code = static_cast<UINT>(t->Run());
        }
    } catch (const ThreadEnd& end) {
        code = end.code;
        // The object goes only if both the caller of AfxEndThread and m_bAutoDelete agree.
        deleteThread = end.deleteThread && t->m_bAutoDelete;
    }
    // Cleared before Delete, so that code run by a derived destructor does not get the dying
    // object from AfxGetThread.
    t_thread = nullptr;
    if (deleteThread) t->Delete();
    return code;
}

namespace {
DWORD WINAPI ThreadStart(LPVOID p) {
    return CWinThreadAccess::Start(static_cast<CWinThread*>(p));
}
}  // namespace

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
    DWORD id = 0;
    // The new thread gets this object as its parameter, so the object must live until Start has
    // finished with it. With CREATE_SUSPENDED in the flags nothing runs before ResumeThread.
    m_hThread = ::CreateThread(security, stackSize, ThreadStart, this, flags, &id);
    if (!m_hThread) return FALSE;
    m_nThreadID = id;
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::ExitInstance() {
    return 0;
}

BOOL CWinThread::PumpMessage() {
    MSG msg;
    // GetMessage gives 0 for WM_QUIT; the FALSE returned here ends the loop in Run.
    if (!GetMessage(&msg, nullptr, 0, 0)) return FALSE;
    // Messages posted to the thread carry no window, so DispatchMessage could not deliver them.
    // The thread's own message map gets them first, and a handled one stops here.
    if (!msg.hwnd) {
        AFX_MSGCALL call{msg.message, 0, 0, msg.wParam, msg.lParam, 0};
        if (DispatchMessageEntry(call)) return TRUE;
    }
    // A message taken by PreTranslateMessage is neither translated nor dispatched, so a key used
    // as an accelerator produces no WM_CHAR.
    if (!PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    MSG next;
    // Temporary objects are freed only when the queue is empty, so they last through a run of
    // waiting messages. PM_NOREMOVE leaves the message found for the next GetMessage.
    if (!PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE)) DeleteTempObjects();
    return TRUE;
}

int CWinThread::Run() {
    while (PumpMessage()) {
    }
    return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd && CWnd::WalkPreTranslateTree(nullptr, msg)) return TRUE;
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG) {
    return FALSE;
}

CWnd* CWinThread::GetMainWnd() {
    return m_pMainWnd;
}

void CWinThread::Delete() {
    // The application object sets m_bAutoDelete to FALSE and so survives this call.
    if (m_bAutoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
    // With m_bAutoDelete set, the thread frees this object when it ends, and the returned pointer
    // may then be stale. A caller who needs it longer begins the thread suspended, clears
    // m_bAutoDelete and then resumes it.
    auto* t = new CWinThread(proc, param);
    if (!t->CreateThread(flags, stackSize, security)) {
        // No thread was started, so Start will not free the object and it has to go here.
        delete t;
        return nullptr;
    }
    return t;
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
    // The class is checked before anything is created, because the static_cast below is valid only
    // for classes derived from CWinThread.
    if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
    auto* t = static_cast<CWinThread*>(threadClass->CreateObject());
    if (!t) return nullptr;
    if (!t->CreateThread(flags, stackSize, security)) {
        delete t;
        return nullptr;
    }
    return t;
}

void AfxEndThread(UINT exitCode, BOOL deleteThread) {
    // Without Start further up the stack nothing would catch ThreadEnd, so the call stops the
    // program with a message. The main thread is such a case too.
    if (!t_thread) {
        std::fprintf(stderr, "tavo: AfxEndThread on a thread not begun with AfxBeginThread\n");
        std::abort();
    }
    // A thread that runs a procedure had no InitInstance, so it gets no ExitInstance either. Start
    // does not call ExitInstance after catching ThreadEnd, so this is its only call on that path.
    if (deleteThread && !CWinThreadAccess::RunsProc(t_thread)) t_thread->ExitInstance();
    // Throwing runs the destructors of the locals on the way out to Start. A catch (...) in
    // between must rethrow, or the thread goes on running.
    throw ThreadEnd{exitCode, deleteThread != FALSE};
}

CWinThread* AfxGetThread() {
    if (t_thread) return t_thread;
    // The UI thread does not pass through Start, so the application object answers for it. Other
    // threads begun without AfxBeginThread get null.
    if (g_app && IsUiThread()) return g_app;
    return nullptr;
}

// --- the application ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) {
    m_pszAppName = appName;
    // The application object is not for the framework to delete; Delete leaves it alone.
    m_bAutoDelete = FALSE;
    g_app = this;
}

CWinApp::~CWinApp() {
    // The template given to AddDocTemplate belongs to the application from then on.
    delete m_pDocTemplate;
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    // AfxWinMain has already called InitUi, so this starts the UI only when Run is reached another
    // way.
    if (!IsUiThread() && !InitUi()) return -1;
    m_nThreadID = GetCurrentThreadId();
    // The condition is never true, so only a quit ends this loop.
    RunLoopUntil([] { return false; });
    // The loop ended on WM_QUIT with the main window still up (the program ends without its
    // close: the hall is gone): it goes now, before the application's exit, so that it and its
    // panes free what they hold.
    if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd())) m_pMainWnd->DestroyWindow();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    // The 0 stands as the exit code if QuitReceived writes none, for example when InitInstance
    // failed before any loop ran.
    int code = 0;
    QuitReceived(&code);
    return code;
}

void CWinApp::OnFileNew() {
    if (m_pDocTemplate) m_pDocTemplate->OpenDocumentFile(nullptr);
}

HCURSOR CWinApp::LoadCursor(UINT id) const {
    return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}
HCURSOR CWinApp::LoadCursor(LPCSTR name) const {
    return ::LoadCursor(AfxGetResourceHandle(), name);
}
HICON CWinApp::LoadIcon(UINT id) const {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}
HICON CWinApp::LoadIcon(LPCSTR name) const {
    return ::LoadIcon(AfxGetResourceHandle(), name);
}

void CWinApp::BeginWaitCursor() {
    // Calls nest by count: for Begin, Begin, End, End the cursor changes at the first and the last
    // call only. The previous cursor is saved just on the step from 0 to 1, so an inner call
    // cannot save the hourglass as the one to restore.
    if (m_nWaitCursorCount++ == 0)
        m_hcurWaitCursorRestore = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}

void CWinApp::EndWaitCursor() {
    // An End without its Begin is ignored, which keeps the count from going below 0.
    if (m_nWaitCursorCount == 0) return;
    if (--m_nWaitCursorCount == 0)
        ::SetCursor(m_hcurWaitCursorRestore ? m_hcurWaitCursorRestore
                                            : ::LoadCursor(nullptr, IDC_ARROW));
}

void CWinApp::RestoreWaitCursor() {
    // Puts the hourglass back after something else changed the cursor during the wait. The count
    // and the saved cursor stay as they are.
    if (m_nWaitCursorCount > 0) ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
    // The main window of the calling thread becomes the box's owner. A worker thread without one
    // gets a box with no owner.
    CWnd* main = AfxGetMainWnd();
    return ::MessageBox(main ? main->m_hWnd : nullptr, prompt, m_pszAppName, type);
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
    if (!m_pDocTemplate) m_pDocTemplate = tmpl;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    // The arguments after the program name, split as the C runtime splits them.
    std::vector<std::string> args =
        tavo::win::SplitCommandLine(std::string("\"\" ") + (m_lpCmdLine ? m_lpCmdLine : ""));
    // Index 0 is the program name's slot, filled in above because m_lpCmdLine starts after the
    // name. The real arguments begin at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" or "/" is an ordinary parameter. "-new" reaches ParseParam as "new" with flag
        // true, and the last argument is marked as such.
        bool flag = a.size() > 1 && (a[0] == '/' || a[0] == '-');
        info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
        case CCommandLineInfo::FileOpen:
            OnFileNew();
            // Success is judged by the main window: opening the document is expected to have
            // created it.
            return m_pMainWnd != nullptr;
        default:
            return TRUE;
    }
}

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL) {
    // The first argument that is not a flag becomes the file name; later ones change nothing.
    if (!flag && m_strFileName.IsEmpty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    // The answer depends on the calling thread: a thread begun with AfxBeginThread gets its own
    // m_pMainWnd, not the application's.
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

BOOL AfxEnableControlContainer() {
    return TRUE;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    if (g_app) return g_app->DoMessageBox(text, type, helpId);
    return ::MessageBox(nullptr, text, nullptr, type);
}

int AfxWinMain(int argc, char** argv) {
    if (!InitUi()) return 1;
    CloseMainWindowOnSignals();
    // The application object must exist by now, normally as a global constructed before main.
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "tavo: no application object\n");
        return 1;
    }
    // The application's command line is what follows the program name in the process's
    // (rebuilt from argv with the C runtime's quoting, platform/win/process.h).
    tavo::win::SetProcessArguments(argc, argv);
    LPSTR line = GetCommandLine();
    LPSTR rest = line;
    // For "demo.exe" in quotes followed by /n, rest moves past the closing quote and then past the
    // blanks to /n. With no closing quote it goes to the end of the line, which leaves no
    // arguments.
    if (*rest == '"') {
        rest = std::strchr(rest + 1, '"');
        rest = rest ? rest + 1 : line + std::strlen(line);
    } else {
        rest += std::strcspn(rest, " \t");
    }
    rest += std::strspn(rest, " \t");
    // The module's name without folder and extension.
    static char exe[MAX_PATH];
    char path[MAX_PATH];
    GetModuleFileName(nullptr, path, sizeof path);
    _splitpath(path, nullptr, nullptr, exe, nullptr);
    // A starter's STARTF_USESHOWWINDOW (CreateProcess) is the main window's show command; it
    // is not passed on to programs this one starts.
    if (const char* show = std::getenv("TAVO_SHOW_WINDOW")) {
        // The value is read before unsetenv, since show points into the environment. Text that is
        // not a number gives 0.
        app->m_nCmdShow = std::atoi(show);
        unsetenv("TAVO_SHOW_WINDOW");
    }
    // These fields are filled in before InitInstance, whose overrides may read them. m_lpCmdLine
    // points into the command line's own buffer.
    app->m_lpCmdLine = rest;
    app->m_pszExeName = exe;
    app->m_hInstance = AfxGetInstanceHandle();
    app->m_nThreadID = GetCurrentThreadId();
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

// --- wait cursor
// ----------------------------------------------------------------------------------

CWaitCursor::CWaitCursor() {
    // The object holds one count of the application's wait cursor for its lifetime, so nested
    // scopes work. Without an application it does nothing.
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}
CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}
void CWaitCursor::Restore() {
    if (CWinApp* app = AfxGetApp()) app->RestoreWaitCursor();
}

void CCmdTarget::BeginWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}
void CCmdTarget::EndWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
}
void CCmdTarget::RestoreWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->RestoreWaitCursor();
}

BOOL MessageBeep(UINT) {
    return TRUE;
}

// --- cursors
// -----------------------------------------------------------------------------------------

namespace {

// Guards g_current and g_cursorShow, which calls from different threads may read and change.
std::mutex g_cursorMutex;
HCURSOR g_current = nullptr;
int g_cursorShow = 0;

// Turns a cursor handle into a wx cursor: system ones map to wx's stock shapes, others are built
// from their pixels. An unknown handle or an empty picture gives the standard cursor.
wxCursor WxCursorOf(HCURSOR cursor) {
    auto* icon = tavo::gdi::GetIcon(cursor);
    if (!icon) return *wxSTANDARD_CURSOR;
    switch (icon->systemId) {
        case 32512:
            return wxCursor(wxCURSOR_ARROW);
        case 32513:
            return wxCursor(wxCURSOR_IBEAM);
        case 32514:
            return wxCursor(wxCURSOR_WAIT);
        case 32515:
            return wxCursor(wxCURSOR_CROSS);
        case 32644:
            return wxCursor(wxCURSOR_SIZEWE);
        case 32645:
            return wxCursor(wxCURSOR_SIZENS);
        case 32646:
            return wxCursor(wxCURSOR_SIZING);
        case 32648:
            return wxCursor(wxCURSOR_NO_ENTRY);
        case 32649:
            return wxCursor(wxCURSOR_HAND);
        default:
            break;
    }
    const auto& c = icon->color;
    if (c.width <= 0 || c.height <= 0) return *wxSTANDARD_CURSOR;
    wxImage img(c.width, c.height);
    img.InitAlpha();
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Pixels are 0xAARRGGBB: 0xFF336699 gives red 0x33, green 0x66 and blue 0x99.
            std::uint32_t p = c.Row(y)[x];
            img.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            // Each pixel ends up fully clear or fully opaque. With alpha, 127 is clear and 128
            // opaque; otherwise a non-black mask pixel is clear, and a point outside the mask is
            // opaque.
            bool clear = icon->hasAlpha
                             ? ((p >> 24) & 0xFF) < 128
                             : (icon->mask.Contains(x, y) && (icon->mask.Row(y)[x] & 0xFFFFFF));
            img.SetAlpha(x, y, clear ? 0 : 255);
        }
    }
    // The hot spot must be set on the image before the wxCursor is built, because the constructor
    // reads it from these options.
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, icon->hotX);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, icon->hotY);
    return wxCursor(img);
}

}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        std::lock_guard lock(g_cursorMutex);
        old = g_current;
        g_current = cursor;
    }
    // Setting the same cursor again costs no work on the UI thread. Before the UI exists the
    // handle is only remembered.
    if (old == cursor || UiThreadId() == 0) return old;
    // Posted without waiting, so the handle is captured by value. A null handle hides the pointer
    // through the blank cursor.
    PostToUiThread([cursor] {
        wxCursor c = cursor ? WxCursorOf(cursor) : wxCursor(wxCURSOR_BLANK);
        for (wxWindow* w : wxTopLevelWindows) {
            w->SetCursor(c);
            // Only the direct children of each top-level window are set here, not deeper ones.
            for (wxWindow* child : w->GetChildren())
                child->SetCursor(c);
        }
    });
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lock(g_cursorMutex);
    return g_current;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    if (UiThreadId() == 0) {
        *pt = POINT{0, 0};
        return TRUE;
    }
    wxPoint p;
    // The lambda writes to the local p, so the value is read only after the call has come back.
    RunOnUiThread([&] { p = wxGetMousePosition(); });
    *pt = POINT{p.x, p.y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (UiThreadId() == 0) return FALSE;
    RunOnUiThread([&] {
        if (!wxTopLevelWindows.empty()) {
            wxWindow* w = wxTopLevelWindows.GetFirst()->GetData();
            // WarpPointer takes coordinates relative to its window, so the screen position is
            // converted for the first top-level window.
            wxPoint p = w->ScreenToClient(wxPoint(x, y));
            w->WarpPointer(p.x, p.y);
        }
    });
    return TRUE;
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(g_cursorMutex);
    g_cursorShow += show ? 1 : -1;
    return g_cursorShow;
}

// --- system values
// ----------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
    SIZE s = tavo::gdi::ScreenSize();
    // Only the screen size is measured; the other metrics are fixed, and an index not listed gives
    // 0.
    switch (index) {
        case SM_CXSCREEN:
            return s.cx;
        case SM_CYSCREEN:
            return s.cy;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 17;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CYMENU:
            return 19;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) {
    if (!data) return FALSE;
    if (action == SPI_GETWORKAREA) {
        // The work area is the whole screen, with nothing taken off for a task bar.
        SIZE s = tavo::gdi::ScreenSize();
        *static_cast<RECT*>(data) = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICS*>(data);
        // The caller's cbSize is kept across the memset. The whole structure is written, so data
        // must point to a full NONCLIENTMETRICS.
        UINT size = m->cbSize;
        std::memset(m, 0, sizeof *m);
        m->cbSize = size;
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionWidth = m->iCaptionHeight = 18;
        m->iSmCaptionWidth = m->iSmCaptionHeight = 12;
        m->iMenuWidth = m->iMenuHeight = 18;
        LOGFONTA lf{};
        // A negative height asks for a character height of 12 pixels, without the internal
        // leading.
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        std::strcpy(lf.lfFaceName, "\xCB\xCE\xCC\xE5");  // the GBK name of the song face
        m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont =
            lf;
        // Set after the shared copy, so only the caption font is bold.
        m->lfCaptionFont.lfWeight = FW_BOLD;
        return TRUE;
    }
    return FALSE;
}

SHORT GetKeyState(int virtualKey) {
    if (UiThreadId() == 0) return 0;
    bool down = false;
    // The returns inside the lambda leave only the lambda. Keys it does not know keep down at
    // false and read as up.
    RunOnUiThread([&] {
        wxKeyCode code;
        switch (virtualKey) {
            case VK_SHIFT:
                code = WXK_SHIFT;
                break;
            case VK_CONTROL:
                code = WXK_CONTROL;
                break;
            case VK_MENU:
                code = WXK_ALT;
                break;
            case 0x01:  // left button
                down = wxGetMouseState().LeftIsDown();
                return;
            case 0x02:
                down = wxGetMouseState().RightIsDown();
                return;
            default:
                if ((virtualKey >= 'A' && virtualKey <= 'Z') ||
                    (virtualKey >= '0' && virtualKey <= '9')) {
                    // Letters and digits have the same codes in both systems, so 'A' passes
                    // through as 65.
                    code = static_cast<wxKeyCode>(virtualKey);
                    break;
                }
                return;
        }
        down = wxGetKeyState(code);
    });
    // The high bit makes the SHORT negative, so both a test for < 0 and one with & 0x8000 work.
    // The low toggle bit is not reported.
    return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

// --- the desktop window
// -------------------------------------------------------------------------------

HWND GetDesktopWindow() {
    static std::once_flag once;
    static HWND desktop = nullptr;
    std::call_once(once, [] {
        auto make = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "TavoDesktop";
            RegisterClass(&wc);
            desktop = CreateWindowEx(0, "TavoDesktop", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     nullptr, nullptr);
        };
        // A window belongs to the thread that creates it, so this one is made on the UI thread
        // whichever thread asks first. Being message-only, it does not show.
        RunOnUiThread(make);
    });
    return desktop;
}

HDC tavo::ui::GetScreenDC() {
    SIZE s = tavo::gdi::ScreenSize();
    auto* shot = new tavo::gdi::Surface;
    // If the screen cannot be read, the DC still gets a surface of the full screen size, so
    // drawing and reading stay within bounds.
    if (!ReadScreen(RECT{0, 0, s.cx, s.cy}, *shot)) shot->Allocate(s.cx, s.cy, 0);
    // The DC works on this copy of the screen, and the lambda frees the copy together with the DC.
    return tavo::gdi::CreateSurfaceDC(tavo::gdi::Dc::Type::Screen, shot, GetDesktopWindow(),
                                      [shot](tavo::gdi::Dc&) { delete shot; });
}
