// CWnd and the window procedure of visible windows: attaching objects to windows, message
// dispatch through the maps, reflection to controls, and the default behaviour of visible
// windows.
#include <strings.h>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/visible_internal.h"

namespace tavo::ui {

namespace {

// Guards g_classes. Entries are appended and never removed, and each lives in its own heap block,
// so the pointers FindUiClass hands out stay valid when the vector grows.
std::mutex g_classMutex;
std::vector<std::unique_ptr<UiClass>> g_classes;

}  // namespace

// Names are compared without case, and a name already in the table gives back the first atom: the
// new style, cursor and background are then ignored. The lock is held across RegisterClass so that
// two threads cannot both register the same name.
ATOM RegisterUiClass(const UiClass& cls) {
    std::lock_guard lock(g_classMutex);
    for (auto& c : g_classes) {
        if (strcasecmp(c->name.c_str(), cls.name.c_str()) == 0) return c->atom;
    }
    WNDCLASS wc{};
    wc.style = cls.style;
    // The system sees AfxWndProc for these classes, whatever classProc the UiClass names. That one
    // is called from AfxWndProc for a window without an object, or from CWnd::DefWindowProc.
    wc.lpfnWndProc = CWnd::AfxWndProc;
    wc.hCursor = cls.cursor;
    wc.hbrBackground = cls.background;
    wc.lpszClassName = cls.name.c_str();
    ATOM atom = RegisterClass(&wc);
    if (!atom) return 0;
    // The stored copy carries the atom, which the caller's cls does not, so that FindUiClass can
    // match by atom too.
    auto c = std::make_unique<UiClass>(cls);
    c->atom = atom;
    g_classes.push_back(std::move(c));
    return atom;
}

const UiClass* FindUiClass(LPCSTR nameOrAtom) {
    if (!nameOrAtom) return nullptr;
    std::lock_guard lock(g_classMutex);
    // The argument is either a string or an atom in the pointer's low bits. The test comes first
    // because an atom must not be read as a string address.
    bool isAtom = IS_INTRESOURCE(nameOrAtom);
    for (auto& c : g_classes) {
        if (isAtom ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(nameOrAtom))
                   : strcasecmp(c->name.c_str(), nameOrAtom) == 0)
            return c.get();
    }
    return nullptr;
}

}  // namespace tavo::ui

using namespace tavo::ui;

// The name is made from the style and the two handles, so equal arguments lead to one shared
// class. Style 8 with cursor 0x10003 and no background gives "Afx:8:10003:0".
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    (void)icon;
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%lx:%lx", classStyle,
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(cursor)),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(background)));
    UiClass cls;
    cls.name = name;
    cls.style = classStyle;
    cls.cursor = cursor;
    cls.background = background;
    RegisterUiClass(cls);
    // Looked up again because the result must outlive the local buffer: the returned name is the
    // table's own copy. A failed registration shows up here as null.
    const UiClass* found = FindUiClass(name);
    return found ? found->name.c_str() : nullptr;
}

// --- objects of windows -------------------------------------------------------------------------

