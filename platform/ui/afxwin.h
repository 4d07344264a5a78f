// The class library's core: objects with run-time classes, command targets with message maps,
// windows, device contexts and GDI objects, the application and its threads, frames,
// documents, views, splitters and menus.
//
// Every CWnd is an HWND of platform/win: its window procedure dispatches each message to the
// object's message map (ON_WM_..., ON_MESSAGE, ON_COMMAND, ON_NOTIFY, ...), walking up the
// base classes; what no entry handles goes to DefWindowProc. A visible window also has a wx
// peer (never seen here) that turns input into messages and shows what WM_PAINT drew.
//
// Handler names in message map entries are written without '&' and without the class
// (ON_COMMAND(ID_GO, OnGo)) or qualified without '&' (ON_COMMAND(ID_GO, CMyView::OnGo)).
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/winuser.h"
#include "platform/win/win.h"

#ifndef PASCAL
#define PASCAL
#endif
#define afx_msg
using TCHAR = char;
using LPTSTR = LPSTR;
using LPCTSTR = LPCSTR;
using PVOID = void*;
#ifndef _T
// Narrow text throughout: TCHAR is char here, so the macro hands its literal back as it is and
// _T("a") is simply "a".
#define _T(x) x
#endif
#ifndef ASSERT
// The argument is dropped by the preprocessor, so it is neither evaluated nor compiled. A call
// with a side effect must not stand inside ASSERT; VERIFY is the macro that still runs its
// argument.
#define ASSERT(x) ((void)0)
#endif
#ifndef VERIFY
// Evaluates its argument once and throws the value away, so VERIFY(dc.DeleteDC()) still deletes
// the DC, while a FALSE result goes unnoticed.
#define VERIFY(x) ((void)(x))
#endif
#ifndef TRACE
// Arguments vanish along with the macro, so a value computed inside a TRACE call is not computed
// at all.
#define TRACE(...) ((void)0)
#endif

// The classes below name one another through pointers before their definitions appear. A method
// that needs the members of a class defined further down, such as CBitmap::CreateCompatibleBitmap
// with its CDC, can only be declared in its class and not written inline.
class CObject;
class CCmdTarget;
class CWnd;
class CDC;
class CMenu;
class CDocument;
class CView;
class CScrollBar;
class CFrameWnd;
class CDocTemplate;
class CWinThread;
class CWinApp;
struct CCreateContext;

// ---------------------------------------------------------------------------------------------
// Points, sizes, rectangles.

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    // Implicit on purpose of use: a function that fills a plain SIZE can return it as a CSize, as
    // CDC::GetTextExtent does.
    CSize(SIZE s) : SIZE(s) {}
    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
};

// Adds no field and no virtual method to POINT, so a CPoint has exactly the layout of a POINT.
// CRect::TopLeft and BottomRight depend on this when they view two edges of a rectangle as a
// CPoint.
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(POINT p) : POINT(p) {}
    // Unpacks a mouse message's lParam as two signed 16-bit halves, x low and y high: 0x0005FFFE
    // gives x = -2, y = 5. The sign matters while the mouse is captured, when positions left of or
    // above the window arrive. Being explicit, it keeps a plain integer from turning into a point
    // unnoticed.
    explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    // Adding or subtracting a SIZE moves the point and gives a point; the POINT overload of
    // operator- below gives the distance between two points as a CSize. For example (10,7) - (4,2)
    // is the size (6,5).
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
    // Yields the address of this very object, so a call such as wnd.ScreenToClient(pt) changes pt
    // in place.
    operator LPPOINT() { return this; }
};

// Edges are half open: left and top belong to the rectangle, right and bottom do not. Width,
// IsRectEmpty and PtInRect all follow from that. Like CPoint it adds no fields, so its address
// serves wherever a RECT pointer is wanted.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    // Takes four edges, not a position and a size; the constructor from a POINT and a SIZE is the
    // one that adds. There p = (10,20) with s = (30,40) gives the edges 10, 20, 40, 60.
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // Copies through the pointer without a test, so r must not be null.
    CRect(const RECT* r) : RECT(*r) {}
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    // Negative when the edges are crossed: left 10 and right 4 give -6. Call NormalizeRect first
    // when the corners may come in either order, as they do for a rectangle dragged by the mouse.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Views the neighbouring fields left and top as the x and y of a CPoint. The result is a
    // reference into this rectangle, so TopLeft().x = 5 moves its left edge and changes its width.
    // It holds only while CPoint stays a bare pair of coordinates laid out like two RECT edges.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    // On a const rectangle the corners come back as copies, so changing them leaves the rectangle
    // as it was.
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half towards zero: edges 0 and 5 give 2, and edges -5 and 0 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Crossed edges count as empty as well as zero extents. Empty is wider than null: {5,5,5,9} is
    // empty because it has no width, but IsRectNull is false for it since its edges are not all
    // zero.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Right and bottom are excluded, so of two rectangles sharing an edge just one claims a point
    // on it. In {0,0,10,10} the point (0,0) is inside and (10,5) is not. With crossed edges no
    // point can pass both tests of an axis, so the answer is FALSE.
    BOOL PtInRect(POINT p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Both edges of an axis move by the same amount, which keeps width and height unchanged.
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Each side moves outwards, so the extents change by twice the argument: {10,10,20,20}
    // inflated by (2,3) becomes {8,7,22,23}, 14 wide and 16 high. Negative values shrink it.
    void InflateRect(int dx, int dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    // Moves every edge by its own amount, outwards for positive values, in the order left, top,
    // right, bottom.
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Nothing stops at zero size: {0,0,4,4} deflated by (3,3) becomes {3,3,1,1}, whose edges are
    // crossed. IsRectEmpty reports TRUE for it, so test that before using the width or height.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect();
    // The leading :: is needed. Inside the class the plain name means this member, which would
    // hide the platform function of the same name.
    BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }
    BOOL EqualRect(const RECT* r) const { return ::EqualRect(this, r); }
    // Compares the edges one by one, so two empty rectangles at different places are not equal.
    bool operator==(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    // Hands out this object's own address, which lets GetClientRect(rect) fill the rectangle in
    // place. A const CRect has just the read-only conversion below, so it cannot be passed where a
    // function would write to it.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// ---------------------------------------------------------------------------------------------
// Objects and run-time classes.

struct CRuntimeClass {
    // The IMPLEMENT_ macros fill this structure by position, so the order of the fields is part of
    // their contract: a field moved or inserted here has to be matched in both macros.
    LPCSTR m_lpszClassName;
    // Size of the complete C++ object in bytes, taken with sizeof where the class is implemented.
    int m_nObjectSize;
    UINT m_wSchema;
    // Factory of the class. IMPLEMENT_DYNCREATE stores the class's static CreateObject here and
    // IMPLEMENT_DYNAMIC stores null, which is how code holding only a descriptor can tell whether
    // it can make an object.
    CObject* (*m_pfnCreateObject)();
    // Descriptor of the base class; following these links walks up the inheritance chain. The
    // macros store addresses of static objects, which are constants, so the links are in place
    // before any constructor of a global object runs.
    CRuntimeClass* m_pBaseClass;

    // A new object of the class (nullptr for a class without DECLARE_DYNCREATE).
    CObject* CreateObject() const;
    // Goes by the descriptors and not by C++ type information, so it sees just the bases named in
    // the IMPLEMENT_ macros.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Pastes the name onto "class": RUNTIME_CLASS(CView) becomes &CView::classCView. The name must
// therefore be unqualified, and a class without one of the DECLARE_ macros has no such member and
// does not compile.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the access at public, so members that follow it are public until the next access
// specifier. A derived class without the macro inherits GetRuntimeClass from its base and so
// passes for that base at run time. Each use needs its IMPLEMENT_ partner in exactly one source
// file, which defines both members.
#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

// Contains DECLARE_DYNAMIC already, so a class uses one of the two and not both. Pair it with
// IMPLEMENT_DYNCREATE, the macro that defines CreateObject.
#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* PASCAL CreateObject();

// For IMPLEMENT_DYNAMIC(CPen, CGdiObject) this defines CPen::classCPen with the name "CPen" and a
// link to CGdiObject's descriptor. Name the nearest base that has a descriptor: a base skipped
// here is missing from the chain, and run-time tests against it fail. The null is the absent
// factory, so abstract classes such as CView can use this macro.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                       \
    CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), 0xFFFF,  \
                                                   nullptr, RUNTIME_CLASS(base_class_name)}; \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                     \
        return RUNTIME_CLASS(class_name);                                                    \
    }

