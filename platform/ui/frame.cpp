// Frames with control bars and a pane, documents, views and the single-document template.
#include <algorithm>
#include <vector>

#include "platform/ui/wnd_internal.h"

namespace {

// Implements the document/view framework: frames that arrange control bars around a pane, views
// that draw, documents that keep a list of their views, and the template that creates all three.
// CSingleDocTemplate::OpenDocumentFile makes the document, then the frame; a CCreateContext
// travels through window creation, so the frame's OnCreate builds the view and the view's OnCreate
// joins the document. InitialUpdateFrame then picks the active view, sends the first update and
// shows the window. Commands run from the active view to its document, the frame and the
// application. Frames and views delete themselves once their windows are gone, so they must come
// from new.
constexpr UINT WM_INITIALUPDATE = 0x0364;

// Frames and views share one window class. CS_HREDRAW and CS_VREDRAW repaint the whole window when
// its size changes, and CS_DBLCLKS lets it receive double clicks.
LPCSTR FrameOrViewClass() {
    return AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                               ::LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace

// --- control bars
// ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
    // The default keeps the bar at its present size. The rectangle is in screen coordinates, so
    // only its differences are used.
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    return CSize(r.right - r.left, r.bottom - r.top);
}

// --- frames
// ----------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = FrameOrViewClass();
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                       CWnd* parent, LPCSTR menuName, DWORD exStyle, CCreateContext* context) {
    HMENU menu = menuName ? ::LoadMenu(AfxGetResourceHandle(), menuName) : nullptr;
    // CW_USEDEFAULT in rect.left alone makes position and size default, as with rectDefault; the
    // other edges are then not read, and no width is computed from the marker value.
    bool byDefault = rect.left == CW_USEDEFAULT;
    int x = byDefault ? CW_USEDEFAULT : rect.left;
    int y = byDefault ? CW_USEDEFAULT : rect.top;
    int w = byDefault ? CW_USEDEFAULT : rect.right - rect.left;
    int h = byDefault ? CW_USEDEFAULT : rect.bottom - rect.top;
    // If creation fails, the frame may already have deleted itself, so only locals are used after
    // this call.
    BOOL ok = CreateEx(exStyle, className, windowName, style, x, y, w, h,
                       parent ? parent->m_hWnd : nullptr, menu, context);
    if (!ok && menu) ::DestroyMenu(menu);
    return ok;
}

BOOL CFrameWnd::LoadFrame(UINT idResource, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = idResource;
    CWinApp* app = AfxGetApp();
    LPCSTR title = app && app->m_pszAppName ? app->m_pszAppName : "";
    // The menu is optional: it is named only if a menu resource with the frame's id exists,
    // otherwise the frame is created without one.
    LPCSTR menu = ::FindResource(nullptr, MAKEINTRESOURCE(idResource), RT_MENU)
                      ? MAKEINTRESOURCE(idResource)
                      : nullptr;
    return Create(nullptr, title, style, rectDefault, parent, menu, 0, context);
}

// Runs inside window creation; -1 aborts it. The menu comes first because it takes height from the
// client area, then the view, and the layout last, when there is a pane to place.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // For a child window hMenu holds the control id, not a menu, so it must not be passed to
    // SetMenu.
    if (cs->hMenu && !(cs->style & WS_CHILD)) ::SetMenu(m_hWnd, cs->hMenu);
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (!OnCreateClient(cs, context)) return -1;
    RecalcLayout();
    return 0;
}

// A frame without a view class in its context is valid and simply gets no view here.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
    return TRUE;
}

// Creates the view from its runtime class as a child of this frame. It doesn't make the view
// active; InitialUpdateFrame or a mouse click does that.
CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass) return nullptr;
    CObject* obj = context->m_pNewViewClass->CreateObject();
    auto* view = obj && obj->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(obj) : nullptr;
    if (!view) {
        delete obj;
        return nullptr;
    }
    // The empty rectangle is enough, as RecalcLayout gives the pane its real size. The context
    // goes along so that CView::OnCreate can find the document.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id,
                      context))
        return nullptr;  // the view deleted itself in PostNcDestroy
    return view;
}

void CFrameWnd::GetPaneRect(LPRECT r) {
    *r = m_rectPane;
}

