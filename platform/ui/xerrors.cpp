// X errors the toolkit would take for faults of the program (xgone.cpp), and a lost X
// connection.
//
// A lost connection (the X server ended, or another client killed this one's: `xdotool
// windowkill`) ends the program with 1, as the toolkit's own handler does, but with a line that
// says so on standard error (which the hall logs) and in the program's log.
//
// Compiled alone, without the layer's headers: Xlib's header defines macros (None, Bool) of
// their names. (The C++ headers come first, for the same reason.)
#include <atomic>
#include <cstdio>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include "platform/ui/xgone.h"

namespace tavo::ui {

using DisplayLostReport = void (*)(const char* line);
// (declared in uithread.h and wnd_internal.h)
void SetDisplayLostReport(DisplayLostReport report);
void DropErrorsOnGoneOwnResources();
void ReportLostDisplay();
void* ToolkitXDisplayForTesting();

namespace {

std::atomic<DisplayLostReport> g_lostReport{nullptr};

// Xlib ends the process when this returns: it does not. Only the connection's end is known
// here, not its cause: errno is what an earlier call left (after `xdotool windowkill`, EAGAIN of
// a read that found nothing), so it is not named; the line names the two ways the X server
// ends a connection it was not asked to end.
int OnDisplayLost(Display* display) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "lost the connection to the X display %s: the X server closed it (the server "
                  "ended, or another client killed this program's connection); the program ends",
                  display ? DisplayString(display) : "?");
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
    DropErrorsOnGoneOwnResources(GDK_DISPLAY_XDISPLAY(display));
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