// The factory runs a plain "new class_name", so the class must be concrete and constructible
// without arguments. As the factory is a member, a protected constructor will do. The object is
// returned as a CObject pointer and belongs to whoever asked for it.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                    \
    CObject* PASCAL class_name::CreateObject() {                                            \
        return new class_name;                                                              \
    }                                                                                       \
    CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), 0xFFFF, \
                                                   class_name::CreateObject,                \
                                                   RUNTIME_CLASS(base_class_name)};         \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                    \
        return RUNTIME_CLASS(class_name);                                                   \
    }

// Root of the run-time class chain. Objects are handled through CObject pointers, and the virtual
// destructor lets them be deleted that way too.
class CObject {
public:
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Starts from the virtual GetRuntimeClass, so the answer concerns the object's real class and
    // not the type of the pointer it is asked through.
    BOOL IsKindOf(const CRuntimeClass* cls) const;

protected:
    CObject() = default;

private:
    // Deleting the copy operations here makes each derived class non-copyable as well. Wrappers
    // such as CPen, CDC and CMenu hold a raw handle and have destructors of their own, so a copied
    // wrapper would leave two objects responsible for one handle.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// Gives null both for a null object and for one of another class. The object expression appears
// several times in the expansion, so it must not have side effects: a call that makes or advances
// something would run more than once. The class needs a run-time class, for the test is IsKindOf.
#define DYNAMIC_DOWNCAST(class_name, object)                                           \
    ((object) && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? (class_name*)(object) \
                                                               : (class_name*)nullptr)
// A plain static_cast with no look at the real class, so the caller must already know the type.
// Use DYNAMIC_DOWNCAST where the object may be of another class.
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

// ---------------------------------------------------------------------------------------------
// Message maps.

// One call through a message map entry: the message's values in, the handler's result out.
struct AFX_MSGCALL {
    // Carries the message in the same form the entries use; a reflected message has
    // WM_REFLECT_BASE added to its number.
    UINT message;
    UINT id;    // command or control id (WM_COMMAND, WM_NOTIFY)
    // For WM_CTLCOLOR entries, direct or reflected, this field holds the kind of control instead:
    // the macros pass it on as the handler's last argument.
    UINT code;  // notification code
    WPARAM wParam;
    LPARAM lParam;
    // Thunks of handlers that return nothing do not touch this field, so it keeps whatever the
    // caller put there. Set it to a fitting default before dispatching.
    LRESULT result;
};
using AFX_MSGTHUNK = BOOL (*)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    // The fields are filled by position in the ON_ macros, so their order must not change. Window
    // messages leave code and ids at zero, because just commands and notifications are told apart
    // by them.
    UINT nMessage;  // WM_..., WM_COMMAND, WM_NOTIFY, or WM_REFLECT_BASE + one of them
    UINT nCode;     // notification code (WM_COMMAND, WM_NOTIFY)
    // A single id is stored as a range of one, with nID and nLastID equal. Reflected entries have
    // zero in both, since they concern the control that owns the map.
    UINT nID;       // first control or command id
    UINT nLastID;   // last id of a range
    // Null in the closing entry that END_MESSAGE_MAP adds. The table carries no count, so a walk
    // over it has to stop at that entry.
    AFX_MSGTHUNK pfn;
};

struct AFX_MSGMAP {
    // A function and not a pointer to the base's map: the map is a static local that comes into
    // being when its getter first runs, so maps in different source files do not depend on the
    // order in which those files are initialised.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages: a control's entry for what its parent got about it.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
// The one entry for every WM_CTLCOLOR... message (the kind is the handler's nCtlColor).
constexpr UINT WM_CTLCOLOR = 0x0019;
// Notification codes of command messages that come from menus and accelerators.
constexpr UINT CN_COMMAND = 0;

// Declares two getters. The static one names the map of exactly this class and is what a derived
// map links to; the virtual one finds the map of the object's real class, where a search begins.
// The macro leaves the access at protected, so put it last or follow it with an access specifier.
#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens the static getter, which END_MESSAGE_MAP closes; the entries between them become elements
// of a local array. ThisClass is the type the thunks cast to, and the static_assert insists that
// it is complete. As the thunks are written inside a member function, they may call protected and
// private handlers. A base without a map of its own, such as CControlBar, is a valid baseClass:
// the name then finds the getter it inherits from CWnd.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {      \
        return GetThisMessageMap();                          \
    }                                                        \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() { \
        using ThisClass = theClass;                          \
        using TheBaseClass = baseClass;                      \
        static_assert(sizeof(ThisClass) > 0);                \
        static const AFX_MSGMAP_ENTRY afxMessageEntries[] = {
// Adds the zero entry that ends the table and links the map to its base's getter. Both tables are
// static, so the returned pointer stays valid for the rest of the program. Leaving the macro out
// leaves the function begun by BEGIN_MESSAGE_MAP unclosed.
#define END_MESSAGE_MAP()                                                      \
    { 0, 0, 0, 0, nullptr }                                                    \
    }                                                                          \
    ;                                                                          \
    static const AFX_MSGMAP afxMessageMap = {&TheBaseClass::GetThisMessageMap, \
                                             &afxMessageEntries[0]};           \
    return &afxMessageMap;                                                     \
    }

// The body of an entry's call: 'self' is the object as the map's class, 'call' the message.
#define AFX_MSG_THUNK(...)                                    \
    [](CCmdTarget* afxTarget, AFX_MSGCALL& call) -> BOOL {    \
        ThisClass* self = static_cast<ThisClass*>(afxTarget); \
        (void)self;                                           \
        (void)call;                                           \
        __VA_ARGS__;                                          \
        return TRUE;                                          \
    }
// The call is taken as variable arguments because handler calls contain commas. The entry brings
// its own trailing comma, so none is written between entries in a map. The thunk answers TRUE
// whatever the handler returned: a handler's FALSE or 0 becomes the message's result and does not
// mean "not handled". A handler that wants the default behaviour has to call for it itself.
#define AFX_WM_ENTRY(msg, ...) {msg, 0, 0, 0, AFX_MSG_THUNK(__VA_ARGS__)},

// For messages without a macro of their own, such as private ones: the handler is LRESULT
// f(WPARAM, LPARAM) and its return value becomes the answer to SendMessage.
#define ON_MESSAGE(nMsg, memberFxn) \
    AFX_WM_ENTRY(nMsg, call.result = self->memberFxn(call.wParam, call.lParam))
// Anything the handler returns is dropped, as a message posted to a thread has no sender waiting
// for an answer.
#define ON_THREAD_MESSAGE(nMsg, memberFxn) \
    AFX_WM_ENTRY(nMsg, self->memberFxn(call.wParam, call.lParam))