// Lets each visible control bar cut a strip from the client area, in the order of the child
// windows, and gives the rest to the pane. In an 800 x 600 area a top bar 30 high, then a left bar
// 50 wide, get 800 x 30 and 50 x 570, and the pane gets 750 x 570. With the left bar first, it
// would have the full 600.
void CFrameWnd::RecalcLayout(BOOL) {
    // Moving a bar can send messages that lead back here; the flag stops a nested layout from
    // working on a half-divided area.
    if (m_bInRecalcLayout) return;
    m_bInRecalcLayout = TRUE;
    CRect area;
    GetClientRect(&area);
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        CWnd* w = FromHandlePermanent(c);
        if (!w || !w->IsKindOf(RUNTIME_CLASS(CControlBar)) || !::IsWindowVisible(c)) continue;
        auto* bar = static_cast<CControlBar*>(w);
        DWORD align = bar->m_dwStyle & CBRS_ALIGN_ANY;
        // A bar with no alignment bits is laid out as a top bar.
        bool horizontal = align == CBRS_ALIGN_TOP || align == CBRS_ALIGN_BOTTOM || align == 0;
        CSize size = bar->CalcFixedLayout(TRUE, horizontal ? TRUE : FALSE);
        if (align == CBRS_ALIGN_BOTTOM) {
            bar->MoveWindow(area.left, area.bottom - size.cy, area.Width(), size.cy);
            area.bottom -= size.cy;
        } else if (align == CBRS_ALIGN_LEFT) {
            bar->MoveWindow(area.left, area.top, size.cx, area.Height());
            area.left += size.cx;
        } else if (align == CBRS_ALIGN_RIGHT) {
            bar->MoveWindow(area.right - size.cx, area.top, size.cx, area.Height());
            area.right -= size.cx;
        } else {
            bar->MoveWindow(area.left, area.top, area.Width(), size.cy);
            area.top += size.cy;
        }
    }
    // Bars larger than the area leave its edges crossed; swapping them keeps the pane's width and
    // height from being negative.
    area.NormalizeRect();
    if (area.bottom < area.top) area.bottom = area.top;
    // Kept for GetPaneRect, even when no pane window exists.
    m_rectPane = area;
    if (HWND pane = ::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST)))
        ::MoveWindow(pane, area.left, area.top, area.Width(), area.Height(), TRUE);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A minimized frame has no useful client area; a layout now would squash the bars and the
    // pane.
    if (type != SIZE_MINIMIZED) RecalcLayout();
}

// Closing the main frame closes the whole document, and with it the document's other frames. Any
// other frame, or one without an active document, destroys only itself.
void CFrameWnd::OnClose() {
    if (CDocument* doc = GetActiveDocument(); doc && AfxGetMainWnd() == this) {
        doc->OnCloseDocument();  // destroys this frame too
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // A parent gets WM_DESTROY before its children, so the pointer is dropped before the views go,
    // and commands no longer reach them.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
    // The pane covers the area left by the bars, so erasing below it would only flicker; TRUE
    // reports the work as done.
    if (::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST))) return TRUE;
    return CWnd::OnEraseBkgnd(dc);
}

void CFrameWnd::PostNcDestroy() {
    delete this;
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    // -1 means no particular wish: a minimized frame is restored, another one just shown.
    if (cmdShow == -1) cmdShow = ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW;
    ShowWindow(cmdShow);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (old == view) return;
    // Stored before the notifications, so handlers that ask for the active view get the new one,
    // and a nested call with the same view returns at once. The old view is told first.
    m_pViewActive = view;
    if (notify && old) old->OnActivateView(FALSE, view, old);
    if (notify && view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

// Finishes a frame after its document is filled: chooses an active view if there is none, sends
// the first update, sets the title and shows the window last, when its content is ready.
void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    if (!m_pViewActive) {
        // The first pane, also inside splitters (whose first pane has the same id).
        std::vector<HWND> level{m_hWnd};
        CView* first = nullptr;
        // Searches the child windows level by level, so the view nearest to the frame wins. A
        // splitter with the pane's id is no CView; it doesn't match, but its children are searched
        // in the next round.
        while (!level.empty() && !first) {
            std::vector<HWND> next;
            for (HWND h : level) {
                for (HWND c = ::GetWindow(h, GW_CHILD); c && !first;
                     c = ::GetWindow(c, GW_HWNDNEXT)) {
                    CWnd* w = FromHandlePermanent(c);
                    if (::GetDlgCtrlID(c) == static_cast<int>(AFX_IDW_PANE_FIRST) && w &&
                        w->IsKindOf(RUNTIME_CLASS(CView)))
                        first = static_cast<CView*>(w);
                    next.push_back(c);
                }
            }
            level = std::move(next);
        }
        if (first) SetActiveView(first);
    }
    // Reaches nested views too, for instance those in a splitter; each view answers by calling
    // OnInitialUpdate.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    if ((GetStyle() & FWS_ADDTOTITLE) && doc) {
        CWinApp* app = AfxGetApp();
        CString title = doc->GetTitle();
        if (app && app->m_pszAppName && *app->m_pszAppName) {
            // A document titled Plan in an application named Demo gives "Plan - Demo"; an empty
            // title gives just "Demo".
            title =
                title.IsEmpty() ? CString(app->m_pszAppName) : title + " - " + app->m_pszAppName;
        }
        SetWindowText(title);
    }
    if (makeVisible) {
        CWinApp* app = AfxGetApp();
        int show = -1;
        // The main frame opens the way the application was asked to start, for example maximized;
        // other frames use the default of ActivateFrame.
        if (app && app->m_pMainWnd == this) show = app->m_nCmdShow;
        ActivateFrame(show);
    }
}