namespace {

// Guards both maps below. It is not recursive, so it must not be held while a window is destroyed
// or sent a message: AfxWndProc locks it again.
std::mutex g_wndMutex;
// Objects tied to a window by Attach. The map does not own them; their entry goes in Detach or in
// ~CWnd.
std::map<HWND, CWnd*> g_permanent;
// Wrappers made by FromHandle for windows without an object. The map owns them, until the window
// gets a permanent object or is destroyed.
std::map<HWND, std::unique_ptr<CWnd>> g_temporary;

thread_local CWnd* t_wndInit = nullptr;    // the object whose window is being created
thread_local std::vector<MSG> t_messages;  // messages being handled, innermost last

// Posted when a thread other than the window's wants it destroyed. AfxWndProc answers it before
// the message maps see it, on the window's own thread.
constexpr UINT kDestroySelf = WM_APP + 0x3F01;

// The window's temporary wrapper is deleted here, so a pointer got earlier from FromHandle for
// this window must not be used afterwards.
void SetPermanent(HWND hwnd, CWnd* wnd) {
    std::lock_guard lock(g_wndMutex);
    g_permanent[hwnd] = wnd;
    g_temporary.erase(hwnd);
}

// The entry goes only if it is still this object's. Another object attached to the same window
// since then keeps its place.
void RemovePermanent(HWND hwnd, CWnd* wnd) {
    std::lock_guard lock(g_wndMutex);
    auto it = g_permanent.find(hwnd);
    if (it != g_permanent.end() && it->second == wnd) g_permanent.erase(it);
}

// Windows that went while a handler of theirs, or of a window inside them, was still running
// lower on this thread's stack (t_messages). Each keeps the parent it had, so that windows
// inside it are still known as such when their ancestors go after them (children go first), and
// its object's PostNcDestroy when the window layer put that off (OnNcDestroy). An entry ends, in
// the order the windows went, once the stack is down to `depth` messages: the lowest of those
// handlers has returned.
struct GoneUnderHandler {
    HWND window;
    HWND parent;
    std::size_t depth;
    // Stays null when nothing was put off, and is set back to null by ~CWnd when the object is
    // deleted first.
    CWnd* postNcDestroy = nullptr;
};
thread_local std::vector<GoneUnderHandler> t_goneUnderHandlers;

// Whether window is ancestor or lies inside it (a child, an owned window, or one of theirs),
// gone windows included.
bool WithinWindow(HWND window, HWND ancestor) {
    // The limit of 64 levels ends the walk even if the parent links should form a ring.
    for (int level = 0; window && level < 64; ++level) {
        if (window == ancestor) return true;
        const auto gone =
            std::find_if(t_goneUnderHandlers.begin(), t_goneUnderHandlers.end(),
                         [window](const GoneUnderHandler& g) { return g.window == window; });
        // A gone window's parent comes from its entry, since the window layer can no longer be
        // asked for it.
        window = gone != t_goneUnderHandlers.end() ? gone->parent : ::GetParent(window);
    }
    return false;
}

// At WM_NCDESTROY, before its own handler: whether a handler of the window or of a window inside
// it runs lower on the stack, and from which depth.
void NoteGoingWindow(HWND hwnd) {
    const DWORD error = GetLastError();  // the walk asks gone windows for their parent
    // The search starts at the outermost message, so the first match is the lowest handler and one
    // entry is enough. With a button's click at index 0 and its dialog's WM_COMMAND at index 1, a
    // dialog destroyed there is noted with depth 0: the button's handler must return too.
    for (std::size_t i = 0; i < t_messages.size(); ++i) {
        if (WithinWindow(t_messages[i].hwnd, hwnd)) {
            t_goneUnderHandlers.push_back({hwnd, ::GetParent(hwnd), i});
            break;
        }
    }
    SetLastError(error);
}

// The entries whose lowest handler has returned end; the objects' put-off PostNcDestroy runs.
void EndReturnedHandlers() {
    // Searched from the start after each entry, because PostNcDestroy may handle messages that
    // change the vector and make iterators invalid. An entry of depth 1 stays while two or more
    // messages are on the stack and ends when one is left, as the handler at index 1 is then gone.
    for (;;) {
        const auto ended =
            std::find_if(t_goneUnderHandlers.begin(), t_goneUnderHandlers.end(),
                         [](const GoneUnderHandler& g) { return t_messages.size() <= g.depth; });
        if (ended == t_goneUnderHandlers.end()) break;
        CWnd* wnd = ended->postNcDestroy;
        // Erased before the call, so that a nested pass through here cannot run the same
        // PostNcDestroy a second time.
        t_goneUnderHandlers.erase(ended);
        if (wnd) wnd->PostNcDestroy();  // may handle messages, which come back here
    }
}

// Keeps t_messages in step with the nesting of AfxWndProc, also when a handler leaves by an
// exception. The message is popped before the entries are checked, since their depth is compared
// with the messages still running.
struct MessageScope {
    MessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        t_messages.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    }
    ~MessageScope() {
        t_messages.pop_back();
        if (!t_goneUnderHandlers.empty()) EndReturnedHandlers();
    }
};

}  // namespace