// The handler takes no arguments. A button's click code is also 0 in Win32, the value of
// CN_COMMAND, so one entry serves a menu item, an accelerator and a button that share an id.
#define ON_COMMAND(nID, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (UINT)(nID), (UINT)(nID), AFX_MSG_THUNK(self->memberFxn())},
// Both ends are included and the handler receives the actual id: with ON_COMMAND_RANGE(100, 109,
// OnItem) the command 103 calls OnItem(103). Subtract the first id to get an index.
#define ON_COMMAND_RANGE(nID, nIDLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (UINT)(nID), (UINT)(nIDLast), AFX_MSG_THUNK(self->memberFxn(call.id))},
// Matches a control's notification code other than the plain command, for instance a change in an
// edit field. The handler is not told which control sent it, so give each control its own handler
// if that matters.
#define ON_CONTROL(wNotifyCode, nID, memberFxn) \
    {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(nID), (UINT)(nID), AFX_MSG_THUNK(self->memberFxn())},
// The handler writes its answer through the second argument, which points straight at the call's
// result. Notification codes are negative numbers in Win32, so the cast to UINT is needed inside
// the braces: -2 is stored as 0xFFFFFFFE, and a lookup has to compare it in that unsigned form.
#define ON_NOTIFY(wNotifyCode, nID, memberFxn)                 \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(nID), (UINT)(nID), \
     AFX_MSG_THUNK(self->memberFxn(reinterpret_cast<NMHDR*>(call.lParam), &call.result))},
// Stands in the control's own map, so it needs no id. Adding WM_REFLECT_BASE keeps it apart from
// the commands the control receives as a parent: WM_COMMAND, 0x0111, is stored as 0xBD11.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0, AFX_MSG_THUNK(self->memberFxn())},
// Like ON_NOTIFY, with the control handling its own notification. The entry goes under WM_NOTIFY
// plus WM_REFLECT_BASE, so an ordinary ON_NOTIFY for a child of the same control is not confused
// with it.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)            \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, \
     AFX_MSG_THUNK(self->memberFxn(reinterpret_cast<NMHDR*>(call.lParam), &call.result))},
// Calls a method named CtlColor that takes the DC and the kind of control, and returns the brush
// handle as the message's result. There is no window argument as in OnCtlColor, because the
// control is the object itself.
#define ON_WM_CTLCOLOR_REFLECT()                                         \
    AFX_WM_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR,                          \
                 call.result = reinterpret_cast<LRESULT>(self->CtlColor( \
                     CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)), call.code)))

// The handler's int is the message's result. By the Win32 rule 0 lets creation go on and -1 makes
// it fail, so an override passes on a failure of its base class.
#define ON_WM_CREATE()      \
    AFX_WM_ENTRY(WM_CREATE, \
                 call.result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(call.lParam)))
#define ON_WM_DESTROY() AFX_WM_ENTRY(WM_DESTROY, self->OnDestroy())
#define ON_WM_NCDESTROY() AFX_WM_ENTRY(WM_NCDESTROY, self->OnNcDestroy())
#define ON_WM_CLOSE() AFX_WM_ENTRY(WM_CLOSE, self->OnClose())
// Width and height come packed as two 16-bit halves: lParam 0x00C80140 gives cx = 320 and cy =
// 200. They describe the client area, not the outer window.
#define ON_WM_SIZE()                                                            \
    AFX_WM_ENTRY(WM_SIZE, self->OnSize(static_cast<UINT>(call.wParam),          \
                                       static_cast<short>(LOWORD(call.lParam)), \
                                       static_cast<short>(HIWORD(call.lParam))))
// The casts to short keep the sign. A window ten pixels left of the origin sends 0xFFF6 in the low
// word, which must arrive as -10 and not as 65526.
#define ON_WM_MOVE()                                                            \
    AFX_WM_ENTRY(WM_MOVE, self->OnMove(static_cast<short>(LOWORD(call.lParam)), \
                                       static_cast<short>(HIWORD(call.lParam))))
// The handler changes the limits in the structure it is given; there is no result to return.
#define ON_WM_GETMINMAXINFO()      \
    AFX_WM_ENTRY(WM_GETMINMAXINFO, \
                 self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(call.lParam)))
#define ON_WM_PAINT() AFX_WM_ENTRY(WM_PAINT, self->OnPaint())
// The DC belongs to the sender of the message, so the handler draws in it but does not release it.
// Its BOOL tells the sender whether the background has been erased.
#define ON_WM_ERASEBKGND()                                        \
    AFX_WM_ENTRY(WM_ERASEBKGND, call.result = self->OnEraseBkgnd( \
                                    CDC::FromHandle(reinterpret_cast<HDC>(call.wParam))))
// Passes on just the timer's id, which is how a window with several timers tells them apart.
#define ON_WM_TIMER() AFX_WM_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(call.wParam)))
// Unpacks the window under the mouse, the hit-test code from the low word and the triggering mouse
// message from the high word. The returned BOOL is the message's result: TRUE says that the cursor
// has been set.
#define ON_WM_SETCURSOR()                                                                 \
    AFX_WM_ENTRY(WM_SETCURSOR, call.result = self->OnSetCursor(                           \
                                   CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                   LOWORD(call.lParam), HIWORD(call.lParam)))
// Shared shape of the button and move entries: key flags from wParam and a client position with
// its sign kept. The method name is pasted after self->, so the handler's name is fixed and cannot
// be chosen in the map.
#define AFX_MOUSE_ENTRY(msg, fn) \
    AFX_WM_ENTRY(msg, self->fn(static_cast<UINT>(call.wParam), CPoint(call.lParam)))
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
// Key flags sit in the low word and the turn in the high word, which must be read as signed: a
// wParam of 0xFF880000 means -120, one notch towards the user. Unlike the other mouse entries the
// position is in screen coordinates, so convert it before hit testing.
#define ON_WM_MOUSEWHEEL()                                                                        \
    AFX_WM_ENTRY(WM_MOUSEWHEEL, call.result = self->OnMouseWheel(                                 \
                                    LOWORD(call.wParam), static_cast<short>(HIWORD(call.wParam)), \
                                    CPoint(call.lParam)))
#define ON_WM_MOUSELEAVE() AFX_WM_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave())
#define ON_WM_MOUSEACTIVATE()                                                                 \
    AFX_WM_ENTRY(WM_MOUSEACTIVATE, call.result = self->OnMouseActivate(                       \
                                       CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                       LOWORD(call.lParam), HIWORD(call.lParam)))
// Splits lParam into the repeat count and the flag word. The previous-state bit, bit 30 of lParam,
// is therefore 0x4000 in the handler's flags: 0x40000001 arrives as repeat 1 with flags 0x4000, a
// key being held down.
#define ON_WM_KEYDOWN()                                                                           \
    AFX_WM_ENTRY(WM_KEYDOWN, self->OnKeyDown(static_cast<UINT>(call.wParam), LOWORD(call.lParam), \
                                             HIWORD(call.lParam)))
#define ON_WM_KEYUP()                                                                         \
    AFX_WM_ENTRY(WM_KEYUP, self->OnKeyUp(static_cast<UINT>(call.wParam), LOWORD(call.lParam), \
                                         HIWORD(call.lParam)))
// The position is in screen coordinates. A menu asked for by keyboard sends lParam -1, which
// unpacks to (-1,-1), so a handler must choose a place itself in that case.
#define ON_WM_CONTEXTMENU()                                                                 \
    AFX_WM_ENTRY(WM_CONTEXTMENU,                                                            \
                 self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                     CPoint(call.lParam)))
// The handler gets the sender's own structure before the change takes effect, so editing its
// fields alters or limits the move.
#define ON_WM_WINDOWPOSCHANGING()      \
    AFX_WM_ENTRY(WM_WINDOWPOSCHANGING, \
                 self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(call.lParam)))
// The data belongs to the sender and is valid just while the handler runs; copy whatever has to
// outlast the call.
#define ON_WM_COPYDATA()                                                                 \
    AFX_WM_ENTRY(WM_COPYDATA, call.result = self->OnCopyData(                            \
                                  CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam)), \
                                  reinterpret_cast<COPYDATASTRUCT*>(call.lParam)))