// Offers a command to the active view, its document, the frame and the application, and stops at
// the first that handles it. A view's handler therefore hides one for the same command in the
// frame.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    if (CView* view = m_pViewActive) {
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
        if (CDocument* doc = view->GetDocument();
            doc && doc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    // The application object is asked only on the UI thread; elsewhere the command ends unhandled
    // at the frame.
    return app && tavo::ui::IsUiThread() ? app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

// --- views
// -------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
    // Takes the view out of the document's list, which would otherwise keep a pointer to a deleted
    // view.
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = FrameOrViewClass();
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    // Joins the document named in the creation context, which also sets m_pDocument. A view
    // created without a context has no document.
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    // Makes the frame forget a view that is destroyed on its own. FALSE suppresses the
    // notification, since this view is already going away.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy() {
    delete this;
}

void CView::OnPaint() {
    // CPaintDC has to be constructed even if nothing is drawn: it validates the region, without
    // which WM_PAINT would keep coming.
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
    int r = CWnd::OnMouseActivate(desktop, hitTest, message);
    // If the base class refuses activation, the active view stays as it is.
    if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
    if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
    return r;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

// The default ignores the hint and repaints everything; views that can redraw less override it.
void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
    // Takes the focus only when this view becomes the active one, and not if it has it already,
    // which avoids needless focus messages.
    if (activate && activateView == this && ::GetFocus() != m_hWnd) SetFocus();
}

// Climbs from the parent window upwards, passing over splitters and windows without a CWnd object,
// to the nearest frame; null if there is none.
CFrameWnd* CView::GetParentFrame() const {
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
    m_nMapMode = mapMode;
    m_totalLog = total;
    // Zero means a default, separately for each axis: a page is a tenth of the total and a line a
    // tenth of the page. A total of 1000 gives 100 and 10. The page must be set first, as the line
    // is derived from it.
    m_pageDev = CSize(page.cx ? page.cx : total.cx / 10, page.cy ? page.cy : total.cy / 10);
    m_lineDev = CSize(line.cx ? line.cx : m_pageDev.cx / 10, line.cy ? line.cy : m_pageDev.cy / 10);
    Invalidate(TRUE);
}

void CScrollView::GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const {
    mapMode = m_nMapMode;
    total = m_totalLog;
    page = m_pageDev;
    line = m_lineDev;
}

// --- documents -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::~CDocument() {
    // Views may outlive the document; clearing their pointers keeps ~CView from calling RemoveView
    // on a deleted object.
    for (int i = 0; i < m_viewCount; ++i)
        m_views[i]->m_pDocument = nullptr;
    if (m_pDocTemplate && m_pDocTemplate->IsKindOf(RUNTIME_CLASS(CSingleDocTemplate))) {
        auto* t = static_cast<CSingleDocTemplate*>(m_pDocTemplate);
        // Makes the template forget this document, so that its next OpenDocumentFile creates a new
        // one.
        if (t->m_pOnlyDoc == this) t->m_pOnlyDoc = nullptr;
    }
}

// Empties the document for reuse. The modified flag is cleared last, so changes made by
// DeleteContents don't count as edits.
BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_bModified = FALSE;
    return TRUE;
}