// The pointer leads into a vector that a nested message may move. A caller that goes on to handle
// messages copies the MSG first, as Default does.
const MSG* AfxGetCurrentMessage() {
    return t_messages.empty() ? nullptr : &t_messages.back();
}

struct CWndAccess {
    // A marked object does not own its window: ~CWnd leaves the window alone.
    static void SetTemporary(CWnd* w) { w->m_bTemporary = true; }
    static WNDPROC Super(CWnd* w) { return w->m_pfnSuper; }
};

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// Owner-drawn items are drawn by their control (or menu) unless the parent handles them.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

const CWnd CWnd::wndTop(HWND_TOP);
// These objects hold marker values for SetWindowPos, not windows. They are not entered in
// g_permanent, so their destructor destroys nothing.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;

// Only stores the handle. The object is not entered in g_permanent, so the window's messages do
// not reach it and its destructor leaves the window alive.
CWnd::CWnd(HWND hwnd) : m_hWnd(hwnd) {}

// The derived part of the object is already gone here, so messages sent while the window is
// destroyed reach CWnd's own virtual methods and not the overrides.
CWnd::~CWnd() {
    if (m_hWnd && !m_bTemporary) {
        bool mine;
        {
            // The lock covers the lookup alone. DestroyWindow below sends messages whose handling
            // takes the same mutex, which would deadlock if it were still held.
            std::lock_guard lock(g_wndMutex);
            auto it = g_permanent.find(m_hWnd);
            mine = it != g_permanent.end() && it->second == this;
        }
        if (mine) {
            // An object deleted while its window lives: the window goes too, as in the class
            // library.
            HWND hwnd = m_hWnd;
            if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
                ::DestroyWindow(hwnd);
            } else {
                ::PostMessage(hwnd, kDestroySelf, 0, 0);
            }
            // After a direct DestroyWindow the entry is normally gone already. After the posted
            // one the window still lives, and without this its next messages would go to a deleted
            // object.
            RemovePermanent(hwnd, this);
            m_hWnd = nullptr;
        }
    }
    // Deleted by its owner before a PostNcDestroy put off for it ran: that one no longer runs.
    for (GoneUnderHandler& g : t_goneUnderHandlers)
        if (g.postNcDestroy == this) g.postNcDestroy = nullptr;
}

// Finds attached objects only and makes no wrapper; null means the window has none. Message
// routing uses this one, so that windows without an object are passed over.
CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard lock(g_wndMutex);
    auto it = g_permanent.find(hwnd);
    return it == g_permanent.end() ? nullptr : it->second;
}

// Gives a wrapper when no object is attached, so the result is null only for a null handle. The
// wrapper belongs to g_temporary: callers must not delete it, nor keep it past the window's
// WM_NCDESTROY or a later Attach.
CWnd* PASCAL CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard lock(g_wndMutex);
    auto it = g_permanent.find(hwnd);
    if (it != g_permanent.end()) return it->second;
    auto& slot = g_temporary[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
        CWndAccess::SetTemporary(slot.get());
    }
    return slot.get();
}

// An object holds one window at a time, so a second Attach fails until Detach. An entry that
// another object has for the window is replaced.
BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd) return FALSE;
    m_hWnd = hwnd;
    SetPermanent(hwnd, this);
    return TRUE;
}

// Lets go of the window without destroying it. The window procedure is left as it is;
// UnsubclassWindow is the call that puts the earlier one back.
HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) RemovePermanent(hwnd, this);
    m_hWnd = nullptr;
    return hwnd;
}