// The window argument is the one gaining the focus. It is null when there is none, because
// CWnd::FromHandle gives nullptr for a null window, so test it before use.
#define ON_WM_KILLFOCUS()      \
    AFX_WM_ENTRY(WM_KILLFOCUS, \
                 self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))))
#define ON_WM_SETFOCUS()      \
    AFX_WM_ENTRY(WM_SETFOCUS, \
                 self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam))))
#define ON_WM_ENABLE() AFX_WM_ENTRY(WM_ENABLE, self->OnEnable(static_cast<BOOL>(call.wParam)))
#define ON_WM_CANCELMODE() AFX_WM_ENTRY(WM_CANCELMODE, self->OnCancelMode())
// The low word of wParam holds the activation state and the high word the minimized flag. The
// other window comes from lParam and can be null.
#define ON_WM_ACTIVATE()                                                                 \
    AFX_WM_ENTRY(WM_ACTIVATE,                                                            \
                 self->OnActivate(LOWORD(call.wParam),                                   \
                                  CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), \
                                  static_cast<BOOL>(HIWORD(call.wParam))))
#define ON_WM_GETDLGCODE() AFX_WM_ENTRY(WM_GETDLGCODE, call.result = self->OnGetDlgCode())
#define ON_WM_SYSCOLORCHANGE() AFX_WM_ENTRY(WM_SYSCOLORCHANGE, self->OnSysColorChange())
// One handler serves every kind of control, with the kind in its last argument. The returned brush
// is used after the handler has ended, so it must outlive the call: keep it in a member and not in
// a local CBrush.
#define ON_WM_CTLCOLOR()                                                   \
    AFX_WM_ENTRY(WM_CTLCOLOR,                                              \
                 call.result = reinterpret_cast<LRESULT>(self->OnCtlColor( \
                     CDC::FromHandle(reinterpret_cast<HDC>(call.wParam)),  \
                     CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), call.code)))
#define ON_WM_SHOWWINDOW()                                                         \
    AFX_WM_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(call.wParam), \
                                                   static_cast<UINT>(call.lParam)))
// The first argument is the id of the control that sent the request, and the structure says which
// item to draw, in which state and in which DC.
#define ON_WM_DRAWITEM()                                                      \
    AFX_WM_ENTRY(WM_DRAWITEM, self->OnDrawItem(static_cast<int>(call.wParam), \
                                               reinterpret_cast<LPDRAWITEMSTRUCT>(call.lParam)))
// The handler answers by writing the item's size into the structure; nothing is returned.
#define ON_WM_MEASUREITEM()                                         \
    AFX_WM_ENTRY(WM_MEASUREITEM,                                    \
                 self->OnMeasureItem(static_cast<int>(call.wParam), \
                                     reinterpret_cast<LPMEASUREITEMSTRUCT>(call.lParam)))

// ---------------------------------------------------------------------------------------------
// Command targets.

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    // Routes a command (nCode: a WM_COMMAND notification code, or MAKELONG(code, WM_NOTIFY)
    // with pExtra an AFX_NOTIFY*) to this object's map; TRUE when an entry handled it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    // These three are not virtual, and CWinApp declares methods with the same names. Which set
    // runs depends on the type of the pointer they are called through.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // The entry of the map chain for a message (and code and id), or nullptr.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
    // Calls the map's handler for a message; FALSE when no entry handles it.
    BOOL DispatchMessageEntry(AFX_MSGCALL& call);

