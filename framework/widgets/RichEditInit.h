// Makes the rich edit control's window class ("RichEdit20A") available; TRUE when it is.
#pragma once

#include "platform/win/types.h"

BOOL InitRichEdit20();