// Attaches first, so PreSubclassWindow runs with m_hWnd set but before the window procedure is
// changed. From then on messages go through the object's map, and what it leaves unhandled goes to
// the earlier procedure.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    // A window that already runs AfxWndProc keeps m_pfnSuper null. Storing AfxWndProc there would
    // make DefWindowProc call back into itself without end.
    if (proc != AfxWndProc) {
        m_pfnSuper = proc;
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND child = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return child ? SubclassWindow(child) : FALSE;
}

// The procedure is put back before Detach, which clears the m_hWnd needed for it.
HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper) {
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

// --- creation -----------------------------------------------------------------------------------

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, CCreateContext* context) {
    // The rectangle's edges become a position and a size: (10, 20, 110, 50) gives x 10, y 20,
    // width 100, height 30. For a child window the menu argument carries the control id.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
    // Same conversion as in Create, but WS_CHILD is not added: the caller's style decides whether
    // id is a control id or is taken as a menu handle.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd) return FALSE;
    // A window belongs to the thread that makes it, except a child of another thread's window:
    // that is made on the parent's thread, whose peer holds it.
    if (parent && parent != HWND_MESSAGE && (style & WS_CHILD) && ::IsWindow(parent) &&
        GetWindowThreadProcessId(parent, nullptr) != GetCurrentThreadId()) {
        // The lambda writes to ok in this frame, so this counts on RunOnWindowThread returning
        // only after it has run. On the parent's thread the test above is false, and the inner
        // call goes on to the creation itself.
        BOOL ok = FALSE;
        RunOnWindowThread(parent, [&] {
            ok = CreateEx(exStyle, className, windowName, style, x, y, width, height, parent,
                          idOrMenu, param);
        });
        return ok;
    }
    // Filled in the order of the structure's fields, where height comes before width and y before
    // x.
    CREATESTRUCT cs{param, AfxGetInstanceHandle(),   idOrMenu,   parent,    height, width, y,
                    x,     static_cast<LONG>(style), windowName, className, exStyle};
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
    // Runs after the default class is filled in, so an override sees the final name and may change
    // any field; the creation below reads cs, not the arguments. On a refusal PostNcDestroy still
    // runs, so an object that deletes itself there is gone when FALSE comes back.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    if (!FindUiClass(cs.lpszClass)) {
        // A class of platform/win (not one of ours): subclass it after creation.
        CWnd* saved = t_wndInit;
        // Cleared so that a window of ours made during this creation cannot take an object that
        // still waits for its own window.
        t_wndInit = nullptr;
        HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                     static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                     cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
        t_wndInit = saved;
        if (!hwnd) {
            PostNcDestroy();
            return FALSE;
        }
        // The object joins only now: WM_NCCREATE and WM_CREATE went to the class's own procedure
        // and do not reach its map.
        return SubclassWindow(hwnd);
    }
    CWnd* saved = t_wndInit;
    // AfxWndProc takes the object from here at WM_NCCREATE and attaches it, so its handlers
    // already run before CreateWindowEx returns.
    t_wndInit = this;
    HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                 static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                 cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Null means AfxWndProc took the object, so this must be read before the saved value is put
    // back. If creation fails after that, PostNcDestroy is left to the window's WM_NCDESTROY; a
    // second call here could delete a self-deleting object twice.
    bool attached = t_wndInit == nullptr;
    t_wndInit = saved;
    if (!hwnd) {
        if (!attached) PostNcDestroy();
        return FALSE;
    }
    return TRUE;
}

// From another thread, TRUE says only that the request was queued. On the window's own thread
// PostNcDestroy may delete the object during the call, so a caller must not touch such an object
// afterwards.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    if (GetWindowThreadProcessId(m_hWnd, nullptr) != GetCurrentThreadId()) {
        // Queued to the window's thread; the caller does not wait.
        return ::PostMessage(m_hWnd, kDestroySelf, 0, 0);
    }
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