protected:
    // Written by hand instead of with DECLARE_MESSAGE_MAP because GetMessageMap begins here: the
    // macro marks it override, which would not compile without a base version. Each map above ends
    // its chain at this class.
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// pExtra of a WM_NOTIFY routed through OnCmdMsg.
struct AFX_NOTIFY {
    // Where the handler's result goes. OnCmdMsg itself returns just handled or not handled, so the
    // LRESULT needs this separate way back to the sender.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// ---------------------------------------------------------------------------------------------
// GDI objects and device contexts.

class CGdiObject : public CObject {
    // Common part of the wrappers round GDI handles. The derived classes below add creation calls
    // and typed access but no fields, so the handle and its lifetime are managed here.
    DECLARE_DYNAMIC(CGdiObject)
public:
    // The wrapped handle, or null when there is none. It is untyped; each derived class casts it
    // to its own handle type, which is right only while the object wraps a handle of that kind.
    HGDIOBJ m_hObject = nullptr;
    CGdiObject() = default;
    ~CGdiObject() override;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Every Create and Load method of the derived classes hands its new handle straight to this
    // method and returns its answer, so failure of the GDI call is reported to callers through
    // Attach.
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Returns the number of bytes GDI copied, so zero is the sign of failure. The buffer has to
    // suit the real kind of the object, as GetLogFont and GetBitmap arrange for fonts and bitmaps.
    int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
    static CGdiObject* PASCAL FromHandle(HGDIOBJ h);
    BOOL CreateStockObject(int index);
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor cannot return CreatePen's answer. Where failure matters, use the default
    // constructor and call CreatePen, or look at the handle afterwards.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) {
        return Attach(::CreatePen(style, width, color));
    }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // The cast is unchecked, so the caller vouches that h really is a pen. The same goes for the
    // FromHandle methods of the other GDI classes.
    static CPen* PASCAL FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Explicit because a COLORREF is an ordinary integer, which would otherwise turn into a brush
    // in any call that takes one.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* PASCAL FromHandle(HBRUSH h) {
        return static_cast<CBrush*>(CGdiObject::FromHandle(h));
    }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() = default;
    BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
        return Attach(::CreateFont(height, width, escapement, orientation, weight, italic,
                                   underline, strikeOut, charSet, outPrecision, clipPrecision,
                                   quality, pitchAndFamily, face));
    }
    // Asks for the font's description and not its measured size; use CDC::GetTextMetrics with the
    // font selected for that. Zero means that nothing was filled in.
    int GetLogFont(LOGFONT* lf) const { return ::GetObject(m_hObject, sizeof(LOGFONT), lf); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* PASCAL FromHandle(HFONT h) {
        return static_cast<CFont*>(CGdiObject::FromHandle(h));
    }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL LoadBitmap(UINT id) {
        // MAKEINTRESOURCE carries the number inside a name pointer, so this overload and the one
        // taking a name end in the same platform call.
        return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
    }
    BOOL LoadBitmap(LPCSTR name) { return Attach(::LoadBitmap(AfxGetResourceHandle(), name)); }
    int GetBitmap(BITMAP* bm) const { return ::GetObject(m_hObject, sizeof(BITMAP), bm); }
    // Copies raw rows, so bytes and the data's layout must match the bitmap's own width, depth and
    // row padding. GetBitmapBits reads them back in the same layout.
    DWORD SetBitmapBits(DWORD bytes, const void* bits) {
        return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), bytes, bits));
    }
    DWORD GetBitmapBits(DWORD bytes, LPVOID out) const {
        return static_cast<DWORD>(
            ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(bytes), out));
    }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* PASCAL FromHandle(HBITMAP h) {
        return static_cast<CBitmap*>(CGdiObject::FromHandle(h));
    }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* r) { return Attach(::CreateRectRgnIndirect(r)); }
    BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) {
        return Attach(::CreatePolygonRgn(pts, count, mode));
    }
    // The result replaces this object's region, which must already exist: Win32 needs a valid
    // destination, so create an empty region first. The region a is used without a null test,
    // while b may be null for the copy mode, which needs one source. The return value is the kind
    // of region produced, with 0 for an error.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->m_hObject),
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }
    // Shifts the region itself and returns its kind, not a new region.
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* PASCAL FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    // Handle that the inline drawing and query calls of this class work on. None of them tests it,
    // so a DC must be attached or created first.
    HDC m_hDC = nullptr;
    // Second handle, which the inline methods here do not read: even queries such as GetDeviceCaps
    // and GetTextMetrics go to m_hDC.
    HDC m_hAttribDC = nullptr;
    CDC() = default;
    ~CDC() override;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* PASCAL FromHandle(HDC dc);
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // The returned level is what RestoreDC needs. Pairing the two around a drawing step brings
    // back colours, modes, clip area and selected objects together.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    // Selecting displaces the object used so far, which comes back as the result. Select that one
    // again before the new object is destroyed, since GDI does not delete an object while a DC has
    // it selected.
    CGdiObject* SelectObject(CGdiObject* obj);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bmp);
    // Returns a region kind instead of a previous object: GDI copies a region into the DC as its
    // clip area, so there is nothing to select back.
    int SelectObject(CRgn* rgn);
    HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
    CGdiObject* SelectStockObject(int index);
    CBitmap* GetCurrentBitmap() const;
    CFont* GetCurrentFont() const;
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int SetGraphicsMode(int mode) { return ::SetGraphicsMode(m_hDC, mode); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    // The old origin starts as (0,0), so that is the answer when the platform call fills nothing
    // in.
    CPoint SetBrushOrg(int x, int y) {
        POINT old{};
        ::SetBrushOrgEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }

    // A null source is passed on as a null handle. That suits raster operations that read no
    // source, such as a pattern fill; a copy needs a real source DC.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                    DWORD rop) {
        // Source and target sizes are given separately, and their ratio sets the scaling.
        // SetStretchBltMode decides how dropped pixels are combined when shrinking.
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    void FillRect(const RECT* r, CBrush* brush) {
        ::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void FillSolidRect(const RECT* r, COLORREF color);
    void FillSolidRect(int x, int y, int w, int h, COLORREF color);
    void FrameRect(const RECT* r, CBrush* brush) {
        ::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight);
    // The rectangle is not const because the call can write to it: with BF_ADJUST it is shrunk to
    // the area inside the edge. Pass a copy to keep the original edges.
    BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
    // GDI leaves out the right and bottom edges and uses the DC's current pen for the outline and
    // brush for the inside. Select both beforehand.
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
    BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
    int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
    // Sets the point where the next LineTo begins and returns the one before it, or (0,0) when the
    // platform call leaves it unfilled.
    CPoint MoveTo(int x, int y) {
        POINT old{};
        ::MoveToEx(m_hDC, x, y, &old);
        return old;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // Draws up to but not including the end point, then makes that the current position. A chain
    // of calls therefore joins without drawing a pixel twice, but the very last pixel is left out.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    // The length counts characters, and the text need not end with a zero. The CString overload
    // passes its stored length, so the string is not measured again.
    BOOL TextOut(int x, int y, LPCSTR text, int length) {
        return ::TextOut(m_hDC, x, y, text, length);
    }
    BOOL TextOut(int x, int y, const CString& text) {
        return TextOut(x, y, text, text.GetLength());
    }
    // A length of -1 asks for text up to its closing zero. With DT_CALCRECT nothing is drawn and
    // the rectangle is changed to fit the text, which is why it is not const.
    int DrawText(LPCSTR text, int length, LPRECT r, UINT format) {
        return ::DrawText(m_hDC, text, length, r, format);
    }
    int DrawText(const CString& text, LPRECT r, UINT format) {
        return DrawText(text, text.GetLength(), r, format);
    }
    // Measures with the font now selected in the DC, so select the drawing font first. The size
    // starts at zero and stays (0,0) if the platform call fails.
    CSize GetTextExtent(LPCSTR text, int length) const {
        SIZE s{};
        ::GetTextExtentPoint32(m_hDC, text, length, &s);
        return s;
    }
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }
    // Null removes the clip area, so drawing reaches the whole surface again. GDI works with a
    // copy, so the caller may change or delete its region afterwards.
    int SelectClipRgn(CRgn* rgn) {
        return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr);
    }
    // Can narrow the clip area but not widen it. To undo it, bracket the drawing with SaveDC and
    // RestoreDC or set another region.
    int IntersectClipRect(int l, int t, int r, int b) {
        return ::IntersectClipRect(m_hDC, l, t, r, b);
    }
    int IntersectClipRect(const RECT* r) {
        return IntersectClipRect(r->left, r->top, r->right, r->bottom);
    }
    int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }
    // Fixed to icons: DST_ICON is added here, so the caller's flags carry just the drawing state,
    // such as disabled. The icon handle travels in the data argument, and no drawing callback is
    // used.
    BOOL DrawState(CPoint pt, CSize size, HICON icon, UINT flags, CBrush* brush = nullptr) {
        return ::DrawState(m_hDC, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr, nullptr,
                           reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y, size.cx, size.cy,
                           flags | DST_ICON);
    }
};

// The DC of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // For use inside a WM_PAINT handler. BeginPaint marks the invalid area as painted; a handler
    // that neither does this nor calls the default would see the message come again and again.
    // Keep the object alive until drawing is finished.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Filled when painting begins and needed unchanged to end it. Its rcPaint is the area that
    // needs drawing, useful for skipping work outside it.
    PAINTSTRUCT m_ps{};

protected:
    // Kept from construction because EndPaint must name the same window as BeginPaint.
    HWND m_hWnd;
};

// A DC over a window's client area (GetDC/ReleaseDC).
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    // For drawing outside WM_PAINT. It does not mark anything as painted, so it is no replacement
    // for CPaintDC there. Make it a local variable, so that the DC goes back when the scope ends.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};

// ---------------------------------------------------------------------------------------------
// Windows.

