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
// Compiled alone, without the layer's headers: Xlib's internal header defines macros (min, max)
// and types (BOOL) of their names.
#include "platform/ui/xgone.h"

#include <X11/Xlibint.h>

namespace tavo::ui {

namespace {

using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// The hooks set, each with the one it replaced (Xlib keeps one per error code). One connection
// per program has them.
struct Hooked {
    int code = 0;
    WireToError next = nullptr;
};
constexpr int kHooks = 5;
Hooked g_hooked[kHooks];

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

}  // namespace

void DropErrorsOnGoneOwnResources(void* connection) {
    auto* display = static_cast<Display*>(connection);
    if (!display) return;
    int codes[kHooks] = {BadWindow, BadDrawable, BadPixmap, BadGC, 0};
    int opcode = 0, firstEvent = 0, firstError = 0;
    // RENDER's errors follow its first error code: BadPictFormat, then BadPicture.
    if (XQueryExtension(display, "RENDER", &opcode, &firstEvent, &firstError))
        codes[kHooks - 1] = firstError + 1;
    for (int i = 0; i < kHooks; ++i) {
        if (codes[i] == 0) continue;
        g_hooked[i].code = codes[i];
        g_hooked[i].next = XESetWireToError(display, codes[i], OnGoneResourceError);
    }
}

}  // namespace tavo::ui
