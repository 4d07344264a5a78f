// Another X client may destroy a window of this program at any time (a window manager's kill,
// `xdotool windowclose`, or the program whose window holds this one's embedded window going
// away). Until the toolkit has read the window's DestroyNotify it still moves the window and
// draws to it, and the server answers each such request with BadWindow or BadDrawable, which the
// toolkit's error handler takes for a fault of the program: it ends the process. (Its handler
// cannot be wrapped: it installs itself again around every error trap.) The answers also come
// after the toolkit has read the DestroyNotify and forgotten the window (a request sent before,
// or a subwindow it never registered), and what the drawing library failed to make on the window
// (a pixmap, a graphics context, a RENDER picture) is answered with BadPixmap, BadGC or
// BadPicture when drawn with or freed.
//
// Xlib's per-error-code hook runs before any handler; there, those errors on any resource this
// connection made (its id lies in the connection's own id range) are dropped, and every other
// error goes on as before. Whether the resource is gone cannot be asked there (the hook runs
// inside Xlib and may make no request): the server sends these for an id that names nothing of
// that kind, and the same errors on an id of another client's still go to the handler.
//
// The toolkit's error traps (gdk_x11_display_error_trap_push and _pop) work through its
// handler, which stays installed: it records an error whose request lies in a pushed trap's
// range of serials, and the pop reports it. An error dropped here never reaches the handler, so
// a trap does not see it: with the installed GDK, a map of a gone own window inside a trap pops
// 0 instead of BadWindow. Nothing this program runs relies on seeing those: the traps of GDK and
// GTK that read the pop (the others ignore it) either wrap a request with a reply, whose caller
// sees the failure in the reply's status all the same (XGetWindowAttributes, XGetWindowProperty,
// XQueryTree, XQueryPointer, XTranslateCoordinates fail on a gone own window with the hook as
// without it), or a request on a window of another client (the window manager's check window,
// the root window, another program's window that asked for a selection, the browser's window
// in its socket and the socket's window around it), whose errors go on to the handler; or they
// are GDK's OpenGL contexts (off: GDK_GL=disable) and its simulated input for tests (never
// used). wxWidgets and the browser engine push no traps of the toolkit's.
//
// Compiled alone, without the layer's headers: Xlib's internal header defines macros (min, max)
// and types (BOOL) of their names.
#include "platform/ui/xgone.h"

#include <initializer_list>

#include <X11/Xlibint.h>

namespace tavo::ui {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// The hook each error code had before (Xlib keeps one per code), never this one; one connection
// of the program has these hooks.
WireToError g_next[256];

// Whether the id was made by this connection: the server gives each client a base and a mask,
// and every id the client makes is the base with bits of the mask only.
bool OwnId(const Display* display, XID id) {
    return id != 0 && (id & ~display->resource_mask) == display->resource_base;
}

Bool OnGoneResourceError(Display* display, XErrorEvent* error, xError* wire) {
    if (OwnId(display, error->resourceid)) return False;
    const WireToError next = g_next[error->error_code];
    return next ? next(display, error, wire) : True;
}

}  // namespace

void DropErrorsOnGoneOwnResources(void* connection) {
    auto* display = static_cast<Display*>(connection);
    if (!display) return;
    int opcode = 0, firstEvent = 0, firstError = 0;
    // RENDER's errors follow its first error code: BadPictFormat, then BadPicture.
    const bool render = XQueryExtension(display, "RENDER", &opcode, &firstEvent, &firstError);
    for (int code : {BadWindow, BadDrawable, BadPixmap, BadGC, render ? firstError + 1 : 0}) {
        if (code <= 0 || code >= 256) continue;
        // A second call finds the hook in place: the hook it replaced stays the next one (kept
        // as its own next, the hook would call itself for ever on another client's id).
        const WireToError before = XESetWireToError(display, code, OnGoneResourceError);
        if (before != OnGoneResourceError) g_next[code] = before;
    }
}

}  // namespace tavo::ui
