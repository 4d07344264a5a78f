// X errors the toolkit would take for faults of the program, and a lost X connection.
//
// Another X client may destroy a window of this program at any time (a window manager's kill,
// `xdotool windowclose`). Until the toolkit has read the window's DestroyNotify it still moves
// the window and draws to it, and the server answers each such request with BadWindow or
// BadDrawable, which the toolkit's error handler takes for a fault of the program: it ends the
// process. (Its handler cannot be wrapped: it installs itself again around every error trap.)
// The answers also come after the toolkit has read the DestroyNotify and forgotten the window
// (a request sent before, or a subwindow it never registered), and what the drawing library
// failed to make on the window (a pixmap, a graphics context, a RENDER picture) is answered
// with BadPixmap, BadGC or BadPicture when drawn with or freed.
// Xlib's per-error-code hook runs before any handler; there, those errors on any resource this
// connection made (its id lies in the connection's own id range) are dropped, and every other
// error goes on as before. Whether the resource is gone cannot be asked there (the hook runs
// inside Xlib and may make no request): the server sends these for an id that names nothing of
// that kind, and the same errors on an id of another client's still go to the handler.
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
void DropErrorsOnGoneOwnResources();
void ReportLostDisplay();
void* ToolkitXDisplayForTesting();

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// The hooks set, each with the one it replaced (Xlib keeps one per error code).
struct Hooked {
    int code = 0;
    WireToError next = nullptr;
};
Hooked g_hooked[5];
std::atomic<DisplayLostReport> g_lostReport{nullptr};

// Whether the id was made by this connection: the server gives each client a base and a mask,
// and every id the client makes is the base with bits of the mask only.
bool OwnId(const Display* display, XID id) {
    return id != 0 && (id & ~display->resource_mask) == display->resource_base;
}

Bool OnGoneResourceError(Display* display, XErrorEvent* error, xError* wire) {
    if (OwnId(display, error->resourceid)) return False;
    for (const Hooked& hooked : g_hooked) {
        if (hooked.code == error->error_code && hooked.code != 0)
            return hooked.next ? hooked.next(display, error, wire) : True;
    }
    return True;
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

void DropErrorsOnGoneOwnResources() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int codes[5] = {BadWindow, BadDrawable, BadPixmap, BadGC, 0};
    int opcode = 0, firstEvent = 0, firstError = 0;
    // RENDER's errors follow its first error code: BadPictFormat, then BadPicture.
    if (XQueryExtension(x, "RENDER", &opcode, &firstEvent, &firstError)) codes[4] = firstError + 1;
    for (int i = 0; i < 5; ++i) {
        if (codes[i] == 0) continue;
        g_hooked[i].code = codes[i];
        g_hooked[i].next = XESetWireToError(x, codes[i], OnGoneResourceError);
    }
}

void* ToolkitXDisplayForTesting() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

void ReportLostDisplay() {
    // For every connection of the process (Xlib's handler is one): the toolkit's and those of
    // the threads' own windows (xpeer.cpp). Set after the toolkit has set its own.
    XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace tavo::ui
