// X errors on the toolkit's windows that another X client destroyed.
//
// Another X client may destroy a window of this program at any time (a window manager's kill,
// `xdotool windowclose`). Until the toolkit has read the window's DestroyNotify it still moves
// the window and draws to it, and the server answers each such request with BadWindow or
// BadDrawable, which the toolkit's error handler takes for a fault of the program: it ends the
// process. (Its handler cannot be wrapped: it installs itself again around every error trap.)
// Xlib's per-error-code hook runs before any handler; there, those errors on a window the
// toolkit knows are dropped (its frame closes once the DestroyNotify is read, peer.cpp), and
// every other error goes on as before. Compiled alone, without the layer's headers: Xlib's
// internal header defines macros (min, max) and types (BOOL) of their names.
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>

namespace tavo::ui {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
WireToError g_nextBadWindow = nullptr;
WireToError g_nextBadDrawable = nullptr;

Bool OnWindowError(Display* display, XErrorEvent* error, xError* wire) {
    GdkDisplay* known = gdk_x11_lookup_xdisplay(display);
    if (known && gdk_x11_window_lookup_for_display(known, error->resourceid)) return False;
    const WireToError next = error->error_code == BadWindow ? g_nextBadWindow : g_nextBadDrawable;
    return next ? next(display, error, wire) : True;
}

}  // namespace

// (declared in wnd_internal.h)
void DropErrorsOfDestroyedWindows();

void DropErrorsOfDestroyedWindows() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    g_nextBadWindow = XESetWireToError(x, BadWindow, OnWindowError);
    g_nextBadDrawable = XESetWireToError(x, BadDrawable, OnWindowError);
}

}  // namespace tavo::ui