// The last call on an object whose window is gone or was never made. An object on the heap may
// delete itself in an override; doing nothing here lets members and locals live on.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

// Asks the objects from the message's window up to stop, which is included, until one returns TRUE
// to use up the message. A message without a window gives FALSE.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(msg)) return TRUE;
        // GetParent gives the owner for a window that is not a child, so the walk ends at the
        // first such window and does not pass on to its owner.
        if (h == stop || !(::GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

// --- dispatch -----------------------------------------------------------------------------------

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Attached before the lookup below, so the object already gets this WM_NCCREATE. The slot is
    // emptied at once, or a child made by one of the object's handlers would take it.
    if (message == WM_NCCREATE && t_wndInit) {
        CWnd* w = t_wndInit;
        t_wndInit = nullptr;
        w->Attach(hwnd);
    }
    if (message == kDestroySelf) return ::DestroyWindow(hwnd);
    // lParam points to the function object, which must stay alive until this returns. No
    // MessageScope is opened, so AfxGetCurrentMessage does not show this message.
    if (message == kRunOnOwner) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    if (message == WM_NCCREATE &&
        !WindowCreating(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam)))
        return FALSE;
    CWnd* w = FromHandlePermanent(hwnd);
    // Must come before the MessageScope below: otherwise this WM_NCDESTROY would itself count as a
    // running handler, and PostNcDestroy would be put off each time.
    if (message == WM_NCDESTROY && !t_messages.empty()) NoteGoingWindow(hwnd);
    LRESULT result;
    {
        // The inner block ends the scope before the clean-up below. Its end may run put-off
        // PostNcDestroy calls, so w may be deleted by then.
        MessageScope scope(hwnd, message, wParam, lParam);
        if (w) {
            result = w->WindowProc(message, wParam, lParam);
        } else {
            const UiClass* cls = nullptr;
            // A window without an object gets its class's own procedure, or the common default if
            // the class has none.
            if (WndState* st = StateOf(hwnd)) cls = st->cls;
            result = cls && cls->classProc ? cls->classProc(hwnd, message, wParam, lParam)
                                           : DefUiWindowProc(hwnd, message, wParam, lParam);
        }
    }
    // An answer of -1 to WM_CREATE refuses the window, so it is not reported as created.
    if (message == WM_CREATE && result != -1) {
        WindowCreated(hwnd);
    } else if (message == WM_NCDESTROY) {
        // Looks the object up anew because w may have deleted itself. One is still found when its
        // own WM_NCDESTROY handler did not go on to CWnd::OnNcDestroy.
        if (CWnd* still = FromHandlePermanent(hwnd)) still->Detach();
        {
            std::lock_guard lock(g_wndMutex);
            g_temporary.erase(hwnd);
        }
        // Comes last, since the handlers above may still ask for the window's state.
        WindowGone(hwnd);
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Unhandled messages go to the procedure replaced by SubclassWindow, else to the class's own, else
// to the common default.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    WndState* st = StateOf(m_hWnd);
    if (st && st->cls && st->cls->classProc)
        return st->cls->classProc(m_hWnd, message, wParam, lParam);
    return DefUiWindowProc(m_hWnd, message, wParam, lParam);
}

// Hands on the message as it arrived, not the handler's arguments: an override that changes its
// parameters does not change what the default sees. Outside a message it returns 0.
LRESULT CWnd::Default() {
    const MSG* m = AfxGetCurrentMessage();
    if (!m) return 0;
    MSG copy = *m;
    return DefWindowProc(copy.message, copy.wParam, copy.lParam);
}

// Returns whether the message was handled, and writes result only then; otherwise WindowProc goes
// on to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT r = 0;
    BOOL handled = FALSE;
    if (message == WM_COMMAND) {
        handled = OnCommand(wParam, lParam);
        r = 1;
    } else if (message == WM_NOTIFY) {
        handled = OnNotify(wParam, lParam, &r);
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The control's own answer (ON_WM_CTLCOLOR_REFLECT) wins; else this window's
        // ON_WM_CTLCOLOR entry.
        auto child = reinterpret_cast<HWND>(lParam);
        CWnd* c = child ? FromHandlePermanent(child) : nullptr;
        // A control that handles the message but answers with a null brush leaves the choice to
        // this window's map. The test against this keeps a window from reflecting to itself.
        if (c && c != this && c->OnChildNotify(message, wParam, lParam, &r) && r) {
            handled = TRUE;
        } else {
            // The separate colour messages become one WM_CTLCOLOR with the kind as its code:
            // WM_CTLCOLORSTATIC less WM_CTLCOLORMSGBOX is 6, CTLCOLOR_STATIC.
            AFX_MSGCALL call{WM_CTLCOLOR, 0, message - WM_CTLCOLORMSGBOX, wParam, lParam, 0};
            handled = DispatchMessageEntry(call);
            r = call.result;
        }
    } else {
        AFX_MSGCALL call{message, 0, 0, wParam, lParam, 0};
        if (message == WM_TIMER || message == WM_ACTIVATE) call.id = 0;
        handled = DispatchMessageEntry(call);
        r = call.result;
    }
    if (handled && result) *result = r;
    // Runs the clean-up even without a map entry for it. The object may be deleted when
    // OnNcDestroy returns, so only locals are used from here, and handled becomes TRUE to keep
    // WindowProc from calling DefWindowProc on it.
    if (message == WM_NCDESTROY && !handled) {
        OnNcDestroy();
        handled = TRUE;
        if (result) *result = 0;
    }
    return handled;
}