// Destroys each frame that shows the document, then empties the document and, if m_bAutoDelete was
// set, deletes it. Callers must not use the document afterwards in that case.
void CDocument::OnCloseDocument() {
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;  // not while the frames go
    // The frames are collected first because destroying one deletes its views, and each of them
    // changes m_views through RemoveView. Each frame is listed once, even with several views, so
    // it isn't destroyed twice.
    std::vector<CFrameWnd*> frames;
    for (int i = 0; i < m_viewCount; ++i) {
        CFrameWnd* f = m_views[i]->GetParentFrame();
        if (f && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    }
    for (CFrameWnd* f : frames)
        f->DestroyWindow();
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

void CDocument::AddView(CView* view) {
    // The list has a fixed size; a view beyond it is ignored and stays without this document.
    if (!view || m_viewCount >= static_cast<int>(std::size(m_views))) return;
    m_views[m_viewCount++] = view;
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    for (int i = 0; i < m_viewCount; ++i) {
        if (m_views[i] != view) continue;
        // Closes the gap and keeps the order: removing the second of three views moves the third
        // into its place.
        std::copy(m_views + i + 1, m_views + m_viewCount, m_views + i);
        --m_viewCount;
        view->m_pDocument = nullptr;
        break;
    }
}

// A POSITION here is no pointer but the view's index plus one, so that null can mean the end.
POSITION CDocument::GetFirstViewPosition() const {
    return m_viewCount ? reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1)) : nullptr;
}

// Returns the view at pos and moves pos on. With two views, pos goes from 1 to 2 to null. Null or
// an index out of range yields null. The list must not change during such a walk, since RemoveView
// shifts the indexes.
CView* CDocument::GetNextView(POSITION& pos) const {
    auto i = static_cast<int>(reinterpret_cast<UINT_PTR>(pos));
    if (i < 1 || i > m_viewCount) {
        pos = nullptr;
        return nullptr;
    }
    CView* v = m_views[i - 1];
    pos = i < m_viewCount ? reinterpret_cast<POSITION>(static_cast<UINT_PTR>(i + 1)) : nullptr;
    return v;
}

// The sender is skipped because it has shown its own change already; a null sender updates every
// view.
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    for (int i = 0; i < m_viewCount; ++i) {
        if (m_views[i] != sender) m_views[i]->OnUpdate(sender, hint, hintObject);
    }
}

// --- templates
// -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(idResource),
      m_pDocClass(docClass),
      m_pFrameClass(frameClass),
      m_pViewClass(viewClass) {}

CDocument* CDocTemplate::CreateNewDocument() {
    CObject* obj = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CDocument))) {
        // An object of the wrong class is freed here; for a null pointer the delete does nothing.
        delete obj;
        return nullptr;
    }
    auto* doc = static_cast<CDocument*>(obj);
    // The back pointer lets ~CDocument clear the template's m_pOnlyDoc.
    doc->m_pDocTemplate = this;
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    // Lives on the stack and is valid only while LoadFrame runs; frames and views must not keep
    // its address.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* obj = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        delete obj;
        return nullptr;
    }
    auto* frame = static_cast<CFrameWnd*>(obj);
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;  // the frame deleted itself
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
    frame->InitialUpdateFrame(doc, makeVisible);
}

CSingleDocTemplate::CSingleDocTemplate(UINT idResource, CRuntimeClass* docClass,
                                       CRuntimeClass* frameClass, CRuntimeClass* viewClass)
    : CDocTemplate(idResource, docClass, frameClass, viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc) {
        // Cut first, so that ~CDocument doesn't reach back into a template that is being
        // destroyed.
        m_pOnlyDoc->m_pDocTemplate = nullptr;
        delete m_pOnlyDoc;
    }
}

// Starts an empty document and doesn't read the path. The first call creates document, frame and
// view; later calls reuse the existing document, empty it and refresh its views.
CDocument* CSingleDocTemplate::OpenDocumentFile(LPCSTR, BOOL makeVisible) {
    if (m_pOnlyDoc) {
        if (!m_pOnlyDoc->OnNewDocument()) return nullptr;
        m_pOnlyDoc->UpdateAllViews(nullptr);
        return m_pOnlyDoc;
    }
    CDocument* doc = CreateNewDocument();
    if (!doc) return nullptr;
    m_pOnlyDoc = doc;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
        // The destructor also clears m_pOnlyDoc, so the template keeps no stale pointer.
        delete doc;
        return nullptr;
    }
    CWinApp* app = AfxGetApp();
    // Set before InitialUpdateFrame, which compares the frame with m_pMainWnd to choose the show
    // command.
    if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    if (!doc->OnNewDocument()) {
        frame->DestroyWindow();
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}
