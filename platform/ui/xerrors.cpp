// X errors the toolkit would take for faults of the program, and a lost X connection.
//
// Another X client may destroy a window of this program at any time (a window manager's kill,
// `xdotool windowclose`). Until the toolkit has read the window's DestroyNotify it still moves
// the window and draws to it, and the server answers each such request with BadWindow or
// BadDrawable, which the toolkit's error handler takes for a fault of the program: it ends the
// process. (Its handler cannot be wrapped: it installs itself again around every error trap.)
// Xlib's per-error-code hook runs before any handler; there, those errors on any window the
// toolkit knows are dropped (its frame closes once the DestroyNotify is read, peer.cpp), and
// every other error goes on as before. Whether the window is gone cannot be asked there (the hook
// runs inside Xlib and may make no request), so an error on a window the toolkit still has is
// dropped as well: the server sends these two for a window id that no longer names a window.
//
// A lost connection (the X server ended, or another client killed this one's: `xdotool
// windowkill`) ends the program with 1, as the toolkit's own handler does, but with a line that
// says so on standard error (which the hall logs) and in the program's log.
//
// Compiled alone, without the layer's headers: Xlib's internal header defines macros (min, max)
// and types (BOOL) of their names. (The C++ headers come first, for the same reason.)
#include <atomic>
#include <cstdio>

#include <X11/Xlibint.h>
#include <errno.h>
#include <gdk/gdkx.h>
#include <string.h>
#include <unistd.h>

namespace tavo::ui {

using DisplayLostReport = void (*)(const char* line);
// (declared in uithread.h and wnd_internal.h)
void SetDisplayLostReport(DisplayLostReport report);
void DropBadWindowErrorsOfKnownWindows();
void ReportLostDisplay();

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
WireToError g_nextBadWindow = nullptr;
WireToError g_nextBadDrawable = nullptr;
std::atomic<DisplayLostReport> g_lostReport{nullptr};

Bool OnWindowError(Display* display, XErrorEvent* error, xError* wire) {
    GdkDisplay* known = gdk_x11_lookup_xdisplay(display);
    if (known && gdk_x11_window_lookup_for_display(known, error->resourceid)) return False;
    const WireToError next = error->error_code == BadWindow ? g_nextBadWindow : g_nextBadDrawable;
    return next ? next(display, error, wire) : True;
}

// Xlib ends the process when this returns: it does not.
int OnDisplayLost(Display* display) {
    const int error = errno;
    char line[256];
    std::snprintf(line, sizeof line,
                  "lost the connection to the X display %s (%s): the X server ended or another "
                  "client closed it; the program ends",
                  display ? DisplayString(display) : "?", error ? strerror(error) : "closed");
    std::fprintf(stderr, "tavo: %s\n", line);
    if (const DisplayLostReport report = g_lostReport.exchange(nullptr)) report(line);
    // (Not exit: the toolkit's and the program's static objects need the display.)
    _exit(1);
}

}  // namespace

void SetDisplayLostReport(DisplayLostReport report) {
    g_lostReport = report;
}

void DropBadWindowErrorsOfKnownWindows() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    g_nextBadWindow = XESetWireToError(x, BadWindow, OnWindowError);
    g_nextBadDrawable = XESetWireToError(x, BadDrawable, OnWindowError);
}

void ReportLostDisplay() {
    // For every connection of the process (Xlib's handler is one): the toolkit's and those of
    // the threads' own windows (xpeer.cpp). Set after the toolkit has set its own.
    XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace tavo::ui
