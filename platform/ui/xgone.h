// X errors on resources of the program that another X client destroyed (xgone.cpp).
#pragma once

namespace tavo::ui {

// On the Xlib connection display (a Display*, the toolkit's), from now on drops the BadWindow,
// BadDrawable, BadPixmap, BadGC and RENDER BadPicture errors on every id this connection made;
// the same errors on another client's ids, and every other error, go on to the handler as
// before. For one connection of the program, on the thread that uses it; a call after the first
// changes nothing.
void DropErrorsOnGoneOwnResources(void* display);

}  // namespace tavo::ui