// Class styles of AfxRegisterWndClass (CS_DBLCLKS: the window gets double-click messages).
constexpr UINT CS_VREDRAW = 0x0001;
// The CS_ values are single bits to be combined with |. This one and CS_VREDRAW cause a full
// repaint when the width or height changes, which suits content that is scaled or centred in the
// window.
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_SAVEBITS = 0x0800;
// A window class with the given class style, cursor, background and icon, registered once;
// the name stays valid.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// Holds one window handle and passes most calls straight to the platform. The object and the
// window have separate lives: the object can exist before its window is made and after it is gone,
// with m_hWnd null in between.
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    // Null while no window is attached. The inline calls below hand it on without a test.
    HWND m_hWnd = nullptr;

    CWnd();
    explicit CWnd(HWND hwnd);  // the z-order markers (wndTop, wndTopMost, ...)
    ~CWnd() override;
    operator HWND() const { return m_hWnd; }
    // Returns the handle as it is, null included. The object pointer itself must be valid, as the
    // field is read through it.
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object of a window: its own when a CWnd created or subclassed it, else a lasting
    // stand-in kept until the window is destroyed. nullptr for a null window.
    static CWnd* PASCAL FromHandle(HWND hwnd);
    static CWnd* PASCAL FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the window's messages to this object (the window keeps its class behaviour, which
    // DefWindowProc reaches).
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creation. A window belongs to the thread that creates it (its loop handles it; on another
    // thread than the UI thread it is shown by a peer of that thread's own), except a child of
    // another thread's window, which is created on the parent's thread; the call returns when
    // it is done.
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, CCreateContext* context = nullptr);
    // As in Win32, idOrMenu is a menu handle for a top-level window and the control id, cast to a
    // menu handle, for a child. The overload below takes the id as a number. A derived class that
    // declares any CreateEx hides both of these.
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                          int y, int width, int height, HWND parent, HMENU idOrMenu,
                          LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    // From another thread than the window's, destruction is queued to the window's thread and
    // the call returns at once.
    virtual BOOL DestroyWindow();

    // Geometry and state.
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    // TRUE in Win32 only when every parent is visible too, so a shown child of a hidden window
    // gives FALSE.
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    // Turns edges into position and size: {10,20,110,70} becomes x 10, y 20, width 100, height 50.
    // For a child the rectangle is in the parent's client coordinates, so convert one that came
    // from GetWindowRect.
    void MoveWindow(const RECT* r, BOOL repaint = TRUE) {
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
    }
    // A null insertAfter becomes a null handle, which in Win32 means the top of the z order. A
    // call meant just to move or size the window should therefore pass SWP_NOZORDER.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy,
                              flags);
    }
    // Markers for the insertAfter argument of SetWindowPos: they wrap special handle values and
    // not real windows, so do not call other window methods on them.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT r) const;
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(LPRECT r) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // The platform returns a signed number; the cast makes the top bit, used by WS_POPUP, an
    // ordinary flag.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);

    // Painting.
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    // Marks the area and returns without painting; WM_PAINT comes later, so several calls are
    // merged into one repaint. A null rectangle means the whole client area.
    void InvalidateRect(const RECT* r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
    void ValidateRect(const RECT* r) { ::ValidateRect(m_hWnd, r); }
    // Paints what is already marked invalid at once, and does nothing when nothing is.
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // With the default flags the area is erased and painted before the call returns. If both the
    // rectangle and the region are null, the whole client area is meant; a given region takes
    // precedence over the rectangle.
    BOOL RedrawWindow(const RECT* r = nullptr, CRgn* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, r, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, flags);
    }
    // Each DC from here or from GetWindowDC must go back through ReleaseDC on the same window.
    // CClientDC does the pairing by itself.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);

    // Messages and timers.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        // Waits until the handler has run and returns its result, so pointers to local variables
        // may be passed.
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    // Queues the message and returns at once; the BOOL tells just whether it was queued. Data
    // behind a pointer in the parameters must still exist when the message is handled.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // Without a proc the timer sends WM_TIMER, which reaches OnTimer. Setting an id that is
    // already running on this window restarts that timer with the new interval.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapseMs, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL deep = TRUE);

    // Relations.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* SetParent(CWnd* parent);
    CWnd* GetOwner() const;
    // Just records the owner's handle in this object. No window call is made, so the real parent
    // and owner relations stay as they are; null clears the record.
    void SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    // The scroll bar control that serves this window's bar (SB_HORZ or SB_VERT); null here:
    // windows have no scroll bar controls of their own (a view asks its splitter, below).
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id);
    CWnd* GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
    // A null argument gives FALSE. Descendants at any depth count, but a window is not its own
    // child.
    BOOL IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }

    // Text and font.
    void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
    // The size includes the closing zero, so longer text is cut to size - 1 characters. Take
    // GetWindowTextLength plus one for a buffer that holds it whole.
    int GetWindowText(LPSTR buffer, int size) const {
        return ::GetWindowText(m_hWnd, buffer, size);
    }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // Focus, capture, activation.
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
    // Sends mouse input to this window until the capture is released, and returns the window that
    // had it before, or null.
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* PASCAL GetCapture() { return FromHandle(::GetCapture()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    static CWnd* PASCAL GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd* PASCAL GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd* PASCAL GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    static CWnd* PASCAL WindowFromPoint(POINT pt) { return FromHandle(::WindowFromPoint(pt)); }

    // Menus and message boxes.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    CMenu* GetSystemMenu(BOOL revert) const;
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

    // Dispatch.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Handled or not is the return value and the message's result goes through the pointer, so a
    // handled message with result 0 differs from one that nobody handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();  // DefWindowProc of the message being handled
    // The low word of wParam is the command id and the high word the notification code; lParam is
    // the control's handle, or 0 for a menu or accelerator.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // The lParam points to an NMHDR, often the start of a longer structure whose type follows from
    // its code.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A control's chance to handle what its parent got about it (reflected entries).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    static BOOL PASCAL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);
    // Takes the creation data by reference, so an override can change style, class or size before
    // the window exists. An override should call its base class too, since frames and views have
    // versions of their own.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Called when the object has already been detached, so m_hWnd must not be relied on here. Work
    // that needs the window belongs in OnDestroy.
    virtual void PostNcDestroy();
    // Calls PreTranslateMessage of the message's window and of its parents up to stop (its
    // own included) and up to its top-level window: a window without WS_CHILD ends the walk, as
    // its parent is its owner, which has no say in the input of a window over it (the keys of a
    // dialog stay in the dialog).
    static BOOL PASCAL WalkPreTranslateTree(HWND stop, MSG* msg);

    // Window class of the visible window machinery: every CWnd window's procedure.
    static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Default handlers (Default() unless said otherwise).
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    // The handlers are not virtual. A derived class declares one with the same name and adds the
    // entry to its own map, which is searched before the base's. Without that entry the new method
    // is not called, and to keep the base behaviour it must call the base handler by its qualified
    // name.
    afx_msg void OnDestroy();
    // Detaches the object and calls PostNcDestroy, once no handler of the window or of a window
    // inside it runs on this thread any more (at once when none does).
    afx_msg void OnNcDestroy();
    // The default processing of WM_CLOSE destroys the window. An override that asks the user first
    // keeps the window open by returning without calling the base.
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnRButtonDown(UINT flags, CPoint pt);
    afx_msg void OnRButtonUp(UINT flags, CPoint pt);
    afx_msg void OnMButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMButtonUp(UINT flags, CPoint pt);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint pt);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg BOOL OnCopyData(CWnd* wnd, COPYDATASTRUCT* data);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnCancelMode();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnSysColorChange();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);  // reflects to the control
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);        // reflects to the control
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);  // reflects to the control

protected:
    WNDPROC m_pfnSuper = nullptr;  // the class behaviour under a subclassed window
    // Written by SetOwner. It is a handle and not an object pointer, so the record does not keep
    // the owner's object alive.
    HWND m_hWndOwner = nullptr;
    bool m_bTemporary = false;  // a stand-in made by FromHandle
    friend struct CWndAccess;
    DECLARE_MESSAGE_MAP()
};

// The message being handled on this thread (for Default()), or nullptr.
const MSG* AfxGetCurrentMessage();

// Control bars that a frame lays out along its edges (the dialog bar is one).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
// Mask over the four alignment bits: 0x1000 | 0x2000 | 0x4000 | 0x8000 is 0xF000. Style &
// CBRS_ALIGN_ANY gives the edge a bar is on, and 0 means none.
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
// The ready-made styles join an edge with a border on the opposite side, where the bar meets the
// rest of the frame: top is 0x2000 | 0x0800 = 0x2800.
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
constexpr DWORD CBRS_NOALIGN = 0x00000000;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_FIXED = 0x0002;

constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
// The range holds 256 ids, a grid of 16 rows by 16 columns under the splitter's numbering of 16 *
// row + col. A seventeenth column would take the id of the first pane in the next row.
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;  // + column
// Starts 16 after the horizontal bars, so there is room for columns 0 to 15 before the two ranges
// would meet. The size box follows the 16 rows in the same way.
constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;  // + row
constexpr UINT AFX_IDW_SIZE_BOX = 0xEA20;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar() = default;
    // Kept apart from the window style that GetStyle returns, so CBRS_ bits are read and set
    // through the two bar style methods.
    DWORD m_dwStyle = 0;  // CBRS_...
    // The bar's size along its edge: the frame gives a top or bottom bar this height (and the
    // frame's width), a left or right bar this width.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
    DWORD GetBarStyle() const { return m_dwStyle; }
    // Just stores the value. The bar does not move until the frame lays its bars out again with
    // RecalcLayout.
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
};

