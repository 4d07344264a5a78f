// Inside of the OLE stand-in, for the rich edit control and tests.
#pragma once

#include "platform/ui/ole.h"

namespace tavo::ole {

// The bitmap that a static picture object (OleCreateStaticFromData) holds, owned by the
// object; null for any other object.
HBITMAP StaticPictureBitmap(IOleObject* object);

// A container's site: a counted record (one reference for the caller).
IOleClientSite* NewClientSite();

}  // namespace tavo::ole