// The low word of wParam is the id and the high word the code: 0x00020064 is id 100, code 2.
// lParam is zero for a command that comes from no control, such as a menu's, and that goes
// straight to the map.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    if (control) {
        // The control may handle its own notification (ON_CONTROL_REFLECT).
        CWnd* c = FromHandlePermanent(control);
        LRESULT r = 0;
        if (c && c != this && c->OnChildNotify(WM_COMMAND, wParam, lParam, &r)) return TRUE;
    }
    return OnCmdMsg(id, static_cast<int>(code), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm) return FALSE;
    CWnd* c = FromHandlePermanent(nm->hwndFrom);
    // The sender's object is asked first and, if it handles the notification, this window's map is
    // not searched.
    if (c && c != this && c->OnChildNotify(WM_NOTIFY, nm->idFrom, lParam, result)) return TRUE;
    AFX_NOTIFY notify{result, nm};
    // WM_NOTIFY in the high word keeps notification codes apart from WM_COMMAND codes in the map.
    // NM_CLICK, which is 0xFFFFFFFE, is cut to its low word, so the packed code is 0x004EFFFE.
    return OnCmdMsg(static_cast<UINT>(nm->idFrom), static_cast<int>(MAKELONG(nm->code, WM_NOTIFY)),
                    &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Looks in the control's own map for the message moved up by WM_REFLECT_BASE, so that a reflected
// message is not mistaken for one sent to the control itself. FALSE means no entry took it, and
// the parent goes on with its own handling.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    AFX_MSGCALL call{};
    call.wParam = wParam;
    call.lParam = lParam;
    if (message == WM_COMMAND) {
        call.message = WM_REFLECT_BASE + WM_COMMAND;
        call.code = HIWORD(wParam);
        call.id = LOWORD(wParam);
    } else if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        call.message = WM_REFLECT_BASE + WM_NOTIFY;
        call.code = nm ? nm->code : 0;
        call.id = nm ? static_cast<UINT>(nm->idFrom) : 0;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        call.message = WM_REFLECT_BASE + WM_CTLCOLOR;
        call.code = message - WM_CTLCOLORMSGBOX;
    } else {
        call.message = WM_REFLECT_BASE + message;
    }
    if (!DispatchMessageEntry(call)) return FALSE;
    if (result) *result = call.result;
    return TRUE;
}