// ---------------------------------------------------------------------------------------------
// Threads and the application.

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread : public CCmdTarget {
    DECLARE_DYNCREATE(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;
    CWnd* m_pMainWnd = nullptr;
    // Null until there is a thread. The conversion operator below passes it on, so the object can
    // be given directly to a wait function once the thread has been created.
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    operator HANDLE() const { return m_hThread; }

    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0,
                      LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD ResumeThread();
    // Addresses the thread by its id, which is 0 in a new object, so post only after the thread
    // has been created. The message belongs to no window and is picked up by the loop in Run.
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
    }
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // A GetMessage loop: thread messages go to ON_THREAD_MESSAGE entries, others through
    // PreTranslateMessage to their windows; returns ExitInstance() after WM_QUIT.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    virtual CWnd* GetMainWnd();
    virtual void Delete();

protected:
    // The function and its argument are stored in the object because they are given at
    // construction and needed later, on the new thread.
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
    friend struct CWinThreadAccess;
};

// For a thread that runs one function: proc receives param, and its return value is the exit code.
// The argument must stay valid for as long as the thread uses it, so do not pass the address of a
// local variable that may go first.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// For a thread with a message loop: the object is made from the run-time class, so that class must
// derive from CWinThread and use DECLARE_DYNCREATE.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// Ends the calling thread (begun with AfxBeginThread) at once: unwinds to the thread's start.
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);
CWinThread* AfxGetThread();
// Equal to the default priority argument of both AfxBeginThread overloads.
constexpr int THREAD_PRIORITY_NORMAL = 0;

class CCommandLineInfo : public CObject {
public:
    // FileNew is 0 and the others count up to AppUnregister at 5, while FileNothing is -1 and
    // stands outside the sequence.
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
    CCommandLineInfo() = default;
    // Begins as FileNew, so a command line that sets nothing asks for a new document. Set
    // FileNothing before parsing to start without one.
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    BOOL m_bShowSplash = TRUE;
    // One argument of the command line: flag TRUE for "/x" and "-x" (without the sign).
    virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;  // GetCommandLine after the program name and its blanks
    int m_nCmdShow = SW_SHOWNORMAL;

    BOOL InitInstance() override;
    // The UI loop (the wx main loop, draining this thread's queue and timers) until WM_QUIT.
    int Run() override;
    int ExitInstance() override;
    void AddDocTemplate(CDocTemplate* tmpl);
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    virtual void OnFileNew();
    HCURSOR LoadCursor(UINT id) const;
    HCURSOR LoadCursor(LPCSTR name) const;
    // The null instance selects the system's own cursors by their IDC_ names. LoadCursor above is
    // the one for the program's cursors; LoadIcon and LoadStandardIcon divide the work in the same
    // way.
    HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }
    HICON LoadIcon(UINT id) const;
    HICON LoadIcon(LPCSTR name) const;
    HICON LoadStandardIcon(LPCSTR name) const { return ::LoadIcon(nullptr, name); }
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();
    // Changes nothing and reports success, so a start-up routine that checks the answer carries
    // on. The same holds for the static variant.
    BOOL Enable3dControls() { return TRUE; }
    BOOL Enable3dControlsStatic() { return TRUE; }
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);
    CDocTemplate* GetFirstDocTemplate() const { return m_pDocTemplate; }

protected:
    // What GetFirstDocTemplate hands out; it begins null, so callers must be ready for an
    // application without templates.
    CDocTemplate* m_pDocTemplate = nullptr;
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();  // the current thread's main window (the application's on the UI thread)
BOOL AfxEnableControlContainer();
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The program's entry: makes the calling thread the UI thread, then InitInstance, Run and
// ExitInstance of the one CWinApp object. Returns the exit code.
int AfxWinMain(int argc, char** argv);

// Ties the wait cursor to a scope: make a named local variable, and its destructor ends the wait
// on every way out, early returns included. An unnamed temporary would end at once. Copying is
// deleted because a copy would run the destructor a second time for one beginning.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Documents, frames, views.

struct CCreateContext {
    // Passed down through frame, splitter and view creation so that the innermost step knows what
    // to make. The view's class travels as a descriptor, which lets general code make a view whose
    // type it does not know. Fields not filled in are null, so check them before use.
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Declared but not defined, so a POSITION is an opaque token: it can be compared with null and
// given back to the call it belongs to, not looked into.
struct __POSITION;
using POSITION = __POSITION*;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;
    virtual BOOL OnNewDocument();
    // Empty here; a document overrides it to drop its data. An override should cope with a
    // document that is already empty.
    virtual void DeleteContents() {}
    virtual void OnCloseDocument();
    // Just stores the text. It is virtual so that a derived document can react to a new title.
    virtual void SetTitle(LPCSTR title) { m_strTitle = title; }
    const CString& GetTitle() const { return m_strTitle; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    // The position is taken by reference so that it can move on to the next view. A walk begins
    // with GetFirstViewPosition and goes on while the position is not null.
    CView* GetNextView(POSITION& pos) const;
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    BOOL IsModified() const { return m_bModified; }
    // Called without an argument it marks the document as changed; pass FALSE after saving or
    // loading.
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    BOOL m_bAutoDelete = TRUE;
    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CString m_strTitle;
    BOOL m_bModified = FALSE;
    // Fixed room for 16 view pointers, zero at first, so a document has at most 16 views. A
    // splitter layout with more panes on one document would need a larger array.
    CView* m_views[16] = {};
    int m_viewCount = 0;
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // Holds descriptors instead of objects, and makes the document, frame and view from them when
    // needed. All three classes must therefore support DECLARE_DYNCREATE. CView itself is abstract
    // and does not, so viewClass is a concrete view.
    CDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                 CRuntimeClass* viewClass);
    // Pure virtual, so this class is just a base; the derived template decides whether a further
    // call makes a new document or uses the present one again.
    virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                       CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;
    // The one document: made (with its frame and view) on the first call, renewed later.
    CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
    CDocument* m_pOnlyDoc = nullptr;
};

// The FWS_ values travel in the ordinary window style, in the low 16 bits that Win32 leaves to
// each window class. They mean something just for frames, and the default style of LoadFrame
// includes this one.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
constexpr DWORD FWS_SNAPTOBARS = 0x00002000;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    static const CRect rectDefault;
    // The parameters differ from those of CWnd::Create, so this hides the base method and does not
    // override it: through a CWnd pointer the base version runs. The last parameters take a menu
    // name and an extended style where the base takes a child id.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCSTR menuName = nullptr,
                DWORD exStyle = 0, CCreateContext* context = nullptr);
    // Creates the frame with the title and menu of the resource id (the menu when there is one).
    virtual BOOL LoadFrame(UINT idResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    virtual void ActivateFrame(int cmdShow = -1);
    // Lays out the control bars along the edges (top bars first, in z order), then gives the
    // rest to the pane (the child with id AFX_IDW_PANE_FIRST).
    virtual void RecalcLayout(BOOL notify = TRUE);
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    // The default id makes the new view the pane that RecalcLayout gives the remaining area to.
    // With another id the frame would not size it.
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    // Null until a view has been made active, so callers have to test it.
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    // The client area left to the pane after the bars.
    void GetPaneRect(LPRECT r);

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

protected:
    CView* m_pViewActive = nullptr;
    UINT m_nIDHelp = 0;
    CMenu* m_pMenu = nullptr;
    BOOL m_bInRecalcLayout = FALSE;
    CRect m_rectPane;
    DECLARE_MESSAGE_MAP()
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;
    // Typed as CDocument; derived views cast it to their own document class. It is null for a view
    // not attached to a document.
    CDocument* GetDocument() const { return m_pDocument; }
    // Pure virtual, which makes CView abstract and explains why it has DECLARE_DYNAMIC and not
    // DECLARE_DYNCREATE: its factory could not create an object.
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    // Does nothing by default. It is the hook for setting mapping mode or origin on a DC before it
    // is drawn in.
    virtual void OnPrepareDC(CDC* dc) { (void)dc; }
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    CFrameWnd* GetParentFrame() const;
    // The splitter's shared scroll bar of the pane's column (SB_HORZ) or row (SB_VERT) when
    // the view is a pane of a splitter that has them; else null.
    CScrollBar* GetScrollBarCtrl(int bar) const override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    // Has the form that ON_MESSAGE needs, with raw parameters and an LRESULT.
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

    CDocument* m_pDocument = nullptr;
    friend class CDocument;

protected:
    DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    CScrollView() = default;
    static const SIZE sizeDefault;
    // The scrolled area; the view shows its top-left part (no scroll bars are shown).
    void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault,
                        const SIZE& line = sizeDefault);
    CSize GetTotalSize() const { return m_totalLog; }
    // The view does not scroll, so the offset is the origin whatever sizes were set. Code that
    // adds it to a mouse position gets the position unchanged.
    CPoint GetScrollPosition() const { return CPoint(0, 0); }
    // Everything comes back through the reference arguments, in the order in which SetScrollSizes
    // takes it.
    void GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const;

