// The hook that drops X errors on the program's own gone resources (platform/ui/xgone.h), on
// connections of the test's own, without the toolkit: the hook that was there before it is the
// test's, and counts what reaches it.
#include <gtest/gtest.h>

#include "platform/ui/xgone.h"

// (Last: Xlib's internal header defines macros of common names.)
#include <X11/Xlibint.h>

namespace {

int g_reached = 0;  // BadWindow errors the hook passed on to the one before it
XID g_reachedId = 0;

Bool HookBefore(Display*, XErrorEvent* error, xError*) {
    ++g_reached;
    g_reachedId = error->resourceid;
    return False;  // taken: Xlib's handler would end the test
}

// Set once, then again on the same connection: BadWindow on an id of the connection's own that
// names nothing (a window another client destroyed) is dropped; on another client's id it goes
// on to the hook before, once (set again, the hook kept itself as the one before and called
// itself without end).
TEST(GoneOwnResources, ErrorsOnAnotherClientsIdsGoOnOnceHoweverOftenTheHookIsSet) {
    Display* display = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(other, nullptr);
    XESetWireToError(display, BadWindow, HookBefore);
    const XID foreign = XAllocID(other);
    for (int calls = 1; calls <= 2; ++calls) {
        SCOPED_TRACE(testing::Message() << "set " << calls << " times");
        tavo::ui::DropErrorsOnGoneOwnResources(display);
        g_reached = 0;
        XMapWindow(display, XAllocID(display));
        XSync(display, False);
        EXPECT_EQ(g_reached, 0);
        XMapWindow(display, foreign);
        XSync(display, False);
        EXPECT_EQ(g_reached, 1);
        EXPECT_EQ(g_reachedId, foreign);
    }
    XCloseDisplay(other);
    XCloseDisplay(display);
}

}  // namespace