// Sends the message now being handled on to the child's object, so it makes sense only inside a
// handler. A child without an attached object gives FALSE.
BOOL PASCAL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
    CWnd* c = FromHandlePermanent(child);
    return c ? c->SendChildNotifyLastMsg(result) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
    const MSG* m = AfxGetCurrentMessage();
    if (!m) return FALSE;
    // Copied because the child's handler may cause further messages, which can move the stack's
    // storage.
    MSG copy = *m;
    return OnChildNotify(copy.message, copy.wParam, copy.lParam, result);
}

// --- default handlers
// -----------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
// Like the other plain handlers here, this ignores its arguments and lets Default pass on the
// message being handled.
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    // First, while m_hWnd and m_pfnSuper still lead to the procedure that must see WM_NCDESTROY.
    Default();
    // The end of a thread's main window ends the thread's loop.
    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this) {
        thread->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    // PostNcDestroy (where an object deletes itself) runs once no handler of the window, nor of a
    // window inside it (a member's), runs on this thread any more: a loop that such a handler
    // ran may have destroyed the window under it, and the handler goes on with its object.
    const HWND hwnd = m_hWnd;
    // The handle was copied above because Detach clears m_hWnd, and the search below still needs
    // it.
    Detach();
    const auto gone =
        std::find_if(t_goneUnderHandlers.begin(), t_goneUnderHandlers.end(),
                     [hwnd](const GoneUnderHandler& g) { return hwnd && g.window == hwnd; });
    // NoteGoingWindow made this entry if a handler was still running lower on the stack. The
    // object is left to EndReturnedHandlers, which calls PostNcDestroy when that handler has
    // returned.
    if (gone != t_goneUnderHandlers.end()) {
        gone->postNcDestroy = this;
        return;
    }
    // Must stay the last step: the object may delete itself in it.
    PostNcDestroy();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseLeave() {
    Default();
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) {
    return static_cast<int>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {
    Default();
}
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnEnable(BOOL) {
    Default();
}
void CWnd::OnCancelMode() {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
void CWnd::OnSysColorChange() {
    Default();
}
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
    return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    // For a menu item hwndItem holds an HMENU, so the CMenu object draws it. Otherwise it is a
    // control, which gets the message reflected; the default runs if neither takes it.
    if (dis && dis->CtlType == ODT_MENU) {
        if (CMenu* m = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem))) {
            m->DrawItem(dis);
            return;
        }
    } else if (dis && ReflectLastMsg(dis->hwndItem)) {
        return;
    }
    Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
    if (mis && mis->CtlType == ODT_MENU) {
        // The menu being shown that holds the item measures it.
        if (CMenu* m = CMenu::FromHandlePermanent(TrackedMenuContaining(mis->itemID))) {
            m->MeasureItem(mis);
            return;
        }
        Default();
        return;
    }
    // For the same reason the control is looked up by its id among this window's children.
    HWND child = mis ? ::GetDlgItem(m_hWnd, static_cast<int>(mis->CtlID)) : nullptr;
    if (child && ReflectLastMsg(child)) return;
    Default();
}

// --- the rest of CWnd ----------------------------------------------------------------------------

void CWnd::ScreenToClient(LPRECT r) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