protected:
    int m_nMapMode = MM_TEXT;
    CSize m_totalLog;
    CSize m_pageDev;
    CSize m_lineDev;
};

// ---------------------------------------------------------------------------------------------
// Splitter windows (static splits only).

class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;
    // With the default id the splitter itself is the frame's pane and is sized by it. A splitter
    // nested in another takes the id of its place there, from the outer one's IdFromRowCol: row 1,
    // column 2 is 0xE900 + 16 + 2 = 0xE912.
    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    // The pane's view is given as a descriptor, so its class needs DECLARE_DYNCREATE. Create the
    // splitter first, since the view becomes its child.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE sizeInit,
                            CCreateContext* context);
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    // Pane ids: AFX_IDW_PANE_FIRST + 16 * row + col.
    int IdFromRowCol(int row, int col) const;
    // Whether wnd is a pane of this splitter; its row and column (either may be null).
    BOOL IsChildPane(CWnd* wnd, int* row, int* col);
    void GetRowInfo(int row, int& cur, int& min) const;
    // Takes the wished and the least size, while GetRowInfo reports the current and the least. A
    // value read back can therefore differ from the one set, above all before a new layout has
    // been made.
    void SetRowInfo(int row, int ideal, int min);
    void GetColumnInfo(int col, int& cur, int& min) const;
    void SetColumnInfo(int col, int ideal, int min);
    virtual void RecalcLayout();

    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };
    // Draws a bar, border or intersection; a null dc asks only to invalidate the rectangle.
    virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
    virtual void GetInsideRect(CRect& rect) const;
    CWnd* GetSizingParent();

    struct CRowColInfo {
        // The three sizes of one row or column, in pixels: the least allowed, the one asked for,
        // and the one in use now. Keeping the last two apart lets a pane squeezed by a small
        // window return to its wished size.
        int nMinSize;
        int nIdealSize;
        int nCurSize;
    };

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnCancelMode();

protected:
    int m_nRows = 0;
    int m_nCols = 0;
    int m_nMaxRows = 0;
    int m_nMaxCols = 0;
    // Tables of rows and columns, null at first along with zero counts, so sizes can be asked for
    // only after the splitter has been created.
    CRowColInfo* m_pRowInfo = nullptr;
    CRowColInfo* m_pColInfo = nullptr;
    // Sizes: the bar drawn between panes, the gap it leaves, the border round the panes.
    int m_cxSplitter = 7;
    // Bar and gap are both 7 by default because the border shares are 0. When changing the
    // thickness, change the gap as well, or the bar and the space left for it no longer agree.
    int m_cySplitter = 7;
    int m_cxBorderShare = 0;
    int m_cyBorderShare = 0;
    int m_cxSplitterGap = 7;
    int m_cySplitterGap = 7;
    int m_cxBorder = 2;
    int m_cyBorder = 2;
    // Shared scroll bars (children AFX_IDW_HSCROLL_FIRST + column, AFX_IDW_VSCROLL_FIRST + row
    // and the size box AFX_IDW_SIZE_BOX): never made here, see docs/platform-ui.md.
    BOOL m_bHasHScroll = FALSE;
    BOOL m_bHasVScroll = FALSE;
    // Draws (or, with a null dc, invalidates) every bar and crossing of the inside area.
    void DrawAllSplitBars(CDC* dc, int cxInside, int cyInside);
    BOOL m_bTracking = FALSE;
    // The sign tells columns from rows, and the added 1 keeps index 0 apart from "no bar", which
    // is 0. Column 0 is 1, row 0 is -1 and row 2 is -3; to get back, take hit - 1 or -hit - 1.
    int m_htTrack = 0;  // 1 + column index of a dragged column bar, -(1 + row) of a row bar
    CPoint m_ptTrackOffset;
    int HitTestBar(CPoint pt) const;
    CRect BarRect(int hit) const;
    DECLARE_MESSAGE_MAP()
};

// A scroll bar control. There is no scroll bar window class in this layer, so no such window
// is ever made; the type exists for GetScrollBarCtrl, whose answer is always checked for null.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};

// ---------------------------------------------------------------------------------------------
// Menus.

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    // The wrapped handle, or null when there is none; the inline calls below pass it on without a
    // test.
    HMENU m_hMenu = nullptr;
    CMenu() = default;
    ~CMenu() override;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* PASCAL FromHandle(HMENU menu);
    static CMenu* PASCAL FromHandlePermanent(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();
    // CreateMenu makes a menu bar and CreatePopupMenu a drop-down or context menu. TrackPopupMenu
    // needs the latter or a submenu.
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL LoadMenu(UINT id) {
        return Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id)));
    }
    BOOL LoadMenu(LPCSTR name) { return Attach(::LoadMenu(AfxGetResourceHandle(), name)); }
    BOOL DestroyMenu();
    // With MF_POPUP the second argument is a submenu's handle cast to an integer, otherwise the
    // command id; a separator needs neither. An added submenu belongs to this menu and is
    // destroyed with it, so a CMenu that wraps it must Detach its handle.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::AppendMenu(m_hMenu, flags, idOrPopup, item);
    }
    // The position is a command id unless the flags contain MF_BYPOSITION, when it is a zero-based
    // index. The same goes for ModifyMenu, RemoveMenu and DeleteMenu.
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::InsertMenu(m_hMenu, position, flags, idOrPopup, item);
    }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::ModifyMenu(m_hMenu, position, flags, idOrPopup, item);
    }
    // Takes the item out but leaves its submenu alive for further use, while DeleteMenu destroys
    // the submenu as well. When removing several by position, go from the last to the first, as
    // the items behind a removed one move up.
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
    // The platform reports failure as -1, which becomes 0xFFFFFFFF here. Make sure the menu handle
    // is valid before using the count as a loop limit.
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    // Win32 gives 0xFFFFFFFF for an item that opens a submenu, as such an item has no command id,
    // and 0 for a separator.
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuString(UINT id, LPSTR buffer, int size, UINT flags) const {
        return ::GetMenuString(m_hMenu, id, buffer, size, flags);
    }
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    // Returns the item's previous state. The flags combine the wanted state with how the item is
    // named: by command id by default, or by index with MF_BYPOSITION.
    UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
    UINT CheckMenuItem(UINT id, UINT check) {
        return static_cast<UINT>(::CheckMenuItem(m_hMenu, id, check));
    }
    // The position is in screen coordinates, so convert a client point first. The owner receives
    // the WM_COMMAND of the chosen item; with TPM_RETURNCMD the chosen id is the return value
    // instead, and 0 means that nothing was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr) {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
    }
    // Owner-drawn items (MF_OWNERDRAW): called for the items of a menu whose owner window does
    // not handle WM_MEASUREITEM/WM_DRAWITEM itself.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    // The structure carries the DC, the rectangle and the item's state, so an override draws from
    // these and leaves the DC as it found it.
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
};
