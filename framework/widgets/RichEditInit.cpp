#include "framework/widgets/RichEditInit.h"

#include "platform/ui/mfc.h"

BOOL InitRichEdit20() {
    // Registers the "RichEdit20A" window class; the control is part of the window layer here,
    // so there is no separate module to load and keep.
    return AfxInitRichEdit();
}