// Each corner of the rectangle is converted as a POINT, which works because left and top, and
// right and bottom, lie next to each other in RECT.
void CWnd::ClientToScreen(LPRECT r) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT mine{}, around{};
    ::GetWindowRect(m_hWnd, &mine);
    HWND ref = alternateOwner ? alternateOwner->m_hWnd : nullptr;
    DWORD style = GetStyle();
    // Without a given reference, a child window takes its parent and another window its owner, if
    // it has one.
    if (!ref) {
        CWnd* owner = (style & WS_CHILD) ? nullptr : GetOwner();
        ref = (style & WS_CHILD) ? ::GetParent(m_hWnd) : owner ? owner->m_hWnd : nullptr;
    }
    // A child is centred in its parent's client area, whatever alternateOwner is, since its
    // position is counted from there. A hidden or minimized reference window is passed over for
    // the work area.
    if (style & WS_CHILD) {
        ::GetClientRect(::GetParent(m_hWnd), &around);
    } else if (ref && ::IsWindowVisible(ref) && !::IsIconic(ref)) {
        ::GetWindowRect(ref, &around);
    } else {
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &around, 0);
    }
    int w = mine.right - mine.left, h = mine.bottom - mine.top;
    // Half the spare room goes on each side: between 100 and 900 a window 300 wide gets x = 100 +
    // (800 - 300) / 2 = 350.
    int x = around.left + ((around.right - around.left) - w) / 2;
    int y = around.top + ((around.bottom - around.top) - h) / 2;
    if (!(style & WS_CHILD)) {
        RECT work{};
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        // Keeps the window inside the work area. With an area from 0 to 1000 and width 300, x 850
        // becomes 700. The left limit is applied last, so a window wider than the area starts at
        // its left edge.
        x = std::max<int>(work.left, std::min<int>(x, work.right - w));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = GetStyle();
    // Bits are removed before others are added, so a bit named in both ends up set. FALSE below
    // means that nothing changed, not that the call failed.
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    // Position, size and order are held fixed, so that the call carries only the effect of the
    // caller's flags.
    if (swpFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = GetExStyle();
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
    // Moves the window among the topmost ones only when the bit goes from unset to set; swpFlags
    // has an effect only then.
    if (next & WS_EX_TOPMOST && !(style & WS_EX_TOPMOST))
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | swpFlags);
    return TRUE;
}

CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

// The DC goes back through the same window that GetDC or GetWindowDC was called on. A null dc
// gives 0.
int CWnd::ReleaseDC(CDC* dc) {
    return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessage(child, message, wParam, lParam);
        // FromHandle also serves children without an object, so the walk goes on below them.
        // Without deep only the direct children get the message.
        if (deep) FromHandle(child)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

// Returns the previous parent, or null if there was none. A null argument sets a null parent.
CWnd* CWnd::SetParent(CWnd* parent) {
    HWND old = ::GetParent(m_hWnd);
    SetWindowLongPtr(m_hWnd, GWLP_HWNDPARENT,
                     reinterpret_cast<LONG_PTR>(parent ? parent->m_hWnd : nullptr));
    return FromHandle(old);
}

// An owner set in m_hWndOwner comes before the one the window layer knows; the parent is the last
// resort.
CWnd* CWnd::GetOwner() const {
    if (m_hWndOwner) return FromHandle(m_hWndOwner);
    if (HWND owner = OwnerOf(m_hWnd)) return FromHandle(owner);
    return GetParent();
}

// Climbs only while the window is a child, so owners are not followed and a top-level window gives
// itself.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (h && (GetWindowLong(h, GWL_STYLE) & WS_CHILD) && ::GetParent(h))
        h = ::GetParent(h);
    return FromHandle(h);
}

// Returns null for each kind of bar, so callers must be ready for that.
CScrollBar* CWnd::GetScrollBarCtrl(int) const {
    return nullptr;
}

// Returns the id the window had before.
int CWnd::SetDlgCtrlID(int id) {
    return static_cast<int>(SetWindowLongPtr(m_hWnd, GWLP_ID, id));
}

void CWnd::GetWindowText(CString& text) const {
    // The length leaves out the closing zero, hence n + 1 in the call: "abc" gives 3, and 4 bytes
    // are asked for. ReleaseBuffer then sets the string's length from the text actually written.
    int n = ::GetWindowTextLength(m_hWnd);
    char* buf = text.GetBuffer(n);
    ::GetWindowText(m_hWnd, buf, n + 1);
    text.ReleaseBuffer();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr),
                  redraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

BOOL CWnd::SetMenu(CMenu* menu) {
    return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr);
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    return ::MessageBox(m_hWnd, text, caption, type);
}
